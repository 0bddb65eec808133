/*
 * Runs one HTTP exchange through three nested WinInet handles: a session, a connection and a
 * request. OpenInternet comes first, then StartHttpRequest, optional headers, SendHttpRequest, the
 * body through SendHttpRequestData, EndHttpRequest, and last the queries and reads of the
 * response. Calls that may finish later go through Prepare, which resets the shared m_async, and
 * Await, which blocks until StatusCallback or Cancel signals it. Most methods return -1 on failure
 * and check their handle first, so a call made out of order fails instead of using a null handle.
 */
#include "HttpHandler.h"

#include <cstring>
#include <vector>

#include "UploaderLog.h"
#include "base/Format.h"

namespace skyloft {
namespace {

// Each request goes to the server instead of the cache, its response is not cached, and WinInet
// neither handles cookies nor answers authentication challenges by itself.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES |
                                INTERNET_FLAG_NO_AUTH;

// The default argument is evaluated at the call, so the trace carries the caller's source
// position, not this helper's.
void TraceNotification(const char16_t* format, DWORD value,
                       std::source_location where = std::source_location::current())
{
    Trace("HttpHandler::StatusCallback", base::WFormat(format, value), where);
}

} // namespace

HttpHandler::~HttpHandler()
{
    // Handles go from the inside out: request, connection, then the session they were created
    // from.
    CloseRequest();
    CloseHandle(m_session);
}

void HttpHandler::SetTimeout(DWORD milliseconds)
{
    if (Check(milliseconds > 0, "dwTimeout > 0")) m_timeout = milliseconds;
}

void HttpHandler::SetTrustFile(std::u16string path)
{
    m_trustFile = std::move(path);
}

INTERNET_PORT HttpHandler::PortFor(const HttpRequestInfo& info)
{
    // An explicit port wins over the scheme: port 8443 stays 8443 whether or not `secure` is set.
    if (info.port != 0) return info.port;
    return info.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
}

void HttpHandler::Prepare(Phase phase)
{
    // Must run before the WinInet call it belongs to, because the callback can fire before that
    // call returns; resetting afterwards could erase a completion and leave Await blocked. The
    // cancelled flag is deliberately left alone, so a cancel that came earlier still counts.
    m_async.phase = phase;
    m_async.status = kStatusOk;
    m_async.error = 0;
    m_async.completion.Reset();
}

int HttpHandler::Await(BOOL result, DWORD& error)
{
    // Takes the direct result of a WinInet call, so that the last error is read before another
    // call can change it. A true result means it finished at once, ERROR_IO_PENDING means the
    // callback will report the end, and any other error is final.
    error = 0;
    if (result) return 0;
    error = wininet::GetLastError();
    if (error != ERROR_IO_PENDING) return -1;
    // Cancel raises the flag before it signals, so a cancel is never missed here.
    if (!m_async.cancelled) m_async.completion.Wait();
    // The flag is asked before the status, because a completion arriving around the cancel may
    // have overwritten the status.
    const int status = m_async.cancelled ? int(kStatusCancelled) : m_async.status.load();
    if (status == kStatusOk) {
        error = 0;
        return 0;
    }
    LogError("HttpHandler::Await", base::WFormat(u"Failed status [%d].", status));
    error = status == kStatusCancelled ? ERROR_INTERNET_OPERATION_CANCELLED : m_async.error.load();
    // An abandoned operation may still refer to the caller's buffers: end it now.
    if (status == kStatusCancelled) CloseRequest();
    return -1;
}

int HttpHandler::OpenInternet(const std::u16string& agent)
{
    // An open request blocks a new session, so CloseRequest has to come first; a leftover
    // connection or session is closed here.
    if (!Check(m_request == nullptr, "m_hiRequest == NULL")) return -1;
    CloseRequest();
    CloseHandle(m_session);
    m_session = InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);
    if (!m_session) {
        LogError("HttpHandler::OpenInternet", base::WFormat(u"InternetOpen() Failed.[%d]", wininet::GetLastError()));
        return -1;
    }
    // Set on the session before any connection exists, because handles created from it inherit the
    // callback.
    InternetSetStatusCallbackW(m_session, &HttpHandler::StatusCallback);
    if (!m_trustFile.empty() && !InternetAddTrustFileW(m_session, m_trustFile.c_str())) {
        LogError("HttpHandler::OpenInternet", base::WFormat(u"Trust file not usable.[%d]", wininet::GetLastError()));
        // A trust file that cannot be loaded fails the whole call and leaves no session behind, so
        // no request runs without the authorities the caller asked for.
        CloseHandle(m_session);
        return -1;
    }
    return 0;
}

