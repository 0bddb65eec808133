#include "MpegConverterObj.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "PictureFeed.h"
#include "StreamReader.h"
#include "base/File.h"
#include "base/WString.h"

namespace mpegconv {

namespace {

// Large blocks (pictures, decoder tables) each get a mapping of their own,
// which goes back to the system when freed. glibc otherwise raises this
// threshold to the size of each such block freed (up to 32 MB) and the trim
// threshold to twice that; the pictures of later encodings then come from the
// arenas of the threads that make them, and each arena keeps up to twice the
// largest picture at its top, which malloc_trim leaves to thread arenas. Every
// encoding starts decoder and feed threads of its own, so a process that
// built one DVD after another grew by megabytes a build until its arenas were
// full. An encoding allocates few blocks this large (its pools keep theirs to
// the end), so the mappings cost no time. 128 KiB is glibc's own starting
// value; setting it also keeps it from moving.
constexpr int kOwnMappingBytes = 128 * 1024;

void KeepLargeBlocksInOwnMappings()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes); });
#endif
}

} // namespace

// ---------------------------------------------------------------- settings

HRESULT CMpegSettings::SetContainer(std::uint32_t fourCC)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_values.container = fourCC;
    return S_OK;
}

HRESULT CMpegSettings::SetStreamParams(INT kind, const MpegStreamParams* params)
{
    if (!params || !params->block) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    if (kind == MPEG_STREAM_VIDEO && params->size == sizeof(MpegVideoParams)) {
        std::memcpy(&m_values.video, params->block, sizeof(MpegVideoParams));
        m_values.videoSet = true;
        return S_OK;
    }
    if (kind == MPEG_STREAM_AUDIO && params->size == sizeof(MpegAudioParams)) {
        std::memcpy(&m_values.audio, params->block, sizeof(MpegAudioParams));
        m_values.audioSet = true;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CMpegSettings::SetChapters(const double* seconds, INT count)
{
    if (count < 0 || (count > 0 && !seconds)) return E_INVALIDARG;
    std::vector<double> times(seconds, seconds + count);
    for (double t : times)
        if (!std::isfinite(t)) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    m_values.chapters = std::move(times);
    return S_OK;
}

CMpegSettings::Snapshot CMpegSettings::Take() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_values;
}

void* CMpegSettings::FindInterface(REFIID iid)
{
    return iid == IID_IMpegSettings ? static_cast<IMpegSettings*>(this) : nullptr;
}

// ---------------------------------------------------------------- input ports

template <typename Port>
HRESULT CInputPort<Port>::QueryInterface(REFIID iid, void** ppv)
{
    return m_owner->QueryInterface(iid, ppv);
}

template <typename Port>
ULONG CInputPort<Port>::AddRef()
{
    return m_owner->AddRef();
}

template <typename Port>
ULONG CInputPort<Port>::Release()
{
    return m_owner->Release();
}

template <typename Port>
HRESULT CInputPort<Port>::SetInput(IMediaStream* upstream)
{
    return m_video ? m_owner->SetVideoInput(upstream) : m_owner->SetAudioInput(upstream);
}

// ---------------------------------------------------------------- converter

CMpegConverter::CMpegConverter() : m_settings(com::MakeObject<CMpegSettings>()) {}

CMpegConverter::~CMpegConverter()
{
    m_stop = true;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_paused = false;
    }
    m_wake.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

void* CMpegConverter::FindInterface(REFIID iid)
{
    if (iid == IID_IMpegConverter) return static_cast<IMpegConverter*>(this);
    if (iid == IID_IVideoInput) return static_cast<IVideoInput*>(&m_videoPort);
    if (iid == IID_IAudioInput) return static_cast<IAudioInput*>(&m_audioPort);
    return nullptr;
}

HRESULT CMpegConverter::SetVideoInput(IMediaStream* upstream)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_video = com::ComPtr<IMediaStream>(upstream);
    return S_OK;
}

HRESULT CMpegConverter::SetAudioInput(IMediaStream* upstream)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_audio = com::ComPtr<IMediaStream>(upstream);
    return S_OK;
}

HRESULT CMpegConverter::SetOutputFile(BSTR path)
{
    if (!path || !*path) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    m_path = base::Utf16ToUtf8(base::View(path));
    return S_OK;
}

HRESULT CMpegConverter::GetSettings(IMpegSettings** settings)
{
    if (!settings) return E_POINTER;
    *settings = m_settings.CopyOut();
    return S_OK;
}

HRESULT CMpegConverter::SetRange(double start, double end)
{
    if (!(start >= 0) || !(end > start)) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    m_start = start;
    m_end = end;
    return S_OK;
}

HRESULT CMpegConverter::SetCallback(ConverterCallback callback, void* user)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_callback = callback;
    m_user = user;
    return S_OK;
}

