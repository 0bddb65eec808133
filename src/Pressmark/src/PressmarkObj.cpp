/*
 * Runs a DVD build for a COM host. Initialize takes the project interfaces, Start launches a
 * thread in RunBuildJob, and that thread settles the encode settings, checks the project, encodes
 * title and menu files, builds the disc and removes the temporary files. Meanwhile the host polls
 * GetOutputProc and may pause or stop. Progress is counted in milliseconds of media and guarded by
 * the module-wide progressLock; the pause flag and the encoder watches have locks of their own,
 * taken inside it. Stop or the destructor joins the thread.
 */
#include "PressmarkObj.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Codexa.h"
#include "Latchkit.h"
#include "Scrivel.h"
#include "base/Debug.h"
#include "base/File.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/WString.h"
#include "shared/XmlReg.h"

namespace pressmark {

namespace {

// Makes the folder when needed and writes a file into it; `reason` is the
// system's word for what went wrong.
bool FolderIsWritable(const std::string& folder, std::string* reason)
{
    std::error_code error;
    // The error_code form reports failure without throwing; a folder that already exists is no
    // error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        *reason = error.message();
        return false;
    }
    const std::string probe = base::JoinPath(folder, ".pressmark-write-check");
    // Creating a file is the real test: permission bits alone would not reveal a read-only file
    // system, for instance.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// A regular file that can be opened for reading (a named pipe is not waited for).
bool FileIsReadable(const std::string& path, std::string* reason)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    struct stat info {};
    // The test is made on the open descriptor, so it concerns the same file that was opened. A
    // directory can be opened for reading too, and is turned away here.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular) *reason = "not a regular file";
    return regular;
}

} // namespace

// A function-local static is built on first use, and C++ makes that safe between threads. There is
// one state for the module, so objects living side by side share its lock and its file name.
ModuleState& Shared()
{
    static ModuleState state;
    return state;
}

// Receives the converter's reports; `user` is the lane's watch, which must outlive the converter's
// calls. It takes the watch's lock but not progressLock, so a report does not wait for a host that
// is reading progress.
int ConverterCallback(void* user, unsigned channel, int value, int)
{
    auto& watch = *static_cast<ConverterWatch*>(user);
    {
        // A report on whatever channel proves the converter alive, so the silence count is renewed
        // before the channel is looked at.
        std::lock_guard<std::mutex> file(watch.lock);
        watch.silence.Heard();
    }
    switch (channel) {
    case MPEG_CB_PROGRESS: watch.proc = value; break;
    case MPEG_CB_PASS2_PROGRESS: watch.secondProc = value; break;
    case MPEG_CB_COMPLETE: {
        OutputDebugStringW(base::WFormat(u"Pressmark-->DealCreateFileCompleteMsg:%d", value).c_str());
        {
            // The outcome is set under the lock the waiter holds while testing it; otherwise the
            // wake-up could fall between its test and its wait and be lost.
            std::lock_guard<std::mutex> file(watch.lock);
            if (value == MPEG_COMPLETE_FINISHED)
                watch.finished = true;
            else if (value == 1 || value == 2)
                watch.stopped = true;
            else
                watch.failed = true;
        }
        watch.changed.notify_all();
        break;
    }
    case MPEG_CB_PASS2_BEGIN: OutputDebugStringW(u"Pressmark-->Second process begin------------"); break;
    case MPEG_CB_PASS2_END: OutputDebugStringW(u"Pressmark-->Second process Finished------------"); break;
    default: break;
    }
    return 1;
}

// Loads the engine from the program's own folder by path, while CreateConverter goes through the
// XML registry.
HRESULT LoadEngine(com::ComPtr<IReelforge>* engine)
{
    const std::u16string path = base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), "Reelforge.dll"));
    return LkLoadComObjByPath(path.c_str(), CLSID_ReelforgeObj, IID_IReelforge, engine->OutVoid());
}

HRESULT CreateConverter(com::ComPtr<IMpegConverter>* converter)
{
    // The old converter is let go before the new one is requested, so a failed call leaves the
    // pointer empty.
    converter->Reset();
    return XmlRegCreateInstance(CLSID_MpegConverter, nullptr, 0, IID_IMpegConverter, converter->OutVoid());
}

// The stream pointers come from the engine's Create calls and are cleared once it has destroyed
// the decoders. Without an engine there is nothing to close, so this can be called after a failed
// Initialize.
void CloseStreams(EncoderLane& lane)
{
    if (!lane.engine) return;
    lane.engine->DestroyVideoDecoder();
    lane.engine->DestroyAudioDecoder();
    lane.videoStream = lane.audioStream = nullptr;
}

