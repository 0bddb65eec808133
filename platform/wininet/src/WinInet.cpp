/*
 * Offers a C-style HTTP client interface over Session, Connection and Request objects. A
 * process-wide table maps opaque handle values to shared objects; the calls look an object up,
 * check arguments and forward the work to it. Handles are made in the order session, connection,
 * request, and a new connection or request copies its parent's callback at that moment, so a
 * callback set on the parent later does not reach it. Failures leave a code for GetLastError on
 * the calling thread, while pending operations report through the callback.
 */
#include "wininet/WinInet.h"

#include <mutex>
#include <unordered_map>

#include <curl/curl.h>

#include "Handles.h"
#include "Request.h"
#include "base/WString.h"

namespace wininet {
namespace {

// Kept per thread, so a failure on one thread cannot overwrite the code another is about to read.
// The success paths here do not clear it, so it means something only right after a failure.
thread_local DWORD t_lastError = 0;

std::mutex g_tableLock;
std::unordered_map<UINT_PTR, std::shared_ptr<Handle>> g_table;
// Incremented before use: the first handle is 1, and 0 stays free as the null handle that signals
// failure.
UINT_PTR g_nextId = 0;

std::string Narrow(LPCWSTR text)
{
    return base::Utf16ToUtf8(base::View(text));
}

// Runs the callback on the creating thread before the create call has returned. The result lives
// on this stack frame, so a callback must copy what it wants to keep. The handle needs its id
// first, hence AddHandle comes before this.
void AnnounceCreated(const Handle& handle)
{
    INTERNET_ASYNC_RESULT result{reinterpret_cast<DWORD_PTR>(handle.Id()), 0};
    handle.Notify(INTERNET_STATUS_HANDLE_CREATED, &result, sizeof result);
}

} // namespace

void SetLastError(DWORD error)
{
    t_lastError = error;
}

DWORD GetLastError()
{
    return t_lastError;
}

// Control and data variants share one field, so the last one set wins: control receive 300
// followed by data receive 5000 leaves receive at 5000. An unknown option returns false and
// changes nothing.
bool Timeouts::Set(DWORD option, DWORD milliseconds)
{
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: connect = milliseconds; return true;
    case INTERNET_OPTION_CONTROL_SEND_TIMEOUT:
    case INTERNET_OPTION_DATA_SEND_TIMEOUT: send = milliseconds; return true;
    case INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT:
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: receive = milliseconds; return true;
    default: return false;
    }
}

INTERNET_STATUS_CALLBACK Handle::Callback() const
{
    std::lock_guard lock(m_callbackLock);
    return m_callback;
}

INTERNET_STATUS_CALLBACK Handle::SetCallback(INTERNET_STATUS_CALLBACK callback)
{
    std::lock_guard lock(m_callbackLock);
    return std::exchange(m_callback, callback);
}

// Callback() copies the pointer and releases its lock before the call is made, so a callback may
// itself replace the callback without deadlock. A replaced callback can still get a notification
// that was already under way.
void Handle::Notify(DWORD status, void* information, DWORD length) const
{
    if (INTERNET_STATUS_CALLBACK callback = Callback()) callback(m_id, m_context, status, information, length);
}

void Session::AddTrustFile(std::string path)
{
    std::lock_guard lock(m_lock);
    m_trustFiles.push_back(std::move(path));
}

// Returns a copy, so the caller can walk the list while another thread adds files.
std::vector<std::string> Session::TrustFiles() const
{
    std::lock_guard lock(m_lock);
    return m_trustFiles;
}

Timeouts Session::CurrentTimeouts() const
{
    std::lock_guard lock(m_lock);
    return m_timeouts;
}

bool Session::SetOption(DWORD option, DWORD value)
{
    std::lock_guard lock(m_lock);
    return m_timeouts.Set(option, value);
}

HINTERNET AddHandle(std::shared_ptr<Handle> handle)
{
    std::lock_guard lock(g_tableLock);
    // Values count up and are never reused, so a stale value finds nothing.
    UINT_PTR id = ++g_nextId;
    HINTERNET value = reinterpret_cast<HINTERNET>(id);
    // The id is set before the object enters the table, so whoever finds it there also sees its
    // id.
    handle->SetId(value);
    g_table.emplace(id, std::move(handle));
    return value;
}

// The returned reference keeps the object alive for the caller even if another thread closes the
// handle meanwhile.
std::shared_ptr<Handle> FindHandle(HINTERNET id)
{
    std::lock_guard lock(g_tableLock);
    auto it = g_table.find(reinterpret_cast<UINT_PTR>(id));
    return it == g_table.end() ? nullptr : it->second;
}

std::shared_ptr<Handle> RemoveHandle(HINTERNET id)
{
    std::lock_guard lock(g_tableLock);
    auto it = g_table.find(reinterpret_cast<UINT_PTR>(id));
    if (it == g_table.end()) return nullptr;
    // Moved out before the erase, so the object outlives its table entry and is never destroyed
    // under the table lock.
    std::shared_ptr<Handle> h = std::move(it->second);
    g_table.erase(it);
    return h;
}

} // namespace wininet