int HttpHandler::StartHttpRequest(HttpRequestInfo info)
{
    // Whatever an earlier exchange left open is closed first, so at most one connection and one
    // request exist. On failure the method again closes what it had opened.
    CloseRequest();
    if (!Check(m_session != nullptr, "m_hiInternet != NULL")) return -1;
    info.port = PortFor(info);
    // Every notification gets this pointer back as its context, so m_async must keep its address
    // while handles are open; the deleted copy operations help to ensure that.
    const DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&m_async);

    Trace("HttpHandler::StartHttpRequest", u"InternetConnect() To " + info.host);
    // The phase tells StatusCallback how to read the notifications that follow. The two
    // handle-creating calls are judged by the returned handle and not awaited.
    Prepare(kPhaseConnect);
    m_connection = InternetConnectW(
        m_session, info.host.c_str(), info.port, info.userName.empty() ? nullptr : info.userName.c_str(),
        info.password.empty() ? nullptr : info.password.c_str(), INTERNET_SERVICE_HTTP, 0, context);
    if (!m_connection) {
        LogError("HttpHandler::StartHttpRequest",
                 base::WFormat(u"InternetConnect to %ls failed: [%d]", info.host.c_str(), wininet::GetLastError()));
        CloseRequest();
        return -1;
    }

    Trace("HttpHandler::StartHttpRequest", u"HttpOpenRequest() To " + info.path);
    Prepare(kPhaseRequest);
    const DWORD flags = kRequestFlags | (info.secure ? INTERNET_FLAG_SECURE : 0);
    m_request = HttpOpenRequestW(m_connection, info.verb.c_str(), info.path.c_str(), nullptr, nullptr, nullptr, flags,
                                 context);
    if (!m_request) {
        LogError("HttpHandler::StartHttpRequest",
                 base::WFormat(u"HttpOpenRequest to %ls failed: [%d]", info.path.c_str(), wininet::GetLastError()));
        CloseRequest();
        return -1;
    }
    // The option call takes a pointer to a mutable value, hence the local copy. The timeouts
    // belong to this request handle, so a later SetTimeout affects only requests started after it.
    DWORD timeout = m_timeout;
    InternetSetOptionW(m_request, INTERNET_OPTION_CONTROL_SEND_TIMEOUT, &timeout, sizeof timeout);
    InternetSetOptionW(m_request, INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
    return 0;
}

