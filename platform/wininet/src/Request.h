// One HTTP exchange run by libcurl on a transfer thread of its own. The
// caller's calls and the transfer meet under one lock: the caller queues body
// bytes and takes answer bytes, the thread moves them and settles the one
// operation that is pending, reporting it through the status callback.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Handles.h"

namespace wininet {

class Request : public Handle, public std::enable_shared_from_this<Request> {
public:
    Request(std::shared_ptr<Connection> connection, std::string verb, std::string object, DWORD flags,
            DWORD_PTR context);
    ~Request() override;

    BOOL AddHeaders(std::u16string_view text, DWORD modifiers);
    BOOL Send(DWORD bodyLength);
    BOOL Write(const void* data, DWORD length, DWORD* written);
    BOOL End();
    BOOL Query(DWORD infoLevel, void* buffer, DWORD* bufferLength);
    BOOL Read(void* buffer, DWORD length, DWORD* read);
    bool SetOption(DWORD option, DWORD value) override;
    void Close() override;

private:
    enum class Op { None, Send, Write, End, Read };
    struct Outcome {
        bool settled = false;
        bool ok = false;
        DWORD error = 0;
    };
    using Clock = std::chrono::steady_clock;

    std::string Url() const;
    bool Configure();
    BOOL StartOp(Op op); // settles at once or leaves the operation pending
    Outcome Settle();    // under m_lock
    void Wake();
    void Run();
    bool ResumePaused(); // true when the transfer was paused and may go on
    bool Stalled(Clock::time_point now);
    void Finish(DWORD error);
    void Report(const Outcome& outcome, DWORD received);

    static size_t OnUpload(char* buffer, size_t size, size_t count, void* self);
    static size_t OnBody(char* buffer, size_t size, size_t count, void* self);
    static size_t OnHeader(char* buffer, size_t size, size_t count, void* self);
    static int OnConnected(void* self, char*, char*, int, int);
    static int OnProgress(void* self, std::int64_t, std::int64_t downloaded, std::int64_t, std::int64_t uploaded);
    static int OnSslContext(void* curl, void* sslContext, void* self);

    const std::shared_ptr<Connection> m_connection;
    const std::string m_verb;
    const std::string m_object;
    const DWORD m_flags;
    std::vector<std::pair<std::string, std::string>> m_headers; // name, whole line
    std::vector<std::string> m_trustFiles;

    void* m_curl = nullptr;  // CURL*
    void* m_multi = nullptr; // CURLM*
    void* m_headerList = nullptr;
    std::thread m_thread;

    std::mutex m_lock; // everything below
    Timeouts m_timeouts;
    bool m_started = false;
    bool m_closing = false;
    Op m_pending = Op::None;
    DWORD m_bodyTotal = 0;
    DWORD m_bodyWritten = 0; // handed in by the caller
    DWORD m_bodySent = 0;    // taken by the transfer
    std::string m_upload;    // queued, not yet taken
    bool m_sendPaused = false;
    bool m_receivePaused = false;
    bool m_connected = false;
    bool m_headersDone = false;
    bool m_done = false;
    DWORD m_doneError = 0;
    DWORD m_status = 0;
    std::vector<std::pair<std::string, std::string>> m_responseHeaders;
    std::string m_body;   // answer bytes not yet read
    DWORD m_received = 0; // since the last report
    char* m_readBuffer = nullptr;
    DWORD m_readLength = 0;
    DWORD* m_readOut = nullptr;
    Clock::time_point m_lastActivity; // the last time bytes moved on the wire
    std::int64_t m_wireSent = 0;
    std::int64_t m_wireReceived = 0;
};

} // namespace wininet
