/*
 * Runs one HTTP exchange as a libcurl transfer on its own thread and turns its progress into
 * WinINet-style answers. Send prepares curl and starts the thread; Run then drives the transfer,
 * and curl's callbacks, called from there, move bytes and headers into fields shared under m_lock.
 * A caller's operation is recorded as the single pending one, and Settle decides from those fields
 * whether it is finished, either at once in StartOp or later in Run, which reports it through the
 * status callback. The order is headers, Send, Writes up to the announced length, End, then Query
 * and Reads. Status callbacks are made without the lock, so they may call back in.
 */
#include "Request.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "base/WString.h"

namespace wininet {
namespace {

// Answer bytes held for the caller before the transfer waits for reads.
constexpr size_t kBodyHoldLimit = 256 * 1024;
// Longest sleep of the transfer loop when neither a socket nor Wake ends it sooner; it bounds how
// late a stall or a closing request is noticed.
constexpr long kPollMilliseconds = 100;

// Compares without regard to case, as HTTP header names require. The size test comes first because
// std::equal is given no end for `b`.
bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string TrimSpaces(std::string_view s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// Several codes arise from this class's own callbacks: OnSslContext returns
// CURLE_SSL_CACERT_BADFILE, a 0 from OnBody becomes CURLE_WRITE_ERROR, and the abort from OnUpload
// becomes CURLE_ABORTED_BY_CALLBACK. Codes without a case end as an internal error, so a failure
// never maps to 0, which Settle reads as a clean end.
DWORD ErrorOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK: return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR: return ERROR_INTERNET_OPERATION_CANCELLED;
    default: return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// A failure result of a call that the caller reads through GetLastError.
BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

} // namespace

// Takes copies of the session's time-outs and trust files, so later changes to the session do not
// reach a request that already exists.
Request::Request(std::shared_ptr<Connection> connection, std::string verb, std::string object, DWORD flags,
                 DWORD_PTR context)
    : Handle(HandleKind::Request, context), m_connection(std::move(connection)), m_verb(std::move(verb)),
      m_object(std::move(object)), m_flags(flags)
{
    const std::shared_ptr<Session>& session = m_connection->GetSession();
    m_timeouts = session->CurrentTimeouts();
    m_trustFiles = session->TrustFiles();
}

Request::~Request()
{
    // Only the transfer thread itself can hold the last reference while it runs.
    if (m_thread.joinable()) m_thread.detach();
    // The easy handle has to leave the multi handle before either is cleaned up. The header list
    // goes last because curl keeps only a pointer to it.
    if (m_multi && m_curl) curl_multi_remove_handle(static_cast<CURLM*>(m_multi), static_cast<CURL*>(m_curl));
    if (m_curl) curl_easy_cleanup(static_cast<CURL*>(m_curl));
    if (m_multi) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    if (m_headerList) curl_slist_free_all(static_cast<curl_slist*>(m_headerList));
}

// Parses the whole text before touching m_headers, so one bad line leaves the request's headers as
// they were. Fails once Send has started, since the list has then been handed to curl.
BOOL Request::AddHeaders(std::u16string_view text, DWORD modifiers)
{
    std::string ansi = base::Utf16ToAnsi(text);
    std::vector<std::pair<std::string, std::string>> lines;
    size_t pos = 0;
    while (pos < ansi.size()) {
        size_t end = ansi.find("\r\n", pos);
        std::string line = ansi.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? ansi.size() : end + 2;
        if (line.empty()) continue;
        size_t colon = line.find(':');
        // A stray CR or LF would let a value start a header or a body of its own.
        if (colon == 0 || colon == std::string::npos || line.find_first_of("\r\n") != std::string::npos)
            return Fail(ERROR_INVALID_PARAMETER);
        // The name is kept apart for comparison, while the full line is kept because that is the
        // form curl's header list takes.
        lines.emplace_back(TrimSpaces(line.substr(0, colon)), line);
    }
    if (lines.empty()) return Fail(ERROR_INVALID_PARAMETER);

    std::lock_guard lock(m_lock);
    if (m_started) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    for (auto& line : lines) {
        auto same = [&](const auto& h) { return SameName(h.first, line.first); };
        // Replacement works line by line, so it also covers lines of the same call: "A: 1\r\nA: 2"
        // with REPLACE leaves only "A: 2". Without the flag both stay.
        if (modifiers & HTTP_ADDREQ_FLAG_REPLACE) std::erase_if(m_headers, same);
        m_headers.push_back(std::move(line));
    }
    return TRUE;
}

std::string Request::Url() const
{
    std::string host = m_connection->Host();
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    const char* scheme = (m_flags & INTERNET_FLAG_SECURE) ? "https://" : "http://";
    std::string object = m_object.empty() || m_object[0] != '/' ? "/" + m_object : m_object;
    return scheme + host + ":" + std::to_string(m_connection->Port()) + object;
}

// Runs on the caller's thread before the transfer thread exists. Send must have stored m_bodyTotal
// first, as it decides whether an upload is set up. On failure the handles made so far stay in the
// fields for the destructor to release.
bool Request::Configure()
{
    CURL* curl = curl_easy_init();
    CURLM* multi = curl_multi_init();
    m_curl = curl;
    m_multi = multi;
    if (!curl || !multi) return false;

    curl_slist* list = nullptr;
    for (const auto& h : m_headers) list = curl_slist_append(list, h.second.c_str());
    // The body follows the headers at once; no header of curl's own that the caller did not ask for.
    list = curl_slist_append(list, "Expect:");
    list = curl_slist_append(list, "Accept:");
    m_headerList = list;

    // curl copies string options, so the temporary from Url() may die after this call. The header
    // list is not copied and has to outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_URL, Url().c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals, which act on the whole process and do not suit a transfer on
    // a secondary thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, m_connection->GetSession()->Agent().c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_timeouts.connect));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    // Sets the verb text itself; CURLOPT_UPLOAD below would otherwise make the request a PUT.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, m_verb.c_str());
    const bool bodiless = SameName(m_verb, "GET") || SameName(m_verb, "HEAD");
    if (SameName(m_verb, "HEAD")) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    // Verbs other than GET and HEAD take the upload path even with an empty body, so a POST of
    // length 0 still announces its length. GET takes it only when a body was announced.
    if (!bodiless || m_bodyTotal > 0) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(m_bodyTotal));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Request::OnUpload);
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Request::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Request::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &Request::OnConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
    // curl calls the progress function only when NOPROGRESS is off, and the stall clock depends on
    // it.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Request::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    if (!m_trustFiles.empty()) {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &Request::OnSslContext);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this);
    }
    return curl_multi_add_handle(multi, curl) == CURLM_OK;
}

