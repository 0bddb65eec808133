/*
 * Carries out sign-in and upload tasks on a worker thread. StartTask resets the shared flags and
 * events and launches WorkerMain, which runs Process; that calls RunTask for the session, sign-in
 * and file checks, and Upload for the transfer with its retries. The caller's threads steer the
 * worker through m_pause, m_cancel and the HTTP handler's own cancel, and the worker answers
 * through the callback. Settings are shared under m_settingsLock, while m_workerLock covers
 * starting and joining; neither is held while the callback runs.
 */
#include "UploaderImpl.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "UploaderLog.h"
#include "YouTubeHelper.h"
#include "base/File.h"
#include "base/Format.h"
#include "base/WString.h"

namespace skyloft {
namespace {

// The size of one file read and one SendData call, and so also the step between progress reports
// and pause checks.
constexpr size_t kChunkSize = 32768;
// How long Destroy lets a running task finish by itself before cancelling it.
constexpr auto kDestroyGrace = std::chrono::milliseconds(10000);

// The running program's file name without folder and extension.
std::u16string GetThisAppName()
{
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::u16string() : base::Utf8ToUtf16(exe.stem().string());
}

struct FileCloser {
    // unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

void LogProcess(const std::u16string& message, std::source_location where = std::source_location::current())
{
    LogError("UploaderImpl::Process", message, where);
}

} // namespace

UploaderImpl::UploaderImpl()
{
    m_settings.appName = GetThisAppName();
    m_settings.service = LoadServiceSettings();
    // The key from the settings file is only the starting value; SetDeveloperKey replaces it.
    m_settings.developerKey = m_settings.service.developerKey;
}

UploaderImpl::~UploaderImpl()
{
    // Reached with a worker only when the library goes while an uploader was never destroyed.
    if (!m_worker.joinable()) return;
    // A thread cannot join itself, and destroying a std::thread that is still joinable ends the
    // program, so on the worker's own thread it is detached.
    if (OnWorkerThread()) {
        m_worker.detach();
        return;
    }
    Cancel();
    m_worker.join();
}

UploaderImpl::Settings UploaderImpl::Snapshot()
{
    // Returns a copy, so the worker can use the values without holding the lock through slow
    // network calls. A setter called during a task takes effect at the next snapshot: the account
    // is read just before sign-in, the path before the file check and the video's details when
    // Upload begins.
    std::lock_guard lock(m_settingsLock);
    return m_settings;
}

void UploaderImpl::SetCallBack(void* user, UploadCallBack callback)
{
    if (!Check(callback != nullptr, "fnCallBack_ != NULL")) return;
    std::lock_guard lock(m_settingsLock);
    m_user = user;
    m_callback = callback;
}

void UploaderImpl::SetDeveloperKey(const WCHAR* productName, const WCHAR* developerKey)
{
    if (!Check(productName != nullptr, "pszProductName != NULL") ||
        !Check(developerKey != nullptr, "pszDeveloperKey != NULL"))
        return;
    std::lock_guard lock(m_settingsLock);
    m_settings.developerKey = developerKey;
}

void UploaderImpl::SetAppName(const WCHAR* appName)
{
    if (!Check(appName != nullptr, "pszAppName != NULL")) return;
    std::lock_guard lock(m_settingsLock);
    m_settings.appName = appName;
}

void UploaderImpl::SetRetry(INT timeoutMs, INT delayMs, INT maxRetries)
{
    if (!Check(timeoutMs > 0, "nTimeout > 0") || !Check(delayMs > 0, "nDelay > 0") ||
        !Check(maxRetries > 0, "nMaxTimes > 0"))
        return;
    std::lock_guard lock(m_settingsLock);
    m_settings.timeout = timeoutMs;
    m_settings.retryDelay = delayMs;
    m_settings.maxRetries = maxRetries;
}

void UploaderImpl::SetAccount(const WCHAR* userName, const WCHAR* password)
{
    if (!Check(userName != nullptr, "pszUsername != NULL") || !Check(password != nullptr, "pszPassword != NULL"))
        return;
    std::lock_guard lock(m_settingsLock);
    m_settings.userName = userName;
    m_settings.password = password;
}

void UploaderImpl::SetFileName(const WCHAR* filePath)
{
    if (!Check(filePath != nullptr, "pszFilePath != NULL")) return;
    std::lock_guard lock(m_settingsLock);
    m_settings.filePath = filePath;
}

void UploaderImpl::SetTitle(const WCHAR* title)
{
    if (!Check(title != nullptr, "pszTitle != NULL")) return;
    std::lock_guard lock(m_settingsLock);
    m_settings.title = title;
}

void UploaderImpl::SetDescription(const WCHAR* description)
{
    if (!Check(description != nullptr, "pszDesc != NULL")) return;
    std::lock_guard lock(m_settingsLock);
    m_settings.description = description;
}

void UploaderImpl::SetKeywords(const WCHAR* keywords)
{
    if (!Check(keywords != nullptr, "pszKeywords != NULL")) return;
    std::lock_guard lock(m_settingsLock);
    m_settings.keywords = keywords;
}

void UploaderImpl::SetCategory(const WCHAR* category)
{
    if (!Check(category != nullptr, "pszLable != NULL")) return;
    std::lock_guard lock(m_settingsLock);
    m_settings.category = category;
}

void UploaderImpl::SetPrivate(INT isPrivate)
{
    std::lock_guard lock(m_settingsLock);
    m_settings.isPrivate = isPrivate;
}

const char* UploaderImpl::GetPlayerUrl()
{
    std::lock_guard lock(m_settingsLock);
    // The pointer leads into m_playerUrl itself, so it holds only until a later successful upload
    // replaces the string or the uploader is freed.
    return m_playerUrl.c_str();
}

void UploaderImpl::StartLogin()
{
    StartTask(0);
}

void UploaderImpl::StartUpload()
{
    StartTask(1);
}

void UploaderImpl::Pause()
{
    // The worker stops at its next wait on this event, for example between two chunks; an
    // operation already under way is not interrupted.
    m_pause.Reset();
}

void UploaderImpl::Resume()
{
    m_pause.Set();
}

void UploaderImpl::Cancel()
{
    // The flag goes up first, so that a paused worker woken by the next line already sees it. The
    // HTTP cancel then ends a network wait that may be pending.
    m_cancel = true;
    m_pause.Set();
    m_http.Cancel();
}

bool UploaderImpl::OnWorkerThread() const
{
    return m_workerId.load() == std::this_thread::get_id();
}

void UploaderImpl::WaitForTaskEnd()
{
    // The worker cannot wait for its own end.
    if (OnWorkerThread()) return;
    std::lock_guard lock(m_workerLock);
    if (m_worker.joinable()) m_worker.join();
    // The system may give a finished thread's id to a new one, so the old id is cleared to keep
    // OnWorkerThread from matching a stranger.
    m_workerId = std::thread::id();
}

void UploaderImpl::StartTask(int task)
{
    // A start from within the callback would make the worker join itself below, so it is refused.
    if (!Check(!OnWorkerThread(), "!\"Repeated calls\"")) return;
    std::lock_guard lock(m_workerLock);
    // Blocks until the previous task has ended. Even a finished thread stays joinable until
    // joined, and assigning over a joinable std::thread would end the program.
    if (m_worker.joinable()) m_worker.join();
    m_task = task;
    // State left from the last task is cleared before the new thread exists, so an old pause or
    // cancel does not reach the new task, and a cancel made after the start is not wiped out.
    m_pause.Set();
    m_cancel = false;
    m_http.ClearCancel();
    m_taskEnded.Reset();
    m_workerStored.Reset();
    try {
        m_worker = std::thread(&UploaderImpl::WorkerMain, this);
    } catch (const std::system_error&) {
        // No worker will run to set this event, so it is put back to the ended state here.
        m_taskEnded.Set();
        Check(false, "m_pUploaderThread.get() != NULL");
        return;
    }
    // The id is stored before the worker is let go, so OnWorkerThread is already right in the
    // first callback.
    m_workerId = m_worker.get_id();
    m_workerStored.Set();
}

void UploaderImpl::WorkerMain()
{
    // The thread object must be in place before the task can free the uploader.
    m_workerStored.Wait();
    Process();
    m_taskEnded.Set();
    if (m_selfOwner) {
        // Destroy was called from the callback, so the object now has to free itself. Detaching
        // first leaves the destructor nothing to join, and moving the owner into a local variable
        // frees the object when this scope ends.
        m_worker.detach();
        std::unique_ptr<UploaderImpl> self = std::move(m_selfOwner);
        // `this` is gone from here on.
    }
}

std::unique_ptr<UploaderImpl> UploaderImpl::Destroy(std::unique_ptr<UploaderImpl> self)
{
    if (self->OnWorkerThread()) {
        self->Cancel();
        UploaderImpl* raw = self.get();
        // The object owns itself until WorkerMain lets go after Process returns, because the
        // worker is still running its methods. The null result tells the caller there is nothing
        // left to free.
        raw->m_selfOwner = std::move(self);
        return nullptr;
    }
    {
        // The inner block releases this lock before the object is returned, since the caller may
        // free it, mutex included.
        std::lock_guard lock(self->m_workerLock);
        if (self->m_worker.joinable()) {
            // A task that is still running or paused after 10 seconds is cancelled, which also
            // wakes it from a pause, so that the join can finish.
            if (!self->m_taskEnded.WaitFor(kDestroyGrace)) self->Cancel();
            self->m_worker.join();
        }
    }
    return self;
}

bool UploaderImpl::WaitRunning()
{
    m_pause.Wait();
    // Read after the wait, because Cancel ends the wait too.
    return !m_cancel;
}

void UploaderImpl::Report(INT state, INT subState, UINT sent, UINT total)
{
    UploadCallBack callback;
    void* user;
    {
        // Callback and user pointer are copied together and the lock is released before the call,
        // so the callback may use the setters or GetPlayerUrl without deadlock. The info structure
        // lives only as long as the call.
        std::lock_guard lock(m_settingsLock);
        callback = m_callback;
        user = m_user;
    }
    if (!callback) return;
    UploadStatusInfo info{state, subState, sent, total};
    callback(user, &info);
}

void UploaderImpl::SetStatus(INT state, INT subState)
{
    // Only changes are reported. Progress within one state would be swallowed here, which is why
    // Upload calls Report directly for each chunk.
    if (state == m_state && subState == m_subState) return;
    m_state = state;
    m_subState = subState;
    Report(state, subState, 0, 0);
}

void UploaderImpl::SetSubState(INT subState)
{
    SetStatus(m_state, subState);
}

void UploaderImpl::Process()
{
    const Settings settings = Snapshot();
    m_http.SetTimeout(static_cast<DWORD>(settings.timeout));
    m_http.SetTrustFile(settings.service.trustFile);
    CYouTubeHelper helper(&m_http, settings.appName, settings.developerKey,
                          ServiceEndpoints{settings.service.signInHost, settings.service.uploadHost});
    const Outcome outcome = RunTask(helper, settings);
    // A cancel during a network call can come back as Failed, so the flag decides which final
    // state is reported. A task that succeeded stays successful even if a cancel came late.
    if (outcome != Outcome::Success && m_cancel) {
        LogProcess(u"User canceled uploading.");
        SetSubState(kUploadSubCancelled);
    } else if (outcome == Outcome::Failed) {
        SetSubState(kUploadSubFailed);
    }
    // Leaves no request open, which OpenInternet requires when the next task starts.
    m_http.CloseRequest();
}

UploaderImpl::Outcome UploaderImpl::RunTask(CYouTubeHelper& helper, const Settings& settings)
{
    SetStatus(kUploadStateOpenInternet, kUploadSubRunning);
    if (m_http.OpenInternet(settings.appName) != 0) {
        LogProcess(u"Open internet failed.");
        return Outcome::Failed;
    }
    SetSubState(kUploadSubDone);
    if (!WaitRunning()) return Outcome::Cancelled;

    SetStatus(kUploadStateSignIn, kUploadSubRunning);
    {
        const Settings account = Snapshot();
        if (helper.Login(account.userName, account.password) != 0) {
            LogProcess(u"Login failed.");
            return Outcome::Failed;
        }
    }
    SetSubState(kUploadSubDone);
    // A login-only task ends here, with sign-in done as its last report.
    if (m_task == 0) return Outcome::Success;

    if (!WaitRunning()) return Outcome::Cancelled;
    SetStatus(kUploadStateCheckFile, kUploadSubRunning);
    const std::u16string path = Snapshot().filePath;
    const std::string localPath = base::Utf16ToUtf8(path);
    if (!base::FileExists(localPath)) {
        LogProcess(base::WFormat(u"File not exist.[%s]", path.c_str()));
        return Outcome::Failed;
    }
    const long long size = base::FileSize(localPath);
    if (size < 0) {
        LogProcess(base::WFormat(u"Get file size failed.[%s]", path.c_str()));
        return Outcome::Failed;
    }
    if (size == 0) {
        LogProcess(base::WFormat(u"Invalid file size.[0 Byte, %s] ", path.c_str()));
        return Outcome::Failed;
    }
    // Sizes and positions are kept as 32-bit UINT, so the largest accepted file has 4294967295
    // bytes; one byte more is refused before the cast below could wrap it to 0.
    if (size >= 0x100000000LL) {
        LogProcess(base::WFormat(u"File is too big.[%s]", path.c_str()));
        return Outcome::Failed;
    }
    // Opened once and kept for all attempts; Upload seeks to the right place each time.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(localPath.c_str(), "rb"));
    if (!file) {
        LogProcess(base::WFormat(u"Open file failed.[%s]", path.c_str()));
        return Outcome::Failed;
    }
    SetSubState(kUploadSubDone);
    return Upload(helper, file.get(), static_cast<UINT>(size), path);
}

UploaderImpl::Outcome UploaderImpl::Upload(CYouTubeHelper& helper, std::FILE* file, UINT fileSize,
                                           const std::u16string& path)
{
    std::vector<char> buffer(kChunkSize);
    VideoMetaData meta;
    INT maxRetries;
    {
        // The video's details and the retry count stay fixed for all attempts, while the retry
        // delay is read afresh before each wait.
        const Settings s = Snapshot();
        meta = VideoMetaData{s.title, s.description, s.keywords, s.category, s.isPrivate};
        maxRetries = s.maxRetries;
    }
    UINT startPos = 0;
    // The first try is not counted as a retry: with the default of 5 there are up to 6 attempts. A
    // failed start, read, send or finish uses up one attempt, but a failed seek ends the upload at
    // once.
    for (INT attempt = 0; attempt <= maxRetries; ++attempt) {
        if (!WaitRunning()) return Outcome::Cancelled;
        if (attempt > 0) {
            SetStatus(kUploadStateRetryWait, kUploadSubWaiting);
            // The sleep runs its full length, so a cancel during it is noticed by the check that
            // follows.
            std::this_thread::sleep_for(std::chrono::milliseconds(Snapshot().retryDelay));
            if (!WaitRunning()) {
                LogProcess(u"User canceled uploading.");
                return Outcome::Cancelled;
            }
            LogProcess(base::WFormat(u"Retry to upload... [%d]", attempt));
        }

        SetStatus(kUploadStateStartRequest, kUploadSubRunning);
        if (helper.StartRequest_(meta, startPos, path, fileSize) != 0) {
            LogProcess(u"StartRequest failed.");
            continue;
        }
        SetSubState(kUploadSubDone);
        SetStatus(kUploadStateSendData, kUploadSubRunning);
        if (!Check(startPos <= fileSize, "uStartPos <= uFileSize")) return Outcome::Failed;

        bool attemptFailed = false;
        // When the helper already reports the upload as complete, no data is sent and the attempt
        // goes straight to EndRequest_.
        if (!helper.UploadComplete()) {
            if (fseeko(file, static_cast<off_t>(startPos), SEEK_SET) != 0) {
                LogProcess(base::WFormat(u"Seek file to [%u] bytes failed.", startPos));
                return Outcome::Failed;
            }
            UINT position = startPos;
            m_pause.Wait();
            for (;;) {
                if (m_cancel) {
                    LogProcess(u"User canceled uploading.");
                    break;
                }
                const size_t read = std::fread(buffer.data(), 1, buffer.size(), file);
                // The loop stops by position before the end of the file is read, so getting
                // nothing here means a read error or a file that has become shorter.
                if (read == 0) {
                    LogProcess(base::WFormat(u"Read file error at [%u] bytes.", position));
                    attemptFailed = true;
                    break;
                }
                if (helper.SendData(buffer.data(), static_cast<DWORD>(read)) < 0) {
                    LogProcess(u"Send data failed.");
                    attemptFailed = true;
                    break;
                }
                // A 70000-byte file sent from 0 moves through 32768, 65536 and 70000, where the
                // loop ends without another read.
                position += static_cast<UINT>(read);
                Report(kUploadStateSendData, kUploadSubRunning, position, fileSize);
                if (position >= fileSize) {
                    Trace("UploaderImpl::Process", u"Upload complete.");
                    break;
                }
                m_pause.Wait();
            }
        }
        // Tested before attemptFailed, because a cancel can make SendData fail and must not lead
        // to a retry.
        if (m_cancel) return Outcome::Cancelled;
        if (attemptFailed) continue;

        SetSubState(kUploadSubDone);
        if (!WaitRunning()) return Outcome::Cancelled;
        SetStatus(kUploadStateFinish, kUploadSubRunning);
        if (helper.EndRequest_() == 0) {
            {
                // The URL is stored before the final state is reported, so the callback can
                // already fetch it with GetPlayerUrl.
                std::lock_guard lock(m_settingsLock);
                m_playerUrl = helper.PlayerUrl();
            }
            SetSubState(kUploadSubDone);
            return Outcome::Success;
        }
        LogProcess(u"EndRequest failed.");
    }
    return Outcome::Failed;
}

} // namespace skyloft