CPressmarkObj::~CPressmarkObj()
{
    // A running build ends first: nothing of it outlives the object.
    EndBuild();
    // Released after EndBuild, because its clean-up still asks the sources for the title file
    // names.
    m_sources.Reset();
    m_menus.Reset();
    m_options.Reset();
    CloseStreams(m_main);
    m_main.engine.Reset();
    m_main.converter.Reset();
    m_records.Clear();
    // Comes after the converter is released, and runs only if Initialize got as far as the startup
    // call.
    if (m_codexaStarted) CxEncoderShutdown();
}

void* CPressmarkObj::FindInterface(REFIID iid)
{
    // Each cast goes to the exact interface, because with several bases their addresses differ
    // inside the object; a plain `this` as void* could give the caller the wrong table.
    if (iid == IID_IPressmark) return static_cast<IPressmark*>(this);
    if (iid == IID_IDVDBuildEvent) return static_cast<IDVDBuildEvent*>(this);
    if (iid == IID_IPressmarkTitleEncoders) return static_cast<IPressmarkTitleEncoders*>(this);
    if (iid == IID_IPressmarkLimits) return static_cast<IPressmarkLimits*>(this);
    return nullptr;
}

// ---------------------------------------------------------------- IPressmark

HRESULT CPressmarkObj::Initialize(IUnknown* pIWellspring, IUnknown* pIVistaboard, IUnknown* pIDVDOption)
{
    if (!pIWellspring || !pIVistaboard || !pIDVDOption) return E_POINTER;
    // A repeated call succeeds but keeps the interfaces of the first; the new arguments are
    // ignored.
    if (m_initialized) return S_OK;
    KvLog(u"[Pressmark]:Initialize...");

    HRESULT hr = LoadEngine(&m_main.engine);
    if (FAILED(hr)) return hr;

    hr = pIWellspring->QueryInterface(IID_IWellspring, m_sources.OutVoid());
    if (SUCCEEDED(hr)) hr = pIVistaboard->QueryInterface(IID_IMenuMgr, m_menus.OutVoid());
    if (SUCCEEDED(hr)) hr = pIDVDOption->QueryInterface(IID_IProjectOption, m_options.OutVoid());
    if (SUCCEEDED(hr)) {
        // The flag outlives a failed Initialize, so a retry does not start the library twice and
        // the destructor still shuts it down.
        if (!m_codexaStarted) CxEncoderStartup();
        m_codexaStarted = true;
        hr = CreateConverter(&m_main.converter);
    }
    if (FAILED(hr)) {
        KvLog(u"[Pressmark]:Initialize Failed");
        // Everything taken so far is given back and m_initialized stays false, so the host can
        // call again.
        m_sources.Reset();
        m_menus.Reset();
        m_options.Reset();
        m_main.engine.Reset();
        return hr;
    }
    m_initialized = true;
    return S_OK;
}