BOOL HttpHandler::AddHttpRequestHeader(const std::u16string& header)
{
    if (!Check(m_request != nullptr, "m_hiRequest != NULL")) return FALSE;
    // A length of -1 makes WinInet measure the null-terminated text. The two flags together
    // replace a header of the same name or add it when there is none. The result is a BOOL, unlike
    // the 0 or -1 of most methods here.
    return HttpAddRequestHeadersW(m_request, header.c_str(), static_cast<DWORD>(-1),
                                  HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
}

int HttpHandler::SendHttpRequest(DWORD bodyLength)
{
    if (!Check(m_request != nullptr, "m_hiRequest != NULL")) return -1;
    INTERNET_BUFFERSW buffers{};
    buffers.dwStructSize = sizeof buffers;
    // The total body size is announced here while the bytes follow through SendHttpRequestData;
    // with a length of 0 no buffer structure is passed at all.
    buffers.dwBufferTotal = bodyLength;
    Prepare(kPhaseRequest);
    DWORD error = 0;
    if (Await(HttpSendRequestExW(m_request, bodyLength ? &buffers : nullptr, nullptr, 0,
                                 reinterpret_cast<DWORD_PTR>(&m_async)),
              error) != 0) {
        LogError("HttpHandler::SendHttpRequest", base::WFormat(u"SendHttpRequest failed: [%d]", error));
        return -1;
    }
    return 0;
}

int HttpHandler::SendHttpRequestData(const void* buffer, DWORD length)
{
    if (!Check(m_request != nullptr, "m_hiRequest != NULL") || !Check(length > 0, "dwLength > 0")) return -1;
    DWORD done = 0;
    // A write may take only part of the data. With a length of 32768 and 20000 bytes written
    // first, the next round sends 12768 bytes from offset 20000. A successful write of 0 bytes
    // counts as a failure, since the loop would otherwise never end.
    while (done < length) {
        DWORD written = 0;
        Prepare(kPhaseRequest);
        DWORD error = 0;
        if (Await(InternetWriteFile(m_request, static_cast<const char*>(buffer) + done, length - done, &written),
                  error) != 0 ||
            written == 0) {
            LogError("HttpHandler::SendHttpRequestData", base::WFormat(u"InternetWriteFile failed: [%d]", error));
            return -1;
        }
        done += written;
    }
    return static_cast<int>(length);
}

int HttpHandler::EndHttpRequest()
{
    if (!Check(m_request != nullptr, "m_hiRequest != NULL")) return -1;
    // Finishes the request begun by HttpSendRequestEx; the status code and response headers are
    // available only after this has succeeded.
    Prepare(kPhaseRequest);
    DWORD error = 0;
    if (Await(HttpEndRequestW(m_request, nullptr, 0, reinterpret_cast<DWORD_PTR>(&m_async)), error) != 0) {
        LogError("HttpHandler::EndHttpRequest", base::WFormat(u"HttpEndRequest failed: [%d]", error));
        return -1;
    }
    return 0;
}

int HttpHandler::GetHttpRespStatusCode()
{
    if (!Check(m_request != nullptr, "m_hiRequest != NULL")) return -1;
    DWORD status = 0;
    DWORD size = sizeof status;
    // The number flag makes WinInet store the status as a DWORD instead of text, so `size` is that
    // of the DWORD.
    if (!HttpQueryInfoW(m_request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
        Trace("HttpHandler::GetHttpRespStatusCode",
              base::WFormat(u"HttpQueryInfo() Failed.[%u]", wininet::GetLastError()));
        return -1;
    }
    return static_cast<int>(status);
}

int HttpHandler::ReadHttpRespData(char* buffer)
{
    if (!Check(m_request != nullptr, "m_hiRequest != NULL")) return -1;
    // Zeroing the whole buffer ends the received bytes with a null wherever they stop, so callers
    // may treat them as a C string.
    std::memset(buffer, 0, kResponseBufferSize);
    DWORD held = 0;
    // One byte is held back for the final null. At 65534 bytes held, one more is requested; at
    // 65535 the loop ends, which is the largest count returned. A read of 0 bytes marks the end of
    // the response.
    while (held <= kResponseBufferSize - 2) {
        DWORD read = 0;
        Prepare(kPhaseRequest);
        DWORD error = 0;
        if (Await(InternetReadFile(m_request, buffer + held, kResponseBufferSize - 1 - held, &read), error) != 0) {
            LogError("HttpHandler::ReadHttpRespData", base::WFormat(u"Read Resp Data Failed: [%d]", error));
            Trace("HttpHandler::ReadHttpRespData",
                  base::WFormat(u"ReadHttpRespData failed, received [%u] bytes.", held));
            return -1;
        }
        if (read == 0) break;
        held += read;
    }
    return static_cast<int>(held);
}

int HttpHandler::QueryText(DWORD level, const std::u16string& name, std::u16string& value, DWORD& error)
{
    // Asked for its size first, so a value of any length arrives whole.
    std::vector<WCHAR> buffer(name.size() + 1);
    // For HTTP_QUERY_CUSTOM the buffer carries the header name in and the value out, so it starts
    // with the name and its terminator. The vector's zero fill supplies that terminator.
    std::copy(name.begin(), name.end(), buffer.begin());
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(WCHAR));
    if (!HttpQueryInfoW(m_request, level, buffer.data(), &size, nullptr)) {
        error = wininet::GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER) return -1;
        // WinInet has put the needed size in bytes into `size`; the division turns it into
        // characters, with one to spare. The name must be copied again because the new buffer is
        // the input of the second query.
        std::vector<WCHAR> larger(size / sizeof(WCHAR) + 1);
        std::copy(name.begin(), name.end(), larger.begin());
        buffer.swap(larger);
        size = static_cast<DWORD>(buffer.size() * sizeof(WCHAR));
        if (!HttpQueryInfoW(m_request, level, buffer.data(), &size, nullptr)) {
            error = wininet::GetLastError();
            return -1;
        }
    }
    // On success `size` is the value's length in bytes without the terminator, so 40 bytes give 20
    // characters.
    value.assign(buffer.data(), size / sizeof(WCHAR));
    return 0;
}