HRESULT CMpegConverter::Start()
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_running || (m_worker.joinable() && m_worker.get_id() == std::this_thread::get_id())) return E_UNEXPECTED;
    if (m_worker.joinable()) {
        // The previous encoding has reported its end; its thread is leaving.
        lock.unlock();
        m_worker.join();
        lock.lock();
    }
    if (!m_video || m_path.empty() || !(m_end > m_start)) return E_INVALIDARG;

    const CMpegSettings::Snapshot values = m_settings->Take();
    if (values.container != MPEG_FOURCC_MPG2 || !values.videoSet) return E_INVALIDARG;
    DvdEncodeSettings settings;
    std::string reason;
    if (!MakeDvdSettings(values.video, values.audio, true, values.audioSet && m_audio, &settings, &reason))
        return E_INVALIDARG;
    const double frameRate = settings.ntsc ? 30000.0 / 1001.0 : 25.0;
    settings.pictures = std::max<std::int64_t>(1, std::llround((m_end - m_start) * frameRate));
    for (double t : values.chapters)
        if (t >= m_start && t < m_end) settings.chapters.push_back(t - m_start);

    KeepLargeBlocksInOwnMappings();
    auto encoder = std::make_unique<DvdEncoder>();
    if (!encoder->Open(m_path, settings, &reason)) {
        encoder.reset();
        base::RemoveFile(m_path);
        return E_FAIL;
    }
    Job job;
    job.video = m_video;
    job.audio = settings.audio ? m_audio : nullptr;
    job.path = m_path;
    job.start = m_start;
    job.end = m_end;
    job.frameRate = frameRate;
    job.pictures = settings.pictures;
    job.width = settings.width;
    job.height = settings.height;
    job.callback = m_callback;
    job.user = m_user;
    m_stop = false;
    m_paused = false;
    m_running = true;
    m_worker = std::thread(&CMpegConverter::Run, this, std::move(job), std::move(encoder));
    return S_OK;
}

HRESULT CMpegConverter::Pause()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_running) return E_FAIL;
    m_paused = true;
    return S_OK;
}

HRESULT CMpegConverter::Resume()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_running) return E_FAIL;
        m_paused = false;
    }
    m_wake.notify_all();
    return S_OK;
}

HRESULT CMpegConverter::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_running) return S_FALSE;
        m_stop = true;
        m_paused = false;
    }
    m_wake.notify_all();
    return S_OK;
}

bool CMpegConverter::WaitWhilePaused()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait(lock, [this] { return !m_paused || m_stop; });
    return !m_stop;
}

void CMpegConverter::Report(const Job& job, unsigned channel, int value)
{
    if (job.callback) job.callback(job.user, channel, value, 0);
}

void CMpegConverter::Run(Job job, std::unique_ptr<DvdEncoder> encoder)
{
    const std::int64_t frames = job.pictures;
    // Decoding and scaling run on the feed's thread, ahead of the encoder.
    auto feed = std::make_unique<PictureFeed>(job.video.Get(), job.start, frames, job.width, job.height);
    if (job.start > 0 && job.audio) job.audio->Seek(job.start, 0);
    StreamReader audio(job.audio.Get());
    bool ok = true;
    bool stopped = false;
    int reported = -1;
    for (std::int64_t n = 0; n < frames && ok; ++n) {
        if (m_stop || !WaitWhilePaused()) {
            stopped = true;
            break;
        }
        FramePtr picture;
        switch (feed->Take(&picture)) {
        case PictureFeed::Next::Picture: ok = encoder->WriteVideo(std::move(picture)); break;
        case PictureFeed::Next::Ended: ok = encoder->RepeatVideo(); break;
        case PictureFeed::Next::Failed: ok = false; break;
        }
        // Sound up to the end of this picture.
        const double until = static_cast<double>(n + 1) / job.frameRate;
        while (ok && job.audio && encoder->AudioSeconds() < until) {
            MediaSample* block = audio.Next();
            if (!block) {
                ok = encoder->WriteSilence(until - encoder->AudioSeconds());
                break;
            }
            if (block->kind != MEDIA_SAMPLE_AUDIO) continue;
            if (block->length <= 0 || !block->data) {
                ok = encoder->WriteSilence(static_cast<double>(block->duration) / MEDIA_TIME_UNITS_PER_SECOND);
            } else {
                const int channels = block->channels > 0 ? block->channels : 2;
                ok = encoder->WriteAudio(block->data, block->length / (2 * channels), block->rate, channels);
            }
        }
        const int progress = static_cast<int>((n + 1) * 10000 / frames);
        if (progress != reported) {
            reported = progress;
            Report(job, MPEG_CB_PROGRESS, progress);
        }
    }
    // The feed lets go of the video stream before anything ends.
    feed.reset();
    if (ok && !stopped) ok = encoder->Finish();
    encoder.reset();
    if (!ok || stopped) base::RemoveFile(job.path);
    // The streams belong to their owner again before the end is reported.
    job.video.Reset();
    job.audio.Reset();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = false;
        m_paused = false;
    }
    Report(job, MPEG_CB_COMPLETE,
           stopped ? MPEG_COMPLETE_STOPPED : (ok ? MPEG_COMPLETE_FINISHED : MPEG_COMPLETE_FAILED));
}

template class CInputPort<IVideoInput>;
template class CInputPort<IAudioInput>;

} // namespace mpegconv