// A request can be sent once; m_started also freezes the header list. The thread starts before the
// operation is recorded, which is harmless to the result because StartOp looks at the current
// state and finds a connection that is already up.
BOOL Request::Send(DWORD bodyLength)
{
    {
        std::lock_guard lock(m_lock);
        if (m_started || m_closing) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        m_started = true;
        m_bodyTotal = bodyLength;
        m_lastActivity = Clock::now();
    }
    if (!Configure()) return Fail(ERROR_INTERNET_INTERNAL_ERROR);
    // The thread owns a reference, so the request lives until Run returns even if the handle table
    // and the caller have let go of it. This needs the request to be held by a shared_ptr.
    m_thread = std::thread([self = shared_from_this()] { self->Run(); });
    return StartOp(Op::Send);
}

// Copies the data into m_upload for OnUpload to drain, so the caller's buffer is free on return.
// `written` is set to the full length even when the call ends as pending.
BOOL Request::Write(const void* data, DWORD length, DWORD* written)
{
    if (written) *written = 0;
    if (!data || length == 0) return Fail(ERROR_INVALID_PARAMETER);
    {
        std::lock_guard lock(m_lock);
        if (!m_started || m_pending != Op::None) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        // m_bodyWritten never exceeds m_bodyTotal, so the subtraction cannot wrap. With 10 bytes
        // announced and 6 written, 4 more are accepted and 5 are refused.
        if (length > m_bodyTotal - m_bodyWritten) return Fail(ERROR_INVALID_PARAMETER);
        m_upload.append(static_cast<const char*>(data), length);
        m_bodyWritten += length;
    }
    if (written) *written = length;
    Wake();
    return StartOp(Op::Write);
}