HRESULT CPressmarkObj::Start(BSTR strTempFolder, BSTR strDVDFolder)
{
    if (!strTempFolder || !strDVDFolder) return E_POINTER;
    // A build that has ended by itself leaves its thread joinable, so Stop has to be called before
    // the next Start.
    if (!m_initialized || m_thread.joinable()) return E_FAIL;
    m_tempFolder = std::u16string(base::View(strTempFolder));
    m_dvdFolder = std::u16string(base::View(strDVDFolder));
    // "/tmp/work" becomes "/tmp/work/". An empty folder stays empty, which DeleteTempFiles takes
    // as nothing to remove.
    if (!m_tempFolder.empty() && m_tempFolder.back() != u'/' && m_tempFolder.back() != u'\\') m_tempFolder += u'/';
    {
        std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
        m_step = DVDOS_NONE;
        m_stepTotalLen = m_stepFinishedLen = m_curFileLen = m_totalLen = m_totalFinishedLen = 0;
        ClearLaneProgress(m_main);
        m_buildStepCounter = 0;
    }
    // Cleared before the thread exists; a stop request left from the last build would otherwise
    // end this one at once.
    m_stop = false;
    m_titleFailed = false;
    {
        std::lock_guard<std::mutex> pause(m_pauseLock);
        m_paused = false;
    }
    m_titleNames.clear();
    m_tempFiles.clear();
    try {
        m_thread = std::thread(&CPressmarkObj::RunBuildJob, this);
    } catch (const std::system_error&) {
        // std::thread throws when the system has no thread to give; the exception must not cross
        // the COM boundary.
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CPressmarkObj::Stop()
{
    if (!m_initialized) return S_OK;
    // Joins before progressLock is taken: the build thread needs that lock to finish, so joining
    // while holding it would deadlock.
    EndBuild();
    std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
    // Set after the join, so it also replaces the COMPLETE or ERROR the thread may have left.
    m_step = DVDOS_STOP;
    m_stepTotalLen = m_stepFinishedLen = m_curFileLen = 0;
    ClearLaneProgress(m_main);
    return S_OK;
}

// Cooperative: the build thread sees the request at its next step, and
// whatever runs for it (converter, builder, muxer) is asked to end now. The
// thread is joined before its files go.
void CPressmarkObj::EndBuild()
{
    // Must come before the wake-ups, because the waiters test this flag when they look again.
    m_stop = true;
    StopEncoders();
    {
        // The lock keeps the builder or muxer from being withdrawn by the build thread while it is
        // told to stop.
        std::lock_guard<std::mutex> lock(m_activeLock);
        if (m_activeAuthor) m_activeAuthor->Stop();
        if (m_activeMuxer) m_activeMuxer->Stop();
    }
    if (m_thread.joinable()) m_thread.join();
    DeleteTempFiles();
}

// Reports in ten-thousandths: 10000 is finished. A 60000 ms file at 5000 counts 30000; with 30000
// finished of a 120000 ms step, the step stands at 5000. A null argument returns S_OK and writes
// nothing. In the error step the file name holds the text from ReportFailure.
HRESULT CPressmarkObj::GetOutputProc(PressmarkStep* pStep, INT* pStepProc, INT* pTotalProc, BSTR* strFileName)
{
    if (!pStep || !pStepProc || !pTotalProc || !strFileName) return S_OK;
    ModuleState& s = Shared();
    std::lock_guard<std::recursive_mutex> lock(s.progressLock);
    // Every running encoder adds what it has done of its file.
    LONGLONG stepInWork = 0, totalInWork = 0;
    ForEachLane([&](EncoderLane& lane) {
        const LONGLONG first = lane.watch.proc;
        const LONGLONG second = lane.watch.secondProc;
        // Once a second pass reports, the step follows it and starts again from low values. The
        // total uses the first pass alone, so it does not fall back with it.
        stepInWork += lane.fileLen * (second > 0 ? second : first) / 10000;
        totalInWork += lane.fileLen * first / 10000;
    });
    LONGLONG stepProc = m_stepTotalLen == 0 ? 0 : (stepInWork + m_stepFinishedLen) * 10000 / m_stepTotalLen;
    const LONGLONG totalProc = m_totalLen == 0 ? 0 : (totalInWork + m_totalFinishedLen) * 10000 / m_totalLen;
    if (m_step == DVDOS_BUILDDVD) {
        // The figure for this step is an estimate that grows by 40 with every poll, not with work
        // done. It reaches the 9500 cap after 238 polls, so it cannot show the step as finished.
        m_buildStepCounter = std::min(m_buildStepCounter + 40, 9500);
        stepProc = m_buildStepCounter;
    }
    *pStep = m_step;
    *pStepProc = static_cast<INT>(stepProc);
    *pTotalProc = static_cast<INT>(totalProc);
    *strFileName = base::AllocBstr(s.fileName);
    OutputDebugStringW(
        base::WFormat(u"Pressmark-->GetOutputProc TotalProc:%d, TotalLen:%I64d, Step:%d, StepProc:%d, "
                      u"StepTotalLen:%I64d, StepFinishedLen:%I64d, CurFileProc:%d, CurFileSencondProc:%d",
                      *pTotalProc, m_totalLen, static_cast<int>(m_step), *pStepProc, m_stepTotalLen, m_stepFinishedLen,
                      m_main.watch.proc.load(), m_main.watch.secondProc.load())
            .c_str());
    return S_OK;
}

// Results are whole MiB, with 10 added for the disc folder and 500 for the temporary one: an
// estimate of 4000 gives 4010 and 4500. Lengths are in milliseconds, hence the division by 1000.
// With no title length both are zero, even if there are menus.
HRESULT CPressmarkObj::GetOutputSpace(LONGLONG* pTempSpace, LONGLONG* pDVDSpace)
{
    if (!pTempSpace || !pDVDSpace) return E_POINTER;
    if (!m_initialized) return E_FAIL;
    HRESULT hr = PrepareEncodeSettings();
    LONGLONG title = 0, menus = 0;
    if (SUCCEEDED(hr)) hr = TitleLength(&title);
    if (FAILED(hr)) return hr;
    if (title == 0) {
        *pTempSpace = *pDVDSpace = 0;
        return S_OK;
    }
    hr = MenuLength(&menus);
    if (FAILED(hr)) return hr;
    const LONGLONG mib = EstimateBytes(m_encode, static_cast<double>(title + menus) / 1000.0) / 1048576;
    *pDVDSpace = mib + 10;
    *pTempSpace = mib + 500;
    return S_OK;
}

// Gives bytes, not MiB, and leaves out the GetFPC source that TitleLength counts. A title set is
// split by member, so one title can add to both the video and the slideshow figure.
HRESULT CPressmarkObj::GetOutputSpaceEx(LONGLONG* pVideoSpace, LONGLONG* pSlideShowSpace, LONGLONG* pMenuSpace)
{
    if (!pVideoSpace || !pSlideShowSpace || !pMenuSpace) return E_POINTER;
    if (!m_initialized) return E_FAIL;
    LONGLONG menus = 0, video = 0, slideshow = 0;
    HRESULT hr = PrepareEncodeSettings();
    if (SUCCEEDED(hr)) hr = MenuLength(&menus);
    int count = 0;
    if (SUCCEEDED(hr)) hr = TitleCount(&count);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < count; ++i) {
        LONGLONG length = 0;
        hr = SourceLength(i, &length);
        if (FAILED(hr)) return hr;
        com::ComPtr<IMediaSrc> source;
        hr = m_sources->GetMediaSrc(i, source.Out());
        if (FAILED(hr) || !source) {
            KvLogF(u"[Pressmark]::GetOutputSpaceEx##Failed to Get MediaSrc %d", i);
            continue;
        }
        ForEachMember(source.Get(), [&](IMediaSrc* member, ITitleSet*, int k) {
            _tagMediaSrcType type = MST_NONE;
            LONGLONG d = length;
            member->GetMediaSrcType(&type);
            // A lone source has k = -1 and keeps the length already read for the title; a set's
            // member is asked for its own.
            if (k >= 0) member->GetMediaDuration(&d);
            (type == MST_SLIDESHOW ? slideshow : video) += d;
            return S_OK;
        });
    }
    *pMenuSpace = EstimateBytes(m_encode, static_cast<double>(menus) / 1000.0);
    *pVideoSpace = EstimateBytes(m_encode, static_cast<double>(video) / 1000.0);
    *pSlideShowSpace = EstimateBytes(m_encode, static_cast<double>(slideshow) / 1000.0);
    return hr;
}

// Pause holds every encoder of an encoding step, also one that is about to
// start its next file; a file in its second pass cannot be paused. A paused
// converter reports nothing, so its silence does not count against it.
HRESULT CPressmarkObj::PauseOrResume(bool pause)
{
    // Held to the end, so the step cannot change between the test and the calls to the converters.
    std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
    const bool encoding = m_step == DVDOS_CREATEVIDEOFILE || m_step == DVDOS_CREATESLIDESHOWFILE ||
                          m_step == DVDOS_CREATEMENUFILE;
    bool secondPass = false;
    ForEachLane([&](EncoderLane& lane) { secondPass = secondPass || (lane.busy && lane.watch.secondProc != 0); });
    if (!encoding || secondPass || !m_main.converter) return E_FAIL;
    {
        std::lock_guard<std::mutex> hold(m_pauseLock);
        // Set before the converters are paused, so a lane about to start its next file already
        // finds it.
        m_paused = pause;
    }
    // Waiters sleep until a pause ends, so there is nobody to wake when one begins.
    if (!pause) m_pauseChanged.notify_all();
    ForEachLane([pause](EncoderLane& lane) {
        if (pause)
            lane.converter->Pause();
        else
            lane.converter->Resume();
        std::lock_guard<std::mutex> file(lane.watch.lock);
        if (pause)
            lane.watch.silence.Pause();
        else
            lane.watch.silence.Resume();
    });
    return S_OK;
}

HRESULT CPressmarkObj::Pause()
{
    return PauseOrResume(true);
}

HRESULT CPressmarkObj::Resume()
{
    return PauseOrResume(false);
}

HRESULT CPressmarkObj::OnBuildProgress(INT, INT done, INT total, INT)
{
    // Guards the division below. `done` is then held within 0..total: a share of 60000 with 30 of
    // 120 done gives 15000.
    if (total <= 0) return S_OK;
    std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
    m_curFileLen = m_buildShare * std::clamp(done, 0, total) / total;
    return S_OK;
}

HRESULT CPressmarkObj::OnBuildNotify(INT, INT)
{
    return S_OK;
}

HRESULT CPressmarkObj::SetTitleEncoderLimit(INT count)
{
    if (count < 0) return E_INVALIDARG;
    m_titleEncoderLimit = count;
    return S_OK;
}

// ---------------------------------------------------------------- build job

void CPressmarkObj::SetStep(PressmarkStep step)
{
    std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
    m_step = step;
}

// ClearLaneProgress takes the same lock again, which works because the mutex is recursive.
void CPressmarkObj::ResetFileProgress()
{
    std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
    m_stepFinishedLen = 0;
    m_curFileLen = 0;
    ClearLaneProgress(m_main);
}

// Length and both pass figures go together under the lock, so GetOutputProc cannot multiply a new
// file's length by the old file's progress.
void CPressmarkObj::ClearLaneProgress(EncoderLane& lane)
{
    std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
    lane.fileLen = 0;
    lane.watch.proc = 0;
    lane.watch.secondProc = 0;
}

// Visits the main lane, then the title lanes, with progressLock held throughout. A visitor may
// take a lane's watch lock, but must not wait for a thread that needs progressLock.
void CPressmarkObj::ForEachLane(const std::function<void(EncoderLane&)>& visit)
{
    std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
    visit(m_main);
    for (const auto& lane : m_titleLanes) visit(*lane);
}

// Every converter is asked to end its file now, and whoever waits for one
// (a file's end, the end of a pause) looks again. The caller has set the
// flag the waiters test; taking each waiter's lock once before the wake-up
// means none of them is between its test and its wait.
void CPressmarkObj::StopEncoders()
{
    {
        std::lock_guard<std::mutex> hold(m_pauseLock);
    }
    m_pauseChanged.notify_all();
    ForEachLane([](EncoderLane& lane) {
        // A lane may not have a converter yet; its waiters are woken all the same.
        if (lane.converter) lane.converter->Stop();
        {
            std::lock_guard<std::mutex> file(lane.watch.lock);
        }
        lane.watch.changed.notify_all();
    });
}

HRESULT CPressmarkObj::TitleCount(int* count)
{
    *count = 0;
    INT n = 0;
    HRESULT hr = m_sources->GetMediaSrcCount(&n);
    // A negative count becomes 0, and on failure the output is 0 too, so loops over it do not run.
    if (SUCCEEDED(hr)) *count = std::max(n, 0);
    return hr;
}

// Gives single sources and title sets one shape. A lone source is visited once with a null set and
// k = -1; a set's members come in order with k from 0. The first failure a visitor returns ends
// the walk and is passed on.
HRESULT CPressmarkObj::ForEachMember(IMediaSrc* title,
                                     const std::function<HRESULT(IMediaSrc* member, ITitleSet* set, int k)>& visit)
{
    _tagMediaSrcType type = MST_FILE;
    // A source that cannot tell its type is treated as a single file.
    if (FAILED(title->GetMediaSrcType(&type))) type = MST_FILE;
    if (type != MST_TITLESET) return visit(title, nullptr, -1);
    com::ComPtr<ITitleSet> set;
    HRESULT hr = title->QueryInterface(IID_ITitleSet, set.OutVoid());
    if (FAILED(hr)) return hr;
    com::ComPtr<IMediaSrc> member;
    // The set is not asked for a count: a failed call or a null member marks its end.
    for (int k = 0; SUCCEEDED(set->GetMediaSrc(k, member.Out())) && member; ++k) {
        if (FAILED(hr = visit(member.Get(), set.Get(), k))) return hr;
    }
    return S_OK;
}

// The error step names what failed and why ("path: reason") in place of the
// file name, so the host can show it.
void CPressmarkObj::ReportFailure(const std::u16string& what)
{
    // Stores the text alone; the caller returns the error, and RunBuildJob then sets the error
    // step.
    std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
    Shared().fileName = what;
}

// A source file that went away after it was added would be encoded as a
// black, silent title: the build refuses it before anything is encoded.
HRESULT CPressmarkObj::CheckSourceFiles()
{
    int titles = 0;
    HRESULT hr = TitleCount(&titles);
    for (int i = 0; SUCCEEDED(hr) && i < titles; ++i) {
        com::ComPtr<IMediaSrc> source;
        hr = m_sources->GetMediaSrc(i, source.Out());
        if (SUCCEEDED(hr) && !source) hr = E_FAIL;
        if (FAILED(hr)) break;
        hr = ForEachMember(source.Get(), [this](IMediaSrc* member, ITitleSet*, int) {
            com::ComPtr<IFileSrc> file;
            base::Bstr path;
            std::string reason;
            // The order matters: the path is valid only after GetFilePath succeeds. A member that
            // is no file source, or gives no path, has nothing to check and passes.
            if (FAILED(member->QueryInterface(IID_IFileSrc, file.OutVoid())) || FAILED(file->GetFilePath(path.Out())) ||
                FileIsReadable(base::Utf16ToUtf8(path.View()), &reason))
                return S_OK;
            KvLogF(u"[Pressmark]:The source file %s cannot be read: %S.", path.Str().c_str(), reason.c_str());
            ReportFailure(path.Str() + u": " + base::Utf8ToUtf16(reason));
            // Returned for whatever kept the file from being read; the exact reason is in the
            // reported text.
            return HRESULT_FILE_NOT_FOUND;
        });
    }
    return hr;
}

// A folder the build cannot write would fail only after all the encoding.
HRESULT CPressmarkObj::CheckWritableFolder(const std::u16string& folder)
{
    const std::string path = base::Utf16ToUtf8(folder);
    std::string reason;
    if (!FolderIsWritable(path, &reason)) {
        KvLogF(u"[Pressmark]:The folder %s cannot be written: %S.", folder.c_str(), reason.c_str());
        ReportFailure(folder + u": " + base::Utf8ToUtf16(reason));
        return E_ACCESSDENIED;
    }
    return S_OK;
}

// The chapters the title has on the disc: its start begins the first, and
// every later chapter time of its files one more.
HRESULT CPressmarkObj::ChapterCount(IMediaSrc* title, int* count)
{
    *count = 1;
    // Time 0 in a lone source or a set's first file is the title's own start and is already
    // counted; in a later file it begins a new chapter. Times 0, 60000 and 120000 in one file make
    // 3 chapters. A set with 0, 60000 in its first file and 0, 30000 in its second makes 4.
    return ForEachMember(title, [this, count](IMediaSrc* member, ITitleSet* set, int k) {
        std::vector<LONGLONG> ms;
        HRESULT hr = set ? TitleSetChapterTimes(set, k, &ms) : ChapterTimes(member, &ms);
        if (FAILED(hr)) return hr;
        *count += static_cast<int>(std::count_if(ms.begin(), ms.end(), [k](LONGLONG r) { return k > 0 || r > 0; }));
        return S_OK;
    });
}

// Reports the first limit exceeded, in the order titles, chapters, capacity. S_OK means the search
// worked, not that the project fits; the caller has to look at found->limit. It reads m_disc and
// m_encode, so PrepareEncodeSettings must have run.
HRESULT CPressmarkObj::FindLimit(LimitFound* found)
{
    *found = LimitFound{};
    int titles = 0;
    HRESULT hr = TitleCount(&titles);
    if (FAILED(hr)) return hr;
    if (titles > kMaxTitles) {
        *found = LimitFound{DVDLIMIT_TITLES, -1, titles, kMaxTitles};
        return S_OK;
    }
    for (int i = 0; i < titles; ++i) {
        com::ComPtr<IMediaSrc> source;
        int chapters = 0;
        hr = m_sources->GetMediaSrc(i, source.Out());
        if (SUCCEEDED(hr) && !source) hr = E_FAIL;
        if (SUCCEEDED(hr)) hr = ChapterCount(source.Get(), &chapters);
        if (FAILED(hr)) return hr;
        if (chapters > kDvdMaxChapters) {
            *found = LimitFound{DVDLIMIT_CHAPTERS, i, chapters, kDvdMaxChapters};
            return S_OK;
        }
    }
    LONGLONG title = 0, menus = 0;
    hr = TitleLength(&title);
    if (SUCCEEDED(hr)) hr = MenuLength(&menus);
    if (FAILED(hr)) return hr;
    const DiscLimits limits = LimitsOf(m_disc.discType);
    const LONGLONG bytes = EstimateBytes(m_encode, static_cast<double>(title + menus) / 1000.0);
    // An estimate exactly equal to the capacity still fits.
    if (bytes > limits.capacity) *found = LimitFound{DVDLIMIT_CAPACITY, -1, bytes, limits.capacity};
    return S_OK;
}

// The same search as the build makes, offered to the host beforehand. The outputs are written only
// on success, and a title is named by its zero-based index or -1.
HRESULT CPressmarkObj::CheckLimits(INT* limit, INT* title, LONGLONG* needed, LONGLONG* allowed)
{
    if (!limit || !title || !needed || !allowed) return E_POINTER;
    if (!m_initialized) return E_FAIL;
    LimitFound found;
    HRESULT hr = PrepareEncodeSettings();
    if (SUCCEEDED(hr)) hr = FindLimit(&found);
    if (FAILED(hr)) return hr;
    *limit = found.limit;
    *title = found.title;
    *needed = found.needed;
    *allowed = found.allowed;
    return S_OK;
}

// What the disc can hold, the sources and the folders are checked before any
// file is written.
HRESULT CPressmarkObj::CheckProject()
{
    // The folder tests come first and create missing folders, which stay even if a later check
    // refuses the project.
    HRESULT hr = CheckWritableFolder(m_tempFolder);
    if (SUCCEEDED(hr)) hr = CheckWritableFolder(m_dvdFolder);
    if (SUCCEEDED(hr)) hr = CheckSourceFiles();
    LimitFound found;
    if (SUCCEEDED(hr)) hr = FindLimit(&found);
    if (FAILED(hr)) return hr;
    switch (found.limit) {
    case DVDLIMIT_TITLES:
        KvLogF(u"[Pressmark]:The project has %I64d titles; a DVD holds at most %I64d.", found.needed, found.allowed);
        return E_INVALIDARG;
    case DVDLIMIT_CHAPTERS:
        // The index is zero-based, so 1 is added for the reader of the log.
        KvLogF(u"[Pressmark]:Title %d has %I64d chapters; a DVD title holds at most %I64d.", found.title + 1,
               found.needed, found.allowed);
        return E_INVALIDARG;
    case DVDLIMIT_CAPACITY:
        KvLogF(u"[Pressmark]:The project needs %I64d bytes at %d bit/s; the disc holds %I64d.", found.needed,
               m_encode.video.bitRate, found.allowed);
        return E_INVALIDARG;
    default: return S_OK;
    }
}

// Body of the build thread. A failure in the settings, checks or lengths sets the error step
// before an encoder has started.
void CPressmarkObj::RunBuildJob()
{
    HRESULT hr = PrepareEncodeSettings();
    if (SUCCEEDED(hr)) hr = CheckProject();
    LONGLONG title = 0, menus = 0;
    if (SUCCEEDED(hr)) hr = TitleLength(&title);
    if (SUCCEEDED(hr)) hr = MenuLength(&menus);
    if (FAILED(hr)) {
        SetStep(DVDOS_ERROR);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
        m_totalLen = title + menus;
        // The disc build counts as a tenth of the encoding on top: 600000 ms of media gives a
        // share of 60000 and a total of 660000, so finished encoding stands near 9090 of 10000.
        m_buildShare = m_totalLen * 10 / 100;
        m_totalLen += m_buildShare;
    }
    // A first-play file of an earlier build must never stand in for this one.
    base::RemoveFile(base::Utf16ToUtf8(TempPath(u"fpc.mpg")));
    hr = CreateFiles();
    if (SUCCEEDED(hr) && !StopRequested()) hr = BuildDVD();
    DeleteTempFiles();
    // Set last, so a host that sees a final step finds the clean-up done. A stop request outranks
    // the result, because encoders told to stop may well report failure.
    SetStep(StopRequested() ? DVDOS_STOP : SUCCEEDED(hr) ? DVDOS_COMPLETE : DVDOS_ERROR);
}

HRESULT CPressmarkObj::CreateFiles()
{
    OutputDebugStringW(u"Pressmark-->CreateFiles() Start");
    m_records.Clear();
    HRESULT hr = OpenStreams(m_main);
    // Opening may fail halfway, with the video decoder made and the audio decoder not, so the
    // streams are closed here as well.
    if (FAILED(hr)) {
        CloseStreams(m_main);
        return hr;
    }
    KvLog(u"");
    KvLog(u"");
    KvLog(u"----------------------CreateTitleFiles----------------------");
    hr = CreateTitleFiles();
    if (SUCCEEDED(hr)) {
        KvLog(u"");
        KvLog(u"");
        KvLog(u"----------------------CreateMenuFiles----------------------");
        hr = CreateMenuFiles();
    }
    // The streams end with the files, also when a file failed.
    CloseStreams(m_main);
    return hr;
}

// The picture has square pixels: 1024 by 576 is 16:9 and 1024 by 768 is 4:3. The NTSC rate is
// 30000/1001. On failure a decoder already made is left for the caller to close.
HRESULT CPressmarkObj::OpenStreams(EncoderLane& lane)
{
    const bool ntsc = m_disc.videoStandard == 1;
    HRESULT hr = lane.engine->CreateVideoDecoderEx(1024, m_disc.aspect ? 576 : 768, ntsc ? 29.97002997002997 : 25.0,
                                                   ntsc ? DVDVST_NTSC : DVDVST_PAL, &lane.videoStream);
    if (SUCCEEDED(hr)) hr = lane.engine->CreateAudioDecoder(44100, 2, &lane.audioStream);
    return hr;
}

// Gathers names from the list of temporary files, the menu records and the title names, which are
// worked out again from the sources. It runs at the end of the build thread and again in EndBuild,
// so a name may belong to a file that is already gone or was not written.
void CPressmarkObj::DeleteTempFiles()
{
    if (m_tempFolder.empty()) return;
    std::vector<std::u16string> files = m_tempFiles;
    for (const auto& name : m_records.Files()) files.push_back(name);
    int count = 0;
    if (m_sources && SUCCEEDED(TitleCount(&count))) {
        for (int i = 0; i < count; ++i) {
            com::ComPtr<IMediaSrc> source;
            // A source that cannot be had is passed over, so the other files are still removed.
            if (FAILED(m_sources->GetMediaSrc(i, source.Out())) || !source) continue;
            ForEachMember(source.Get(), [&](IMediaSrc* member, ITitleSet*, int) {
                std::u16string path, name;
                if (SUCCEEDED(MakeTitleFileName(member, &path, &name))) files.push_back(path);
                return S_OK;
            });
        }
    }
    files.push_back(TempPath(u"fpc.mpg"));
    for (const auto& file : files) base::RemoveFile(base::Utf16ToUtf8(file));
    m_tempFiles.clear();
    // Cleared after the paths were collected above, since the records are where the menu file
    // names are kept.
    m_records.Clear();
}

// ---------------------------------------------------------------- settings

HRESULT CPressmarkObj::ReadOptions()
{
    INT value = 0;
    HRESULT hr = m_options->GetPlayMode(&value);
    if (FAILED(hr)) return hr;
    m_disc.playMode = value;
    // Starts again from the defaults, so repeated calls do not build on settings of an earlier
    // one.
    FillEncodeDefaults(m_encode);
    if (FAILED(hr = m_options->GetVideoStandard(&value))) return hr;
    m_disc.videoStandard = value;
    if (FAILED(hr = m_options->GetAspect(&value))) return hr;
    m_disc.aspect = value;
    if (FAILED(hr = m_options->GetQuality(&value))) return hr;
    m_disc.quality = value;
    // The disc type is optional: if the call fails, the type stays 1, whereas a failure of the
    // other options ends the method.
    INT discType = 1;
    m_options->GetDiscType(&discType);
    m_disc.discType = discType;
    return S_OK;
}

// Run at the start of the build and before each estimate, so both follow the options as they stand
// at that moment. Quality 0 asks for settings fitted to the disc, which needs the media lengths
// first.
HRESULT CPressmarkObj::PrepareEncodeSettings()
{
    HRESULT hr = ReadOptions();
    if (FAILED(hr)) return hr;
    ApplyOptions(m_encode, m_disc);
    if (m_disc.quality == 0) {
        // Lengths summed before a failure still count.
        LONGLONG title = 0, menus = 0;
        TitleLength(&title);
        MenuLength(&menus);
        FitToDisc(m_encode, m_disc, title, menus);
    }
    return S_OK;
}

HRESULT CPressmarkObj::SourceLength(int i, LONGLONG* ms)
{
    com::ComPtr<IMediaSrc> source;
    HRESULT hr = m_sources->GetMediaSrc(i, source.Out());
    if (FAILED(hr)) return hr;
    if (!source) return E_FAIL;
    return source->GetMediaDuration(ms);
}

// Sums into the output as it goes, so a failure leaves the partial sum that PrepareEncodeSettings
// makes use of. A GetFPC source that is absent or gives no duration adds nothing and is no error.
HRESULT CPressmarkObj::TitleLength(LONGLONG* ms)
{
    *ms = 0;
    com::ComPtr<IMediaSrc> fpc;
    if (SUCCEEDED(m_sources->GetFPC(fpc.Out())) && fpc) {
        LONGLONG d = 0;
        if (SUCCEEDED(fpc->GetMediaDuration(&d))) *ms += d;
    }
    int count = 0;
    HRESULT hr = TitleCount(&count);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < count; ++i) {
        LONGLONG d = 0;
        hr = SourceLength(i, &d);
        if (FAILED(hr)) return hr;
        *ms += d;
    }
    return S_OK;
}

