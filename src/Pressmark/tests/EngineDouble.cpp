// A frame engine for the DVD output's tests: its streams carry a moving
// pattern and a tone whatever is played, and it writes down what it was
// asked to play. Loaded by the DVD output as "Reelforge.so" from a scratch
// program folder.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "Reelforge.h"
#include "testing/TestStreams.h"
#include "base/WString.h"
#include "com/Server.h"

namespace {

std::mutex g_logLock;
std::string g_log;
std::atomic<int> g_frameDelayMs{0};

void Note(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_logLock);
    g_log += line + "\n";
}

// A source whose media id starts with "broken" plays ten pictures, then
// hands out a sample that is no picture, which fails the converter's file.
constexpr int kBrokenAfterPictures = 10;

class SlowVideoStream final : public testsupport::PatternVideoStream {
public:
    using PatternVideoStream::PatternVideoStream;
    MediaSample* ReadSample() override
    {
        if (int delay = g_frameDelayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        MediaSample* sample = PatternVideoStream::ReadSample();
        if (!sample || !m_broken || ++m_read <= kBrokenAfterPictures) return sample;
        m_bad = *sample;
        m_bad.kind = MEDIA_SAMPLE_AUDIO;
        return &m_bad;
    }
    void SetBroken(bool broken)
    {
        m_broken = broken;
        m_read = 0;
    }

private:
    bool m_broken = false;
    int m_read = 0;
    MediaSample m_bad{};
};

class EngineDouble final : public com::Object<IReelforge> {
public:
    ~EngineDouble() override
    {
        DestroyVideoDecoder();
        DestroyAudioDecoder();
    }
    HRESULT CreateVideoDecoder(INT, INT, DOUBLE, IMediaStream**) override { return E_NOTIMPL; }
    HRESULT CreateVideoDecoderEx(INT width, INT height, DOUBLE rate, DVDVideoStandardType standard,
                                 IMediaStream** decoder) override
    {
        if (!decoder) return E_INVALIDARG;
        Note("video " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(standard));
        const int outHeight = standard == DVDVST_NTSC ? 480 : 576;
        m_video = new SlowVideoStream(720, outHeight, rate, 1 << 30);
        m_video->AddRef();
        *decoder = m_video;
        return S_OK;
    }
    HRESULT DestroyVideoDecoder() override
    {
        if (m_video) m_video->Release();
        m_video = nullptr;
        return S_OK;
    }
    HRESULT CreateAudioDecoder(INT rate, INT channels, IMediaStream** decoder) override
    {
        if (!decoder) return E_INVALIDARG;
        m_audio = new testsupport::ToneAudioStream(rate, 1e9, 2205, 4);
        m_audio->AddRef();
        *decoder = m_audio;
        return S_OK;
    }
    HRESULT DestroyAudioDecoder() override
    {
        if (m_audio) m_audio->Release();
        m_audio = nullptr;
        return S_OK;
    }
    HRESULT PlayMenuPage(IUnknown* page, MenuStateType state, IUnknown*, IUnknown*, LONGLONG start) override
    {
        if (!page || !m_video) return E_INVALIDARG;
        Note("menu " + std::to_string(state) + " " + std::to_string(start));
        Rewind();
        return S_OK;
    }
    HRESULT PlayMediaSrc(IUnknown* source) override
    {
        com::ComPtr<IMediaSrc> media;
        if (!source || FAILED(source->QueryInterface(IID_IMediaSrc, media.OutVoid()))) return E_INVALIDARG;
        if (!m_video) return E_ABORT;
        base::Bstr id;
        media->GetMediaID(id.Out());
        const std::string name = base::Utf16ToUtf8(id.View());
        Note("source " + name);
        m_video->SetBroken(name.starts_with("broken"));
        Rewind();
        return S_OK;
    }
    HRESULT PlayFileSrc(BSTR) override { return E_NOTIMPL; }
    HRESULT SetFadeInOut(LONGLONG, LONGLONG, LONGLONG, LONGLONG) override { return S_OK; }
    HRESULT SetVolumLevel(INT) override { return S_OK; }
    HRESULT GetMenuPageThumbnail(IUnknown*, INT, INT, BitmapInfoHeader**, BYTE**) override { return E_NOTIMPL; }

private:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IReelforge ? static_cast<IReelforge*>(this) : nullptr;
    }
    void Rewind()
    {
        if (m_video) m_video->Seek(0.0, 0);
        if (m_audio) m_audio->Seek(0.0, 0);
    }
    SlowVideoStream* m_video = nullptr;
    IMediaStream* m_audio = nullptr;
};

const com::ClassEntry kClasses[] = {{CLSID_ReelforgeObj, &com::CreateInstanceOf<EngineDouble>}};

} // namespace

extern "C" DW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return com::GetClassObject(kClasses, clsid, iid, ppv);
}

extern "C" DW_EXPORT HRESULT DllCanUnloadNow()
{
    return com::CanUnloadNow();
}

// What the engine was asked to play, one line per call, since the last read.
extern "C" DW_EXPORT void EngineDoubleTakeLog(char* out, int capacity)
{
    std::lock_guard<std::mutex> lock(g_logLock);
    std::string text = g_log.substr(0, static_cast<size_t>(capacity > 0 ? capacity - 1 : 0));
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    g_log.clear();
}

// Milliseconds each picture takes, to give a test time to stop a build.
extern "C" DW_EXPORT void EngineDoubleSetFrameDelay(int milliseconds)
{
    g_frameDelayMs = milliseconds;
}