// Requires the announced body to be handed over in full; it sends nothing itself and only waits
// for the answer's headers.
BOOL Request::End()
{
    {
        std::lock_guard lock(m_lock);
        if (!m_started || m_pending != Op::None || m_bodyWritten != m_bodyTotal)
            return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    return StartOp(Op::End);
}

// Leaves the target in the fields for Settle to fill, here or on the transfer thread. Both
// pointers must stay valid until the read completes or the request is closed.
BOOL Request::Read(void* buffer, DWORD length, DWORD* read)
{
    if (!buffer || !read) return Fail(ERROR_INVALID_PARAMETER);
    *read = 0;
    {
        std::lock_guard lock(m_lock);
        if (!m_started || m_pending != Op::None) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        m_readBuffer = static_cast<char*>(buffer);
        m_readLength = length;
        m_readOut = read;
    }
    Wake();
    return StartOp(Op::Read);
}

// Records the operation and tries to settle it under one lock. Settle clears m_pending, so an
// operation ends either by this return value or by a report from Run, not by both. The report may
// arrive before the caller has seen ERROR_IO_PENDING, because the transfer thread can go on as
// soon as the lock is released.
BOOL Request::StartOp(Op op)
{
    std::lock_guard lock(m_lock);
    if (m_closing) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    m_pending = op;
    Outcome now = Settle();
    if (!now.settled) return Fail(ERROR_IO_PENDING);
    return now.ok ? TRUE : Fail(now.error);
}

// Must be called with m_lock held. Finishes the pending operation if the state allows it, and
// otherwise returns an outcome with `settled` false. Success conditions are tested before m_done,
// so what arrived before a failure still counts.
Request::Outcome Request::Settle()
{
    Outcome o;
    auto settle = [&](bool ok, DWORD error) {
        // A failing operation needs an error even if the transfer itself ended with 0, for example
        // when the server answered in full without taking the whole body; a Write left over then
        // reports an aborted connection.
        o = {true, ok, ok ? 0 : (error ? error : ERROR_INTERNET_CONNECTION_ABORTED)};
        m_pending = Op::None;
    };
    switch (m_pending) {
    case Op::None: break;
    case Op::Send:
        if (m_connected)
            settle(true, 0);
        else if (m_done)
            settle(false, m_doneError ? m_doneError : ERROR_INTERNET_CANNOT_CONNECT);
        break;
    case Op::Write:
        if (m_upload.empty())
            settle(true, 0);
        else if (m_done)
            settle(false, m_doneError);
        break;
    case Op::End:
        if (m_headersDone)
            settle(true, 0);
        else if (m_done)
            settle(false, m_doneError ? m_doneError : ERROR_HTTP_INVALID_SERVER_RESPONSE);
        break;
    case Op::Read:
        // Held bytes are delivered before the end or an error is shown. With 10 bytes held and
        // reads of 4, the caller gets 4, 4 and 2, and then 0 bytes with TRUE, or the transfer's
        // error.
        if (!m_body.empty()) {
            DWORD n = static_cast<DWORD>(std::min<size_t>(m_readLength, m_body.size()));
            std::memcpy(m_readBuffer, m_body.data(), n);
            m_body.erase(0, n);
            *m_readOut = n;
            settle(true, 0);
        } else if (m_done) {
            *m_readOut = 0;
            settle(m_doneError == 0, m_doneError);
        }
        if (o.settled) m_readBuffer = nullptr, m_readOut = nullptr;
        break;
    }
    return o;
}

// Cuts short the poll in Run. curl_multi_wakeup is the multi call that curl allows from another
// thread while the loop is polling; before Send there is no multi handle and nothing to wake.
void Request::Wake()
{
    if (m_multi) curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

// Clears the pause flags whose cause is gone and tells Run whether curl must be told. Only one
// direction may resume, so Run rebuilds the mask from both flags.
bool Request::ResumePaused()
{
    std::lock_guard lock(m_lock);
    bool resume = false;
    if (m_sendPaused && !m_upload.empty()) {
        m_sendPaused = false;
        resume = true;
    }
    if (m_receivePaused && m_body.size() < kBodyHoldLimit) {
        m_receivePaused = false;
        resume = true;
    }
    return resume;
}

bool Request::Stalled(Clock::time_point now)
{
    std::lock_guard lock(m_lock);
    // Time spent waiting for the caller (bytes to send, room for the answer) is no stall.
    const bool waitingForCaller = (m_sendPaused && m_upload.empty()) || m_receivePaused;
    // Until the connection stands, curl's own connect time-out is in charge. Moving m_lastActivity
    // forward gives the full limit again once the wait is over.
    if (!m_connected || waitingForCaller) {
        m_lastActivity = now;
        return false;
    }
    // The send limit applies while announced body bytes are still to be handed to curl, the
    // receive limit after that.
    DWORD limit = m_bodySent < m_bodyTotal ? m_timeouts.send : m_timeouts.receive;
    return now - m_lastActivity > std::chrono::milliseconds(limit);
}

void Request::Finish(DWORD error)
{
    std::lock_guard lock(m_lock);
    m_done = true;
    m_doneError = error;
}

// Called without m_lock, since the status callback may start the next operation, which takes it.
// The byte count goes out before the completion.
void Request::Report(const Outcome& outcome, DWORD received)
{
    if (received) Notify(INTERNET_STATUS_RESPONSE_RECEIVED, &received, sizeof received);
    if (outcome.settled) {
        INTERNET_ASYNC_RESULT result{outcome.ok ? static_cast<DWORD_PTR>(TRUE) : 0, outcome.error};
        Notify(INTERNET_STATUS_REQUEST_COMPLETE, &result, sizeof result);
    }
}

// The transfer thread's loop: resume, perform, collect the result, check for a stall, settle,
// report, sleep. curl_multi_perform calls the callbacks below, which take m_lock, so the lock must
// not be held across it.
void Request::Run()
{
    CURL* curl = static_cast<CURL*>(m_curl);
    CURLM* multi = static_cast<CURLM*>(m_multi);
    bool finished = false;
    while (!finished) {
        {
            std::lock_guard lock(m_lock);
            // Leaves without a report, because Close has already dropped the pending operation.
            if (m_closing) return;
        }
        // Unpausing may call the callbacks at once, so it runs without the lock.
        if (ResumePaused()) {
            std::unique_lock lock(m_lock);
            int bits = (m_sendPaused ? CURLPAUSE_SEND : 0) | (m_receivePaused ? CURLPAUSE_RECV : 0);
            lock.unlock();
            curl_easy_pause(curl, bits);
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                Finish(ErrorOf(msg->data.result));
                finished = true;
            }
        }
        if (!finished && Stalled(Clock::now())) {
            // The transfer is still attached to the multi handle here; the destructor detaches it.
            Finish(ERROR_INTERNET_TIMEOUT);
            finished = true;
        }
        Outcome outcome;
        DWORD received;
        {
            std::lock_guard lock(m_lock);
            // Settling after Finish lets a pending operation see the final state in this last
            // turn. Operations begun after the loop has ended are settled by StartOp alone.
            outcome = Settle();
            received = std::exchange(m_received, 0);
        }
        Report(outcome, received);
        if (!finished) curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
}

// Drops the pending operation without a report and clears the read target under the lock, so the
// caller's buffer is not written to afterwards. When called from a status callback it is on the
// transfer thread, where a join would wait for itself; the thread is detached instead and ends at
// its next look at m_closing.
void Request::Close()
{
    {
        std::lock_guard lock(m_lock);
        m_closing = true;
        m_pending = Op::None;
        m_readBuffer = nullptr;
        m_readOut = nullptr;
    }
    Wake();
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

// Send and receive limits are read on each stall check and so act on a running transfer. The
// connect limit is read once, in Configure, and has to be set before Send.
bool Request::SetOption(DWORD option, DWORD value)
{
    std::lock_guard lock(m_lock);
    return m_timeouts.Set(option, value);
}

BOOL Request::Query(DWORD infoLevel, void* buffer, DWORD* bufferLength)
{
    if (!bufferLength) return Fail(ERROR_INVALID_PARAMETER);
    std::string value;
    {
        std::lock_guard lock(m_lock);
        if (!m_headersDone) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        // The low 16 bits name the item and the bits above are flags: 0x20000013 is item 19, the
        // status code, with the number flag.
        const DWORD level = infoLevel & 0xFFFF;
        std::string name;
        if (level == HTTP_QUERY_STATUS_CODE) {
            if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
                if (!buffer || *bufferLength < sizeof(DWORD)) {
                    *bufferLength = sizeof(DWORD);
                    return Fail(ERROR_INSUFFICIENT_BUFFER);
                }
                std::memcpy(buffer, &m_status, sizeof(DWORD));
                *bufferLength = sizeof(DWORD);
                return TRUE;
            }
            value = std::to_string(m_status);
        } else {
            if (level == HTTP_QUERY_LOCATION)
                name = "Location";
            else if (level == HTTP_QUERY_CUSTOM && buffer)
                name = base::Utf16ToAnsi(base::View(static_cast<const WCHAR*>(buffer)));
            else
                return Fail(ERROR_INVALID_PARAMETER);
            auto it = std::find_if(m_responseHeaders.begin(), m_responseHeaders.end(),
                                   [&](const auto& h) { return SameName(h.first, name); });
            if (it == m_responseHeaders.end()) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
            value = it->second;
        }
    }
    std::u16string wide = base::AnsiToUtf16(value);
    // The needed size counts the terminator, the length returned on success does not: "200" needs
    // 8 bytes and reports 6.
    const DWORD needed = static_cast<DWORD>((wide.size() + 1) * sizeof(WCHAR));
    if (!buffer || *bufferLength < needed) {
        *bufferLength = needed;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, wide.c_str(), needed);
    *bufferLength = needed - sizeof(WCHAR);
    return TRUE;
}

size_t Request::OnUpload(char* buffer, size_t size, size_t count, void* p)
{
    auto* self = static_cast<Request*>(p);
    std::lock_guard lock(self->m_lock);
    if (self->m_closing) return CURL_READFUNC_ABORT;
    if (self->m_upload.empty()) {
        // Returning 0 tells curl that the body is over, so it is right only when all announced
        // bytes are sent. With 6 of 10 sent and nothing queued, the transfer pauses until Write
        // brings more.
        if (self->m_bodySent >= self->m_bodyTotal) return 0;
        self->m_sendPaused = true;
        return CURL_READFUNC_PAUSE;
    }
    size_t n = std::min(size * count, self->m_upload.size());
    std::memcpy(buffer, self->m_upload.data(), n);
    self->m_upload.erase(0, n);
    self->m_bodySent += static_cast<DWORD>(n);
    self->m_lastActivity = Clock::now();
    return n;
}

size_t Request::OnBody(char* buffer, size_t size, size_t count, void* p)
{
    auto* self = static_cast<Request*>(p);
    std::lock_guard lock(self->m_lock);
    if (self->m_closing) return 0;
    // Tested before appending, so the store can pass the limit by one chunk. A paused chunk has
    // not been consumed; curl delivers it again after the resume.
    if (self->m_body.size() >= kBodyHoldLimit) {
        self->m_receivePaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    size_t n = size * count;
    self->m_body.append(buffer, n);
    self->m_received += static_cast<DWORD>(n);
    self->m_lastActivity = Clock::now();
    return n;
}

size_t Request::OnHeader(char* buffer, size_t size, size_t count, void* p)
{
    auto* self = static_cast<Request*>(p);
    const size_t n = size * count;
    std::string_view line(buffer, n);
    std::lock_guard lock(self->m_lock);
    self->m_lastActivity = Clock::now();
    if (line.starts_with("HTTP/")) {
        // A new status line: an interim answer (100 Continue) is replaced by the final one.
        size_t space = line.find(' ');
        // Takes the three characters after the first space: "HTTP/1.1 200 OK" gives 200. A line
        // without a space gives 0.
        self->m_status = space == std::string_view::npos
                             ? 0
                             : static_cast<DWORD>(std::atoi(std::string(line.substr(space + 1, 3)).c_str()));
        self->m_responseHeaders.clear();
    } else if (TrimSpaces(line).empty()) {
        // The blank line ends a header block, but only a final status completes it; after "100
        // Continue" the wait goes on.
        if (self->m_status >= 200) self->m_headersDone = true;
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
        self->m_responseHeaders.emplace_back(TrimSpaces(line.substr(0, colon)), TrimSpaces(line.substr(colon + 1)));
    }
    return n;
}

// curl calls this once the connection is up and before it sends the request. The flag set here
// lets Run complete the pending Send after curl_multi_perform returns.
int Request::OnConnected(void* p, char*, char*, int, int)
{
    auto* self = static_cast<Request*>(p);
    {
        std::lock_guard lock(self->m_lock);
        self->m_connected = true;
        self->m_lastActivity = Clock::now();
    }
    // Outside the locked block, because the status callback may call into this request.
    self->Notify(INTERNET_STATUS_CONNECTED_TO_SERVER, nullptr, 0);
    return CURL_PREREQFUNC_OK;
}

// curl_easy_setopt takes its argument variadically, so the signature of OnProgress has to match
// curl's callback type exactly.
static_assert(std::is_same_v<curl_off_t, std::int64_t>, "progress counts are passed as curl_off_t");

int Request::OnProgress(void* p, std::int64_t, std::int64_t downloaded, std::int64_t, std::int64_t uploaded)
{
    // Bytes still leaving curl's own buffers count as activity, not only those taken from the caller.
    auto* self = static_cast<Request*>(p);
    std::lock_guard lock(self->m_lock);
    if (downloaded != self->m_wireReceived || uploaded != self->m_wireSent) {
        self->m_wireReceived = downloaded;
        self->m_wireSent = uploaded;
        self->m_lastActivity = Clock::now();
    }
    return 0;
}

// Adds the files to the store curl has set up for this connection, so they extend the trusted
// certificates instead of replacing them. One file that cannot be loaded fails the connection,
// which the caller sees as ERROR_INTERNET_INVALID_CA.
int Request::OnSslContext(void*, void* sslContext, void* p)
{
    auto* self = static_cast<Request*>(p);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    for (const std::string& file : self->m_trustFiles)
        if (!X509_STORE_load_file(store, file.c_str())) return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

} // namespace wininet