using namespace wininet;

HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags)
{
    // libcurl's global setup must precede its other use; call_once makes concurrent first opens
    // wait for it.
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Only the asynchronous mode exists; proxies come from the environment as curl reads it.
    if (!(flags & INTERNET_FLAG_ASYNC) || accessType != INTERNET_OPEN_TYPE_PRECONFIG) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return AddHandle(std::make_shared<Session>(base::Utf16ToUtf8(base::View(agent))));
}

INTERNET_STATUS_CALLBACK InternetSetStatusCallbackW(HINTERNET handle, INTERNET_STATUS_CALLBACK callback)
{
    std::shared_ptr<Handle> h = FindHandle(handle);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return h->SetCallback(callback);
}

BOOL InternetAddTrustFileW(HINTERNET session, LPCWSTR pemFile)
{
    auto s = FindAs<Session>(session, HandleKind::Session);
    if (!s) return FALSE;
    if (base::WStrLen(pemFile) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    s->AddTrustFile(Narrow(pemFile));
    return TRUE;
}

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength)
{
    std::shared_ptr<Handle> h = FindHandle(handle);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The order matters: the value is read only once the buffer is known to be non-null and to
    // hold a whole DWORD.
    if (!buffer || bufferLength < sizeof(DWORD) || !h->SetOption(option, *static_cast<DWORD*>(buffer))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL InternetCloseHandle(HINTERNET handle)
{
    std::shared_ptr<Handle> h = RemoveHandle(handle);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The handle has already left the table, so a second close fails with ERROR_INVALID_HANDLE,
    // and Close runs without the table lock held.
    h->Close();
    return TRUE;
}

HINTERNET InternetConnectW(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port, LPCWSTR userName,
                           LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context)
{
    auto s = FindAs<Session>(session, HandleKind::Session);
    if (!s) return nullptr;
    if (service != INTERNET_SERVICE_HTTP || base::WStrLen(serverName) == 0 || port == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto c = std::make_shared<Connection>(s, Narrow(serverName), port, context);
    c->SetCallback(s->Callback());
    // The callback is in place before the handle is published and announced; otherwise the
    // creation notice would have nobody to go to.
    AddHandle(c);
    AnnounceCreated(*c);
    return c->Id();
}

HINTERNET HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version, LPCWSTR referrer,
                           LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context)
{
    auto c = FindAs<Connection>(connection, HandleKind::Connection);
    if (!c) return nullptr;
    std::string v = base::WStrLen(verb) ? Narrow(verb) : std::string("GET");
    std::string object = base::WStrLen(objectName) ? Narrow(objectName) : std::string("/");
    // The request holds a reference to its connection, so closing the connection's handle first
    // does not destroy the connection under it.
    auto r = std::make_shared<Request>(c, std::move(v), std::move(object), flags, context);
    r->SetCallback(c->Callback());
    AddHandle(r);
    AnnounceCreated(*r);
    return r->Id();
}

namespace {
std::shared_ptr<Request> FindRequest(HINTERNET request)
{
    return FindAs<Request>(request, HandleKind::Request);
}
} // namespace

BOOL HttpAddRequestHeadersW(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers)
{
    auto r = FindRequest(request);
    if (!r) return FALSE;
    if (!headers) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A length of -1 means null-terminated text; any other length counts UTF-16 units, not bytes.
    std::u16string_view text = length == static_cast<DWORD>(-1) ? base::View(headers)
                                                                : std::u16string_view(headers, length);
    return r->AddHeaders(text, modifiers);
}

BOOL HttpSendRequestExW(HINTERNET request, INTERNET_BUFFERSW* buffersIn, INTERNET_BUFFERSW* buffersOut, DWORD flags,
                        DWORD_PTR context)
{
    auto r = FindRequest(request);
    if (!r) return FALSE;
    // Only the announced total is taken from the buffers; the body itself follows through
    // InternetWriteFile. No buffers means a total of 0.
    return r->Send(buffersIn ? buffersIn->dwBufferTotal : 0);
}

BOOL InternetWriteFile(HINTERNET request, LPCVOID buffer, DWORD length, DWORD* written)
{
    auto r = FindRequest(request);
    if (!r) return FALSE;
    return r->Write(buffer, length, written);
}

BOOL HttpEndRequestW(HINTERNET request, INTERNET_BUFFERSW* buffersOut, DWORD flags, DWORD_PTR context)
{
    auto r = FindRequest(request);
    if (!r) return FALSE;
    return r->End();
}

BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, DWORD* bufferLength, DWORD* index)
{
    auto r = FindRequest(request);
    if (!r) return FALSE;
    return r->Query(infoLevel, buffer, bufferLength);
}

BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead)
{
    auto r = FindRequest(request);
    if (!r) return FALSE;
    // A read may stay pending after this returns FALSE with ERROR_IO_PENDING, so buffer and
    // bytesRead must stay valid until it is reported or the request is closed.
    return r->Read(buffer, bytesToRead, bytesRead);
}
