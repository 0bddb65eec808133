// The uploader: one task at a time (sign in only, or sign in and upload one
// file) on a worker thread, with pause, resume and cancel from any thread and
// every change of state reported to the caller's callback.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Event.h"
#include "HttpHandler.h"
#include "ServiceSettings.h"
#include "Skyloft/Skyloft.h"

namespace skyloft {

class CYouTubeHelper;
struct VideoMetaData;

class UploaderImpl final : public Skyloft {
public:
    UploaderImpl();
    UploaderImpl(const UploaderImpl&) = delete;
    UploaderImpl& operator=(const UploaderImpl&) = delete;
    ~UploaderImpl();

    void SetCallBack(void* user, UploadCallBack callback) override;
    void SetDeveloperKey(const WCHAR* productName, const WCHAR* developerKey) override;
    void SetAppName(const WCHAR* appName) override;
    void SetRetry(INT timeoutMs, INT delayMs, INT maxRetries) override;
    void SetAccount(const WCHAR* userName, const WCHAR* password) override;
    void SetFileName(const WCHAR* filePath) override;
    void SetTitle(const WCHAR* title) override;
    void SetDescription(const WCHAR* description) override;
    void SetKeywords(const WCHAR* keywords) override;
    void SetCategory(const WCHAR* category) override;
    void SetPrivate(INT isPrivate) override;
    const char* GetPlayerUrl() override;
    void StartLogin() override;
    void StartUpload() override;
    void Pause() override;
    void Resume() override;
    void Cancel() override;
    void WaitForTaskEnd() override;

    // Ends the uploader's life. Returns the object back when it can go at once;
    // called on the worker's own thread, it keeps the object until the task
    // has ended and frees it then.
    static std::unique_ptr<UploaderImpl> Destroy(std::unique_ptr<UploaderImpl> self);

private:
    enum class Outcome { Success, Failed, Cancelled };
    struct Settings {
        std::u16string appName;
        std::u16string developerKey;
        std::u16string userName;
        std::u16string password;
        std::u16string filePath;
        std::u16string title;
        std::u16string description;
        std::u16string keywords;
        std::u16string category;
        INT isPrivate = 0;
        INT timeout = 10000;
        INT retryDelay = 5000;
        INT maxRetries = 5;
        ServiceSettings service;
    };

    Settings Snapshot();
    bool OnWorkerThread() const;
    void StartTask(int task);
    void WorkerMain();
    void Process();
    Outcome RunTask(CYouTubeHelper& helper, const Settings& settings);
    Outcome Upload(CYouTubeHelper& helper, std::FILE* file, UINT fileSize, const std::u16string& path);
    // Holds while paused; false when the task was cancelled.
    bool WaitRunning();
    void SetStatus(INT state, INT subState);
    void SetSubState(INT subState);
    void Report(INT state, INT subState, UINT sent, UINT total);

    std::mutex m_settingsLock; // the settings, the callback and the player URL
    Settings m_settings;
    UploadCallBack m_callback = nullptr;
    void* m_user = nullptr;
    std::string m_playerUrl;

    HttpHandler m_http;
    Event m_pause{true, true};
    std::atomic<bool> m_cancel{false};
    int m_task = 1;
    INT m_state = 0;
    INT m_subState = 0;

    std::mutex m_workerLock; // starting and joining, from the caller's threads only
    std::thread m_worker;
    std::atomic<std::thread::id> m_workerId{};
    Event m_workerStored{true, false};
    Event m_taskEnded{true, true};
    std::unique_ptr<UploaderImpl> m_selfOwner; // set when freed from the worker's own thread
};

} // namespace skyloft