int HttpHandler::QueryHttpRespLocationHeader(std::u16string& location)
{
    if (!Check(m_request != nullptr, "m_hiRequest != NULL")) return -1;
    DWORD error = 0;
    if (QueryText(HTTP_QUERY_LOCATION, u"", location, error) != 0) {
        Trace("HttpHandler::QueryHttpRespLocationHeader",
              base::WFormat(u"HttpQueryInfo(%u) Failed.[%u]", HTTP_QUERY_LOCATION, error));
        return -1;
    }
    // An empty location is a failure here, whereas QueryHttpRespHeader accepts an empty value.
    return Check(!location.empty(), "szLocation[0] != 0") ? 0 : -1;
}

int HttpHandler::QueryHttpRespHeader(const std::u16string& name, std::u16string& value)
{
    if (!Check(m_request != nullptr, "m_hiRequest != NULL")) return -1;
    DWORD error = 0;
    if (QueryText(HTTP_QUERY_CUSTOM, name, value, error) != 0) {
        Trace("HttpHandler::QueryHttpRespHeader", base::WFormat(u"HttpQueryInfo(%s) Failed.[%u]", name.c_str(), error));
        return -1;
    }
    return 0;
}

void HttpHandler::CloseHandle(HINTERNET& handle)
{
    if (!handle) return;
    // The callback is removed before closing, so that closing this handle sends no notification
    // into m_async. Setting the handle to null makes a repeated close harmless and lets the handle
    // checks work.
    InternetSetStatusCallbackW(handle, nullptr);
    InternetCloseHandle(handle);
    handle = nullptr;
}

void HttpHandler::CloseRequest()
{
    CloseHandle(m_request);
    CloseHandle(m_connection);
}

void HttpHandler::Cancel()
{
    // Only the flag, status and event are touched; the waiting thread closes the handles itself in
    // Await. The flag stays up until ClearCancel, so later pending operations end at once too.
    m_async.cancelled = true;
    m_async.status = kStatusCancelled;
    m_async.completion.Set();
}

void HttpHandler::ClearCancel()
{
    m_async.cancelled = false;
}

void HttpHandler::StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length)
{
    auto* async = reinterpret_cast<AsyncHelper*>(context);
    if (!async) return;
    // While connecting, only the creation of the handle matters; other notifications are dropped
    // so that they cannot signal the event.
    if (async->phase == kPhaseConnect) {
        if (status == INTERNET_STATUS_HANDLE_CREATED) {
            Trace("HttpHandler::StatusCallback", u"HANDLE_CREATED : Connection Created.");
            async->status = kStatusOk;
            async->completion.Set();
        }
        return;
    }
    switch (status) {
    case INTERNET_STATUS_HANDLE_CREATED: TraceNotification(u"HANDLE_CREATED (%d)", length); break;
    case INTERNET_STATUS_REQUEST_COMPLETE: {
        // A zero dwResult marks failure, with the reason in dwError. Error and status are both
        // stored before the event is set, because the waiter reads them as soon as it wakes.
        const auto* result = static_cast<const INTERNET_ASYNC_RESULT*>(info);
        if (result && !result->dwResult) {
            Trace("HttpHandler::StatusCallback",
                  base::WFormat(u"REQUEST_COMPLETE (%d) Error (%d) encountered", length, result->dwError));
            async->error = result->dwError;
            async->status = kStatusError;
        } else if (!async->cancelled) {
            async->status = kStatusOk;
        }
        async->completion.Set();
        break;
    }
    case INTERNET_STATUS_CONNECTED_TO_SERVER: TraceNotification(u"CONNECTED_TO_SERVER (%d)", length); break;
    case INTERNET_STATUS_RESPONSE_RECEIVED:
        TraceNotification(u"RESPONSE_RECEIVED [%u bytes received]", info ? *static_cast<const DWORD*>(info) : 0);
        break;
    default: TraceNotification(u"Unknown: Status %d Given", status); break;
    }
}

} // namespace skyloft
