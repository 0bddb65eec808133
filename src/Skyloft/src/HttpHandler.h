// A small HTTP client for one uploader's worker thread, one exchange at a
// time, over the asynchronous HTTP layer: every operation that is reported
// pending is waited for on a completion event that the status callback sets.
#pragma once

#include <atomic>
#include <string>

#include "Event.h"
#include "wininet/WinInet.h"

namespace skyloft {

struct HttpRequestInfo {
    std::u16string host;
    std::u16string path;
    std::u16string verb;
    bool secure = false;
    std::u16string userName;
    std::u16string password;
    INTERNET_PORT port = 0; // 0: 443 when secure, else 80
};

// Size of the buffer ReadHttpRespData fills; its last byte always stays 0.
inline constexpr DWORD kResponseBufferSize = 65536;

class HttpHandler {
public:
    HttpHandler() = default;
    HttpHandler(const HttpHandler&) = delete;
    HttpHandler& operator=(const HttpHandler&) = delete;
    ~HttpHandler();

    void SetTimeout(DWORD milliseconds);
    // A PEM file of further authorities that the next session trusts.
    void SetTrustFile(std::u16string path);
    int OpenInternet(const std::u16string& agent);
    int StartHttpRequest(HttpRequestInfo info);
    BOOL AddHttpRequestHeader(const std::u16string& header);
    int SendHttpRequest(DWORD bodyLength);
    int SendHttpRequestData(const void* buffer, DWORD length);
    int EndHttpRequest();
    int GetHttpRespStatusCode();
    // Fills `buffer` (kResponseBufferSize bytes) and returns the byte count.
    int ReadHttpRespData(char* buffer);
    int QueryHttpRespLocationHeader(std::u16string& location);
    int QueryHttpRespHeader(const std::u16string& name, std::u16string& value);
    // Closes the request and then the connection.
    void CloseRequest();

    // From any thread: ends the pending wait at once with status 2.
    void Cancel();
    void ClearCancel();

    static INTERNET_PORT PortFor(const HttpRequestInfo& info);

private:
    enum Phase { kPhaseNone = 0, kPhaseConnect = 1, kPhaseRequest = 2 };
    enum Status { kStatusOk = 0, kStatusError = 1, kStatusCancelled = 2 };
    struct AsyncHelper {
        Event completion{false, false};
        std::atomic<int> status{kStatusOk};
        std::atomic<DWORD> error{0};
        std::atomic<int> phase{kPhaseNone};
        std::atomic<bool> cancelled{false};
    };

    void Prepare(Phase phase);
    // The outcome of a call that may complete later: 0, or -1 with `error` set.
    int Await(BOOL result, DWORD& error);
    int QueryText(DWORD level, const std::u16string& name, std::u16string& value, DWORD& error);
    void CloseHandle(HINTERNET& handle);
    static void StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length);

    HINTERNET m_session = nullptr;
    HINTERNET m_connection = nullptr;
    HINTERNET m_request = nullptr;
    AsyncHelper m_async;
    DWORD m_timeout = 30000;
    std::u16string m_trustFile;
};

} // namespace skyloft
