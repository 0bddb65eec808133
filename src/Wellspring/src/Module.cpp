/*
 * Keeps the state the server's objects have in common and offers helpers for streams, tracks and
 * clips. The project lock and error list are borrowed pointers held in atomics, the thumbnail
 * folder is a string behind a mutex, and the platform service is counted by the ServiceHold
 * objects using it. The first hold to ask creates the service and its listener, whose missing-file
 * events go to ReportError and so to the current error list.
 */
#include "Module.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

#include "base/Debug.h"
#include "base/Format.h"
#include "base/WString.h"
#include "com/Server.h"

namespace wellspring {

namespace {

// Neither pointer is owned: the setters replace them without freeing anything, so the lock and the
// list must outlive their use here.
std::atomic<ProjectLock*> g_lock{nullptr};
std::atomic<ProjectErrorList*> g_errors{nullptr};

std::mutex g_folderLock;
std::u16string g_thumbnailFolder;

// Hears of clips whose files have gone missing, on whatever thread the
// platform raises it.
class CEventListener final : public com::Object<IEventListener> {
public:
    HRESULT OnEvent(INT flag, CorvantaEvent* event) override
    {
        if (flag == 0 || !event) return E_INVALIDARG;
        if (event->code == CORVANTA_EVENT_FILE_MISSING && event->path) ReportMissingFile(base::View(event->path));
        // Every event that passes the check above is marked handled, not only missing files.
        event->handled = 1;
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IEventListener ? static_cast<IEventListener*>(this) : nullptr;
    }
};

// The holders count the ServiceHold objects with m_held set. Service and listener are made
// together for the first and let go together after the last; the mutex covers all three.
struct SharedService {
    std::mutex lock;
    com::ComPtr<ICorvanta> service;
    com::ComPtr<IEventListener> listener;
    int holders = 0;
};

SharedService& Service()
{
    static SharedService shared;
    return shared;
}

std::mutex g_debugLock;
WCHAR g_debugBuffer[1024];

} // namespace

ProjectLock* SharedLock()
{
    return g_lock.load();
}
void SetSharedLock(ProjectLock* lock)
{
    g_lock = lock;
}

// Returns a copy, so the caller can use it after the mutex is released while another thread sets a
// new folder.
std::u16string ThumbnailFolder()
{
    std::lock_guard<std::mutex> hold(g_folderLock);
    return g_thumbnailFolder;
}

void SetThumbnailFolder(std::u16string folder)
{
    std::lock_guard<std::mutex> hold(g_folderLock);
    g_thumbnailFolder = std::move(folder);
}

void SetErrorList(ProjectErrorList* errors)
{
    g_errors = errors;
}

void ReportError(LONG code, std::u16string_view path, std::u16string_view text)
{
    // Loaded once, so the null test and the append concern the same list even if SetErrorList runs
    // in between.
    ProjectErrorList* errors = g_errors.load();
    if (!errors) return;
    ProjectErrorRecord record{code, std::u16string(path), std::u16string(text)};
    // The project manager's lost-file list (GetErrorCount and GetErrorText by
    // code, which the front end shows file by file) names each lost file once,
    // though the platform and the project reader both find it missing. Every
    // other record is appended as it comes.
    if (code == PROJECT_ERROR_FILE_MISSING)
        errors->AppendOnce(std::move(record));
    else
        errors->Append(std::move(record));
}

// Of two holders, the first to go lowers the count from 2 to 1 and returns; the second reaches 0
// and takes both pointers out. Detaching the listener and the final releases happen after the
// mutex is unlocked, so platform code they run does not run under it.
ServiceHold::~ServiceHold()
{
    if (!m_held) return;
    SharedService& shared = Service();
    com::ComPtr<ICorvanta> service;
    com::ComPtr<IEventListener> listener;
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        if (--shared.holders > 0) return;
        service = std::move(shared.service);
        listener = std::move(shared.listener);
    }
    if (service) service->SetEventListener(nullptr);
}

// m_held makes repeated calls through one hold count once. If creation fails, neither the count
// nor m_held changes, so a later call tries again. The pointer is returned without a reference of
// its own and is good while this hold lives.
ICorvanta* ServiceHold::Get()
{
    SharedService& shared = Service();
    std::lock_guard<std::mutex> hold(shared.lock);
    if (!m_held) {
        if (!shared.service) {
            if (FAILED(CreateServiceInstance(shared.service.Out())) || !shared.service) return nullptr;
            // Detach gives up the reference and Adopt takes it over, so the count is not raised a
            // second time.
            shared.listener = com::ComPtr<IEventListener>::Adopt(com::MakeObject<CEventListener>().Detach());
            shared.service->SetEventListener(shared.listener.Get());
        }
        ++shared.holders;
        m_held = true;
    }
    return shared.service.Get();
}

