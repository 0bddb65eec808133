// The converter object and its settings object.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DvdEncoder.h"
#include "com/Server.h"

namespace mpegconv {

// Start takes one copy of the values through Take, so a change made during an encoding reaches
// only the next one.
class CMpegSettings final : public com::Object<IMpegSettings> {
public:
    HRESULT SetContainer(std::uint32_t fourCC) override;
    HRESULT SetStreamParams(INT kind, const MpegStreamParams* params) override;
    // One non-finite time rejects the whole list. Start drops times outside the range and shifts
    // the rest: with a range of 10 to 60, 25 becomes 15.
    HRESULT SetChapters(const double* seconds, INT count) override;

    struct Snapshot {
        std::uint32_t container = 0;
        MpegVideoParams video{};
        MpegAudioParams audio{};
        bool videoSet = false;
        bool audioSet = false;
        std::vector<double> chapters;
    };
    Snapshot Take() const;

private:
    void* FindInterface(REFIID iid) override;
    mutable std::mutex m_lock;
    Snapshot m_values;
};

class CMpegConverter;

// IVideoInput and IAudioInput name their one operation alike; each is served
// by a port that shares the converter's identity and count.
template <typename Port>
class CInputPort final : public Port {
public:
    CInputPort(CMpegConverter* owner, bool video) : m_owner(owner), m_video(video) {}
    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SetInput(IMediaStream* upstream) override;

private:
    // Not counted: the port is a member of the converter, so a counted pointer back would keep it
    // alive forever.
    CMpegConverter* m_owner;
    bool m_video;
};

class CMpegConverter final : public com::Object<IMpegConverter> {
public:
    CMpegConverter();

    HRESULT SetOutputFile(BSTR path) override;
    HRESULT GetSettings(IMpegSettings** settings) override;
    HRESULT SetRange(double start, double end) override;
    HRESULT SetCallback(ConverterCallback callback, void* user) override;
    HRESULT Start() override;
    HRESULT Pause() override;
    HRESULT Resume() override;
    HRESULT Stop() override;

    HRESULT SetVideoInput(IMediaStream* upstream);
    HRESULT SetAudioInput(IMediaStream* upstream);

private:
    // Ends a pause and joins the worker, which runs on a bare this pointer.
    ~CMpegConverter() override;
    void* FindInterface(REFIID iid) override;

    // Filled under m_lock in Start, so setters called during a run do not affect it.
    struct Job {
        com::ComPtr<IMediaStream> video;
        com::ComPtr<IMediaStream> audio;
        std::string path;
        double start = 0, end = 0;
        double frameRate = 25.0;
        std::int64_t pictures = 1;
        int width = 720, height = 480; // of the output pictures
        ConverterCallback callback = nullptr;
        void* user = nullptr;
    };
    // Releases the streams and clears m_running before reporting the end; a Start from that
    // callback still gets E_UNEXPECTED, since a thread cannot join itself.
    void Run(Job job, std::unique_ptr<DvdEncoder> encoder);
    // Blocks while paused; false when a stop came.
    bool WaitWhilePaused();
    // Runs without m_lock held, so the callback can call Pause or Stop without deadlock.
    void Report(const Job& job, unsigned channel, int value);

    std::mutex m_lock;
    std::condition_variable m_wake;
    com::ComPtr<IMediaStream> m_video;
    com::ComPtr<IMediaStream> m_audio;
    std::string m_path;
    com::ComPtr<CMpegSettings> m_settings;
    // Seconds; the equal defaults make Start refuse until SetRange succeeds.
    double m_start = 0, m_end = 0;
    ConverterCallback m_callback = nullptr;
    void* m_user = nullptr;
    bool m_running = false;
    bool m_paused = false;
    // Atomic because Run polls it before each picture without m_lock.
    std::atomic<bool> m_stop{false};
    // May still be joinable after m_running turns false; the next Start joins it.
    std::thread m_worker;
    CInputPort<IVideoInput> m_videoPort{this, true};
    CInputPort<IAudioInput> m_audioPort{this, false};
};

} // namespace mpegconv
