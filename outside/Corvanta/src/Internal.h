// Pieces shared by the objects of this library.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Corvanta.h"
#include "com/Server.h"

namespace corvanta {

// Clip and track times: 100-ns units.
inline constexpr LONGLONG kTimeScale = 10000000;

inline LONGLONG SecondsToUnits(double s)
{
    return static_cast<LONGLONG>(s * kTimeScale + (s >= 0 ? 0.5 : -0.5));
}
inline double UnitsToSeconds(LONGLONG u)
{
    return static_cast<double>(u) / kTimeScale;
}

// A new BSTR copy for an [out] parameter.
HRESULT OutText(BSTR* out, std::u16string_view text);

// What the service shares with the clips and programs it made: the listener
// that hears of missing files.
class Session {
public:
    void SetListener(IEventListener* listener);
    // Tells the listener (when there is one) that the file is missing.
    void ReportMissingFile(const std::u16string& path);

private:
    std::mutex m_lock;
    com::ComPtr<IEventListener> m_listener;
};
using SessionPtr = std::shared_ptr<Session>;

// The stream description object handed out by GetStreamInfo.
class StreamInfo final : public com::Object<IStreamInfo> {
public:
    explicit StreamInfo(const StreamInfoRecord& record) : m_record(record) {}
    INT GetStreamType() override { return m_record.streamType; }
    INT GetParam1() override { return m_record.param1; }
    INT GetFourCC() override { return m_record.fourCC; }
    INT GetParam2() override { return m_record.param2; }
    HRESULT GetText1(BSTR* text) override;
    HRESULT GetText2(BSTR* text) override;
    DOUBLE GetDuration() override { return m_record.duration; }
    INT GetParam3() override { return m_record.param3; }
    AudioFormat* GetAudioFormat() override { return &m_record.audioFormat; }
    VideoFormat* GetVideoFormat() override { return &m_record.videoFormat; }
    LONGLONG GetLongParam1() override { return m_record.longParam1; }
    LONGLONG GetLongParam2() override { return m_record.longParam2; }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IStreamInfo ? static_cast<IStreamInfo*>(this) : nullptr;
    }

private:
    StreamInfoRecord m_record;
};

// Hands out a new StreamInfo over `record`.
HRESULT OutStreamInfo(const StreamInfoRecord& record, IStreamInfo** out);
// A record read back from any IStreamInfo; a zeroed record when there is none.
StreamInfoRecord RecordOf(IStreamInfo* info);
StreamInfoRecord VideoRecord(const VideoFormat& format, double duration);
StreamInfoRecord AudioRecord(int rate, int channels, double duration);
void SetRecordText(WCHAR* field, size_t capacity, std::u16string_view text);

// A MediaSample with both timestamps -1 and everything else 0.
MediaSample EmptySample();

// Base of every stream of this library: one lock per stream, Request accepted
// and ignored.
template <typename... More>
class StreamObject : public com::Object<IMediaStream, More...> {
public:
    HRESULT Request(INT) override { return S_OK; }

protected:
    std::recursive_mutex m_lock;
};

} // namespace corvanta