// The exit state counts once for the page and once more per button of a main page or per frame of
// another, because each link can have its own exit file. Enter 1000, play 15000, exit 1000 and 6
// frames give 23000 ms.
HRESULT CPressmarkObj::PageMenuLength(IMenuPage* page, LONGLONG* ms)
{
    LONGLONG enter = 0, play = 0, exit = 0;
    INT type = 0, n = 0;
    HRESULT hr = page->GetStateDuration(MST_ENTER, &enter);
    if (SUCCEEDED(hr)) hr = page->GetStateDuration(MST_PLAY, &play);
    if (SUCCEEDED(hr)) hr = page->GetStateDuration(MST_EXIT, &exit);
    if (SUCCEEDED(hr)) hr = page->GetPageType(&type);
    if (SUCCEEDED(hr)) hr = type == MENU_PAGE_MAIN ? page->GetButtonCount(&n) : page->GetFrameCount(&n);
    if (FAILED(hr)) return hr;
    *ms = enter + play + exit + n * exit;
    return S_OK;
}

// Adds up the main page, the title pages and each title's chapter pages. A project without a main
// page is fine; a failed call elsewhere ends the sum and leaves the part reached in the output.
HRESULT CPressmarkObj::MenuLength(LONGLONG* ms)
{
    *ms = 0;
    LONGLONG length = 0;
    INT present = 0;
    com::ComPtr<IMenuPage> page;
    HRESULT hr = m_menus->GetMainMenuPage(&present, page.Out());
    if (FAILED(hr)) return hr;
    if (present && page) {
        if (FAILED(hr = PageMenuLength(page.Get(), &length))) return hr;
        *ms += length;
    }
    INT pages = 0;
    if (FAILED(hr = m_menus->GetTitleMenuPageCount(&pages))) return hr;
    for (INT i = 0; i < pages; ++i) {
        if (FAILED(hr = m_menus->GetTitleMenuPage(i, page.Out()))) return hr;
        if (FAILED(hr = PageMenuLength(page.Get(), &length))) return hr;
        *ms += length;
    }
    int titles = 0;
    if (FAILED(hr = TitleCount(&titles))) return hr;
    for (int t = 0; t < titles; ++t) {
        if (FAILED(hr = m_menus->GetChapterMenuPageCount(t, &pages))) return hr;
        for (INT j = 0; j < pages; ++j) {
            if (FAILED(hr = m_menus->GetChapterMenuPage(t, j, page.Out()))) return hr;
            if (FAILED(hr = PageMenuLength(page.Get(), &length))) return hr;
            *ms += length;
        }
    }
    return S_OK;
}

} // namespace pressmark