com::ComPtr<IProgram> ServiceHold::CreateProgram()
{
    ICorvanta* service = Get();
    if (!service) return {};
    // The platform takes a scratch record it never reads.
    BYTE scratch[516] = {};
    com::ComPtr<IProgram> program;
    if (FAILED(service->CreateProgram(scratch, program.Out()))) return {};
    return program;
}

int DebugPrint(const WCHAR* format, ...)
{
    // All callers share one buffer, so the lock is held from formatting until the text has been
    // sent. The returned length leaves out the added line end.
    std::lock_guard<std::mutex> hold(g_debugLock);
    va_list args;
    va_start(args, format);
    base::WFormatBufV(g_debugBuffer, 1024, format, args);
    va_end(args);
    std::u16string line(base::View(g_debugBuffer));
    OutputDebugStringW((line + u"\r\n").c_str());
    return static_cast<int>(line.size());
}

LONGLONG StreamDurationMs(IMediaStream* stream)
{
    if (!stream) return 0;
    com::ComPtr<IStreamInfo> info;
    if (FAILED(stream->GetStreamInfo(info.Out())) || !info) return 0;
    // Adding 0.5 before the cast rounds to the nearest ms: 0.0417 s gives 42.2 and so 42, where
    // truncation alone would give 41.
    return static_cast<LONGLONG>(info->GetDuration() * 1000.0 + 0.5);
}

namespace {
// The getter is a template argument, so audio and video share the same checks. The record is
// assigned while the stream information is still held, and only once a format was found.
template <class Format, Format* (IStreamInfo::*Get)()>
bool CopyFormat(IMediaStream* decoder, Format& record)
{
    com::ComPtr<IStreamInfo> info;
    if (!decoder || FAILED(decoder->GetStreamInfo(info.Out())) || !info) return false;
    const Format* format = (info.Get()->*Get)();
    if (!format) return false;
    record = *format;
    return true;
}
} // namespace

bool CopyAudioFormat(IMediaStream* decoder, AudioFormat& record)
{
    return CopyFormat<AudioFormat, &IStreamInfo::GetAudioFormat>(decoder, record);
}

bool CopyVideoFormat(IMediaStream* decoder, VideoFormat& record)
{
    return CopyFormat<VideoFormat, &IStreamInfo::GetVideoFormat>(decoder, record);
}

namespace {
HRESULT TrackZero(ITrackList* list, ITrack** track)
{
    if (!list) return E_UNEXPECTED;
    return list->GetTrack(0, track);
}
} // namespace

HRESULT VideoTrackOf(IProgram* program, ITrack** track)
{
    if (!program) return E_UNEXPECTED;
    com::ComPtr<ITrackList> list;
    HRESULT hr = program->GetVideoTracks(list.Out());
    return FAILED(hr) ? hr : TrackZero(list.Get(), track);
}

HRESULT AudioTrackOf(IProgram* program, ITrack** track)
{
    if (!program) return E_UNEXPECTED;
    com::ComPtr<ITrackList> list;
    HRESULT hr = program->GetAudioTracks(list.Out());
    return FAILED(hr) ? hr : TrackZero(list.Get(), track);
}

// Clip 0 is fetched anew each time as the remaining ones move down. A failed removal ends the
// loop, since the same clip would otherwise come back forever.
void EmptyTrack(ITrack* track)
{
    if (!track) return;
    com::ComPtr<IClip> clip;
    while (SUCCEEDED(track->GetClip(0, clip.Out())) && clip) {
        if (FAILED(track->RemoveClip(clip.Get()))) break;
    }
}

INT ClipCount(ITrack* track)
{
    INT n = 0;
    if (!track || FAILED(track->GetClipCount(&n))) return 0;
    return n;
}

// The target is not emptied first, and a failure part way leaves the clips already added. Callers
// wanting an exact copy start with an empty track and check the result.
HRESULT CopyClips(ITrack* from, ITrack* to)
{
    if (!from || !to) return E_UNEXPECTED;
    const INT n = ClipCount(from);
    for (INT i = 0; i < n; ++i) {
        com::ComPtr<IClip> clip, copy;
        LONGLONG start = 0;
        HRESULT hr = from->GetClip(i, clip.Out());
        if (SUCCEEDED(hr)) hr = from->GetClipStart(clip.Get(), &start);
        if (SUCCEEDED(hr)) hr = clip->CloneClip(copy.Out());
        if (SUCCEEDED(hr)) hr = to->AddClip(copy.Get(), start, nullptr);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

} // namespace wellspring
