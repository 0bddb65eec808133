// Skyloft: uploads a video file to the video service (sign-in, then a
// resumable upload with title, description, keywords, category and privacy)
// on a worker thread, with pause, resume, cancel and progress reports.
//
// Service settings are read from "Skyloft.ini" beside the library when an
// uploader is made, section [Service]:
//   SignInHost    host[:port] of the account sign-in endpoint (www.google.com)
//   UploadHost    host[:port] of the upload endpoint (uploads.gdata.youtube.com)
//   DeveloperKey  the product's key for the service's API (none built in)
//   TrustFile     a PEM file of further certificate authorities to trust,
//                 beside the system's own (a path relative to the library's folder
//                 or absolute)
// Every exchange runs over TLS with the server's certificate and name checked.
//
// Trace output: when "SkyloftTrace.so" lies beside the library, its export
// `SkyloftTrace` receives every trace line (level 0) and log line (level 255).
#pragma once

#include "base/HResult.h"
#include "base/Types.h"

// What the callback receives: a change of state or sub-state comes with 0
// byte counts; data progress comes as state 5, sub-state 2 with the counts.
struct UploadStatusInfo {
    INT state;
    INT subState;
    UINT bytesSent;
    UINT bytesTotal;
};

// States of a task.
inline constexpr INT kUploadStateCheckFile = 1;
inline constexpr INT kUploadStateOpenInternet = 2;
inline constexpr INT kUploadStateSignIn = 3;
inline constexpr INT kUploadStateStartRequest = 4;
inline constexpr INT kUploadStateSendData = 5;
inline constexpr INT kUploadStateFinish = 6;
inline constexpr INT kUploadStateRetryWait = 7;
// Sub-states.
inline constexpr INT kUploadSubWaiting = 0;
inline constexpr INT kUploadSubDone = 1;
inline constexpr INT kUploadSubRunning = 2;
inline constexpr INT kUploadSubFailed = 3;
inline constexpr INT kUploadSubCancelled = 4;

// Called on the uploader's worker thread.
using UploadCallBack = void (*)(void* user, const UploadStatusInfo* info);
// Receives every log line of the library, from any of its threads.
using UploaderLogFunction = void (*)(const WCHAR* text);
// The trace library's entry point: (1, level, ANSI text, 0, 0).
using SkyloftTraceFunction = void (*)(INT category, INT level, const char* text, INT_PTR reserved1, INT_PTR reserved2);

// One uploader. Made by YTCreateUploader, freed by YTDestroyUploader. The
// setters may be called at any time; a running task reads the values when it
// reaches them.
class Skyloft {
public:
    virtual void SetCallBack(void* user, UploadCallBack callback) = 0;
    virtual void SetDeveloperKey(const WCHAR* productName, const WCHAR* developerKey) = 0;
    virtual void SetAppName(const WCHAR* appName) = 0;
    virtual void SetRetry(INT timeoutMs, INT delayMs, INT maxRetries) = 0;
    virtual void SetAccount(const WCHAR* userName, const WCHAR* password) = 0;
    virtual void SetFileName(const WCHAR* filePath) = 0;
    virtual void SetTitle(const WCHAR* title) = 0;
    virtual void SetDescription(const WCHAR* description) = 0;
    virtual void SetKeywords(const WCHAR* keywords) = 0;
    virtual void SetCategory(const WCHAR* category) = 0;
    virtual void SetPrivate(INT isPrivate) = 0;
    // The new video's player address after a successful upload; valid until
    // the next task or the uploader's end.
    virtual const char* GetPlayerUrl() = 0;
    // Start a task (sign in only, or sign in and upload) once the previous one
    // has ended.
    virtual void StartLogin() = 0;
    virtual void StartUpload() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Cancel() = 0;
    // Waits for the running task to end. Called from the callback (the
    // worker's own thread) it returns at once.
    virtual void WaitForTaskEnd() = 0;

protected:
    ~Skyloft() = default;
};

extern "C" {
DW_EXPORT HRESULT YTSetLogFunction(UploaderLogFunction logFunction);
DW_EXPORT HRESULT YTCreateUploader(Skyloft** uploader);
// Lets a running task end (cancelling it if it has not ended within ten
// seconds) and frees the uploader. Called from the callback, the uploader
// is cancelled and freed when its task has ended.
DW_EXPORT HRESULT YTDestroyUploader(Skyloft* uploader);
}
