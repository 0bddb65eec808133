#include "PressmarkObj.h"

#include "Scrivel.h"
#include "base/Debug.h"
#include "base/File.h"
#include "base/Format.h"
#include "base/WString.h"

namespace pressmark {

namespace {

// A media id comes from the project file: it names a file inside the
// temporary folder and nothing else.
std::u16string SafeFileStem(std::u16string_view id)
{
    std::u16string stem;
    for (char16_t c : id) {
        const bool plain = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           c == u'-' || c == u'_' || c == u'{' || c == u'}' || c == u'.';
        stem += plain ? c : u'_';
    }
    if (stem.empty() || stem.find_first_not_of(u'.') == std::u16string::npos) stem = u"_" + stem;
    return stem;
}

} // namespace

HRESULT CPressmarkObj::MakeTitleFileName(IMediaSrc* source, std::u16string* path, std::u16string* name)
{
    com::ComPtr<IUnknown> identity;
    if (FAILED(source->QueryInterface(IID_IUnknown, identity.OutVoid()))) return E_NOINTERFACE;
    for (const auto& [who, known] : m_titleNames) {
        if (who.Get() == identity.Get()) {
            *name = known;
            *path = TempPath(known);
            return S_OK;
        }
    }
    base::Bstr id;
    HRESULT hr = source->GetMediaID(id.Out());
    if (FAILED(hr)) return hr;
    // Two sources that share an id still get files of their own.
    const std::u16string stem = SafeFileStem(id.View());
    std::u16string candidate = stem + u".mpg";
    for (int n = 2;; ++n) {
        bool taken = false;
        for (const auto& entry : m_titleNames) taken = taken || entry.second == candidate;
        if (!taken) break;
        candidate = stem + u"_" + base::IntToWStr(n) + u".mpg";
    }
    m_titleNames.emplace_back(identity, candidate);
    *name = candidate;
    *path = TempPath(candidate);
    return S_OK;
}

int CPressmarkObj::TitleIndexOf(IMediaSrc* source)
{
    int count = 0;
    if (!source || FAILED(TitleCount(&count))) return -1;
    for (int i = 0; i < count; ++i) {
        com::ComPtr<IMediaSrc> title;
        if (SUCCEEDED(m_sources->GetMediaSrc(i, title.Out())) && title && IsSameObject(title.Get(), source)) return i;
    }
    return -1;
}

HRESULT CPressmarkObj::StartCreateMpegFile(const std::u16string& path, LONGLONG lengthMs,
                                           const std::vector<LONGLONG>& chaptersMs)
{
    KvLog(u"");
    KvLog(u"<----------------------StartCreateMpegFile----------------------");
    KvLogF(u"Pressmark-->StartCreateMpegFile:%s", path.c_str());
    if (!m_converter) return E_FAIL;
    if (StopRequested()) return E_ABORT;
    if (lengthMs <= 0) return E_INVALIDARG;

    com::ComPtr<IVideoInput> videoInput;
    com::ComPtr<IAudioInput> audioInput;
    HRESULT hr = m_converter->QueryInterface(IID_IVideoInput, videoInput.OutVoid());
    if (SUCCEEDED(hr)) hr = m_converter->QueryInterface(IID_IAudioInput, audioInput.OutVoid());
    if (FAILED(hr)) return hr;
    videoInput->SetInput(m_videoStream);
    audioInput->SetInput(m_audioStream);

    hr = m_converter->SetOutputFile(base::Bstr(path).Get());
    if (SUCCEEDED(hr)) {
        com::ComPtr<IMpegSettings> settings;
        hr = m_converter->GetSettings(settings.Out());
        if (SUCCEEDED(hr)) {
            settings->SetContainer(m_encode.container);
            if (!m_encode.videoDisabled) {
                MpegStreamParams video{m_encode.container, sizeof(MpegVideoParams), &m_encode.video};
                settings->SetStreamParams(MPEG_STREAM_VIDEO, &video);
            }
            if (!m_encode.audioDisabled) {
                MpegStreamParams audio{m_encode.container, sizeof(MpegAudioParams), &m_encode.audio};
                settings->SetStreamParams(MPEG_STREAM_AUDIO, &audio);
            }
            std::vector<double> chapters;
            for (LONGLONG ms : chaptersMs) chapters.push_back(static_cast<double>(ms) / 1000.0);
            settings->SetChapters(chapters.data(), static_cast<INT>(chapters.size()));
        }
    }
    if (SUCCEEDED(hr)) {
        m_converter->SetRange(0.0, static_cast<double>(lengthMs) / 1000.0);
        m_converter->SetCallback(&ConverterCallback, nullptr);
        {
            ModuleState& s = Shared();
            std::lock_guard<std::mutex> file(s.fileLock);
            s.fileFinished = s.fileStopped = s.fileFailed = false;
            s.silence.Restart();
        }
        m_tempFiles.push_back(path);
        const HRESULT started = m_converter->Start();
        if (started != S_OK) {
            KvLogF(u"[Pressmark]:StartCreateMpegFile Converter->Start Error(%d) File:%s", static_cast<int>(started),
                   Shared().fileName.c_str());
            hr = E_FAIL;
        } else {
            hr = WaitForFile(path);
        }
    }
    videoInput->SetInput(nullptr);
    audioInput->SetInput(nullptr);
    KvLog(u"----------------------StartCreateMpegFile---------------------->");
    KvLog(u"");
    return hr;
}

// Waits for the converter's one completion. A stop request ends the wait at
// once (after asking the converter to stop); a converter that reports
// nothing for the silence limit, pauses left out, fails the file.
HRESULT CPressmarkObj::WaitForFile(const std::u16string&)
{
    ModuleState& s = Shared();
    const std::u16string name = [&] {
        std::lock_guard<std::recursive_mutex> lock(s.progressLock);
        return s.fileName;
    }();
    std::unique_lock<std::mutex> file(s.fileLock);
    for (;;) {
        if (s.fileFinished) {
            file.unlock();
            std::lock_guard<std::recursive_mutex> lock(s.progressLock);
            KvLogF(u"[Pressmark]:StartCreateMpegFile Finished File:%s", name.c_str());
            s.curFileProc = s.curFileSecondProc = 0;
            m_stepFinishedLen += m_curFileLen;
            m_totalFinishedLen += m_curFileLen;
            return S_OK;
        }
        if (StopRequested()) {
            file.unlock();
            KvLogF(u"[Pressmark]:StartCreateMpegFile Exit File:%s", name.c_str());
            m_converter->Stop();
            // The converter's thread ends the file before the inputs go.
            file.lock();
            s.fileChanged.wait_for(file, std::chrono::seconds(10),
                                   [&] { return s.fileFinished || s.fileStopped || s.fileFailed; });
            return E_ABORT;
        }
        if (s.fileStopped) {
            KvLogF(u"[Pressmark]:StartCreateMpegFile Stop File:%s", name.c_str());
            return E_FAIL;
        }
        if (s.fileFailed) {
            KvLogF(u"[Pressmark]:StartCreateMpegFile Error File:%s", name.c_str());
            return E_FAIL;
        }
        if (s.silence.Expired()) {
            file.unlock();
            KvLogF(u"[Pressmark]:StartCreateMpegFile the converter stopped answering File:%s", name.c_str());
            m_converter->Stop();
            return E_FAIL;
        }
        s.fileChanged.wait_for(file, std::chrono::seconds(1));
    }
}

HRESULT CPressmarkObj::CreateTitleFile(IMediaSrc* source, bool child, const std::vector<LONGLONG>& chaptersMs)
{
    _tagMediaSrcType type = MST_FILE;
    if (FAILED(source->GetMediaSrcType(&type))) type = MST_FILE;
    LONGLONG length = 0;
    HRESULT hr = source->GetMediaDuration(&length);
    if (FAILED(hr)) return hr;
    std::u16string path, name;
    hr = MakeTitleFileName(source, &path, &name);
    if (FAILED(hr)) return hr;
    {
        std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
        m_step = type == MST_SLIDESHOW ? DVDOS_CREATESLIDESHOWFILE : DVDOS_CREATEVIDEOFILE;
        m_curFileLen = length;
        Shared().fileName = name;
    }
    hr = m_engine->PlayMediaSrc(source);
    if (SUCCEEDED(hr)) hr = StartCreateMpegFile(path, length, chaptersMs);
    if (child) source->ReleaseMediaResource();
    return hr;
}

HRESULT CPressmarkObj::CreateTitleFiles()
{
    LONGLONG total = 0;
    HRESULT hr = TitleLength(&total);
    if (FAILED(hr)) return hr;
    ResetFileProgress();
    {
        std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
        m_step = DVDOS_CREATEVIDEOFILE;
        m_stepTotalLen = total;
    }

    // The first-play clip never fails the build.
    com::ComPtr<IMediaSrc> fpc;
    if (SUCCEEDED(m_sources->GetFPC(fpc.Out())) && fpc && SUCCEEDED(m_engine->PlayMediaSrc(fpc.Get()))) {
        LONGLONG length = 0;
        if (SUCCEEDED(fpc->GetMediaDuration(&length))) {
            {
                std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
                m_curFileLen = length;
            }
            if (FAILED(StartCreateMpegFile(TempPath(u"fpc.mpg"), length)))
                base::RemoveFile(base::Utf16ToUtf8(TempPath(u"fpc.mpg")));
        }
    }
    fpc.Reset();
    if (StopRequested()) return E_ABORT;

    int count = 0;
    if (FAILED(hr = TitleCount(&count))) return hr;
    for (int i = 0; i < count; ++i) {
        if (StopRequested()) return E_ABORT;
        com::ComPtr<IMediaSrc> source;
        hr = m_sources->GetMediaSrc(i, source.Out());
        if (FAILED(hr)) return hr;
        if (!source) return E_FAIL;
        hr = ForEachMember(source.Get(), [this](IMediaSrc* member, ITitleSet* set, int k) -> HRESULT {
            if (StopRequested()) return E_ABORT;
            std::vector<LONGLONG> chapters;
            HRESULT got = set ? TitleSetChapterTimes(set, k, &chapters) : ChapterTimes(member, &chapters);
            return FAILED(got) ? got : CreateTitleFile(member, k >= 0, chapters);
        });
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

} // namespace pressmark
