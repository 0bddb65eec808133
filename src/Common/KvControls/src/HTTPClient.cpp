/*
 * Sends HTTP requests over one TCP connection and reads the response headers. Request sets the
 * deadline, clears the redirect count and notes where the body streams stand; DoRequest turns the
 * URL into host, port and path and opens or reuses the connection; Execute sends the header block
 * and body, reads the headers and acts on the status. A 302 goes through Redirect back into
 * DoRequest, under the same deadline. After a success the response body is still unread on the
 * connection. The steps share Headers, StatusCode, ContentLength and State, and the results of one
 * request decide whether the next may reuse its connection.
 */
#include "KvControls/HTTPClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "KvControls/CookieMgr.h"
#include "LxControls/LxClasses.h"
#include "base/Debug.h"

namespace kv {

namespace {

std::string Lower(std::string s)
{
    // The cast to unsigned char is needed because tolower is undefined for the negative values a
    // plain char above 127 can have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips every byte up to 32 at both ends, so CR, LF and tabs go as well as spaces. Text made of
// such bytes alone gives an empty string.
std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
    return s.substr(a, b - a);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// The first run of decimal digits; `fallback` when there is none.
std::int64_t FirstDigits(const std::string& text, std::int64_t fallback)
{
    size_t i = 0;
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) return fallback;
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Tested before the multiplication: up to this limit value * 10 + 9 still fits in 64 bits.
        // A longer number gives the fallback instead of a wrapped value.
        if (value > (INT64_MAX - 9) / 10) return fallback;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

void DebugLine(const std::string& text)
{
    OutputDebugStringA(text.c_str());
}

// Announced in the Content-Type header of a multipart request, so the parts of the body have to be
// separated by this same text.
const char* const MultipartBoundary = "---------------------------7d7da1b60556";

} // namespace

// Counts from the current position, not from the start. A position beyond the end gives 0, not a
// negative count.
std::int64_t BytesLeft(vcl::TStream& stream)
{
    const std::int64_t here = stream.Position();
    const std::int64_t end = stream.Size();
    return end < here ? 0 : end - here;
}

// Reads the whole stream from its start, wherever it stands, and then puts the position back, so
// the caller's own reading is not disturbed.
std::string StreamText(vcl::TStream& stream)
{
    const std::int64_t here = stream.Position();
    std::string text(static_cast<size_t>(std::max<std::int64_t>(stream.Size(), 0)), '\0');
    stream.SetPosition(0);
    // Cut to the bytes really read, so a short read leaves no zero bytes at the end.
    text.resize(static_cast<size_t>(stream.Read(text.data(), static_cast<LONGLONG>(text.size()))));
    stream.SetPosition(here);
    return text;
}

// ---- URLs ------------------------------------------------------------------

bool SplitUrl(const std::string& url, std::string& hostPort, std::string& path, std::string& port, std::string& host,
              std::string& documentName)
{
    const std::string lower = Lower(url);
    size_t start;
    std::string defaultPort;
    if (lower.rfind("http://", 0) == 0)
        start = 7;
    else if (lower.rfind("https://", 0) == 0) {
        start = 8;
        // Plain http leaves the port empty; DoRequest and HostPortOf fill in 80 themselves.
        defaultPort = "443";
    } else
        return false;
    // The authority ends where the path, the query or the fragment begins,
    // so a colon in a query is never taken for a port.
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    hostPort = url.substr(start, end - start);
    while (!hostPort.empty() && hostPort.back() == '/') hostPort.pop_back();
    const size_t colon = hostPort.find(':');
    host = colon == std::string::npos ? hostPort : hostPort.substr(0, colon);
    port = colon == std::string::npos ? std::string() : hostPort.substr(colon + 1);
    // Covers both a missing port and a colon with nothing after it.
    if (port.empty()) port = defaultPort;
    path = url.substr(end);
    if (path.empty() || path[0] != '/') path = "/" + path;
    documentName = path.substr(path.rfind('/') + 1);
    return true;
}

std::string UrlDirectory(const std::string& url)
{
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(0, slash);
}

// Replaces spaces alone, since a space would end the path early in the request line. Percent signs
// pass unchanged, so a path that is already escaped is not escaped twice.
std::string EncodePath(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ')
            out += "%20";
        else
            out += c;
    }
    return out;
}

std::string ResolveUrl(const std::string& base, const std::string& reference)
{
    const std::string lower = Lower(reference);
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) return reference;
    const size_t schemeEnd = base.find("://");
    if (schemeEnd == std::string::npos) return reference;
    // Must be tested before the single slash below, which would otherwise take "//h/d" for a path
    // on the old host. The + 1 keeps the colon of the scheme.
    if (reference.rfind("//", 0) == 0) return base.substr(0, schemeEnd + 1) + reference;
    size_t authorityEnd = base.find_first_of("/?#", schemeEnd + 3);
    if (authorityEnd == std::string::npos) authorityEnd = base.size();
    const std::string origin = base.substr(0, authorityEnd);
    if (reference.empty()) return base;
    if (reference[0] == '/') return origin + reference;
    std::string basePath = base.substr(authorityEnd);
    // The query goes before the last slash is looked for, because a slash inside it does not
    // belong to the directory.
    basePath = basePath.substr(0, basePath.find_first_of("?#"));
    const size_t slash = basePath.rfind('/');
    const std::string directory = slash == std::string::npos ? "/" : basePath.substr(0, slash + 1);
    return origin + directory + reference;
}

// ---- client ----------------------------------------------------------------

THTTPClient::THTTPClient()
{
    // Socket errors show as failed operations.
    m_tcp.OnError = [](int) {};
}

THTTPClient::~THTTPClient()
{
    m_aborted = true;
    m_tcp.Close();
}

// Clears what the last response left. KeepAliveTimeout reads Headers, so any question about the
// old connection has to be asked before this.
void THTTPClient::ResetResponse()
{
    Headers.clear();
    ContentLength = 0;
    StatusCode = 0;
}

// Also lowers the client's own abort flag; a flag set through SetCancelFlag is left alone.
void THTTPClient::Reset()
{
    ResetResponse();
    m_aborted = false;
}

// Two flags count: the client's own, which Request lowers at its start, and an optional outside
// one, which stays up across requests until its owner lowers it.
bool THTTPClient::Aborted() const
{
    return m_aborted.load() || (m_cancelFlag && m_cancelFlag->load());
}

void THTTPClient::Abort()
{
    // Raised before the shutdown, so that a socket call which the shutdown ends already finds
    // Aborted() true. The socket is not closed here, as another thread may be using it; Execute
    // closes it when the request fails.
    m_aborted = true;
    State = hsAborted;
    m_tcp.Shutdown();
}

bool THTTPClient::DeadlinePassed() const
{
    // A RequestTimeout of 0 or less means that the request as a whole has no limit.
    return RequestTimeout > 0 && std::chrono::steady_clock::now() >= m_deadline;
}

int THTTPClient::WaitTime() const
{
    if (RequestTimeout <= 0) return Timeout;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now()).count();
    // The longest time for one wait: with a Timeout of 20000 and 5000 ms left it is 5000, with
    // 30000 left it is 20000, and past the deadline it is 0. Timeout must not be negative, as
    // clamp needs its lower bound not to exceed the upper.
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, Timeout));
}

bool THTTPClient::ConnectNow()
{
    // Tested before connecting, so that a redirect or retry late in the request does not start a
    // connection that has no time left.
    if (DeadlinePassed()) {
        State = hsTimeout;
        return false;
    }
    if (Aborted()) {
        State = hsAborted;
        return false;
    }
    // The connect and the proxy and TLS handshakes wait no longer than a read.
    m_tcp.SetConnectTimeout(std::max(WaitTime(), 1));
    // WaitTime gives 0 when less than a millisecond is left, hence the floor of 1 above.
    const bool connected = m_tcp.Connect();
    // An abort that came while no socket existed yet, or before the
    // connection was up, still ends the request.
    if (Aborted()) {
        m_tcp.Close();
        State = hsAborted;
        return false;
    }
    return connected;
}

void THTTPClient::DoProgress()
{
    // Silent once more bytes have come than ContentLength says. A response without a length has
    // ContentLength 0, so it reports nothing after its first byte.
    if (OnProgress && ContentLength >= BytesDone) OnProgress(this, BytesDone, ContentLength);
}

// Takes the first line that starts with the name, in any case, and returns the trimmed text after
// the separator. Matching a prefix is what lets "HTTP/" with a space as separator find the status
// line.
std::string THTTPClient::HeaderValue(const std::string& name, char separator) const
{
    for (const std::string& line : Headers) {
        if (!StartsWithNoCase(line, name)) continue;
        const size_t at = line.find(separator, name.size());
        return at == std::string::npos ? std::string() : Trim(line.substr(at + 1));
    }
    return {};
}

int THTTPClient::ParseStatusCode() const
{
    // "HTTP/1.1 404 Not Found" leaves "404 Not Found" after the first space and so gives 404.
    // Without a status line the result is 0, which Execute treats as a failure.
    return static_cast<int>(FirstDigits(HeaderValue("HTTP/", ' '), 0));
}

std::int64_t THTTPClient::ParseContentLength() const
{
    // A missing header and a length of zero both give 0. FirstDigits would take 12 from "12abc",
    // which is why Execute calls ContentLengthValid first for a 200 or 206.
    return FirstDigits(HeaderValue("Content-Length"), 0);
}

bool THTTPClient::IsChunked() const
{
    return strcasecmp(HeaderValue("Transfer-Encoding").c_str(), "chunked") == 0;
}

bool THTTPClient::IsKeepAlive() const
{
    return strcasecmp(HeaderValue("Connection").c_str(), "Keep-Alive") == 0;
}

int THTTPClient::ContentEncodingKind() const
{
    const std::string value = HeaderValue("Content-Encoding");
    if (strcasecmp(value.c_str(), "deflate") == 0) return 1;
    if (strcasecmp(value.c_str(), "gzip") == 0) return 2;
    // Stands for a missing header as well as for an encoding other than these two.
    return 0;
}

// Returns the seconds announced by the last response, or 0 when it named none. "timeout=5,
// max=100" returns 5 and stores 100 in max; without a max entry the caller's variable is left
// untouched, so it has to be initialised.
int THTTPClient::KeepAliveTimeout(int* max) const
{
    std::string rest = HeaderValue("Keep-Alive");
    int timeout = 0;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        std::string pair = rest.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        const size_t equals = pair.find('=');
        // An entry without a value is passed over; rest has already moved on, so the loop still
        // ends.
        if (equals == std::string::npos) continue;
        const std::string name = Lower(Trim(pair.substr(0, equals)));
        const int value = static_cast<int>(FirstDigits(pair.substr(equals + 1), 0));
        if (name == "timeout")
            timeout = value;
        else if (name == "max" && max)
            *max = value;
    }
    return timeout;
}

TDateTime THTTPClient::LastModified() const
{
    return InternetDateToLocal(HeaderValue("Last-Modified"));
}

namespace {

int SecondsSince(TDateTime moment)
{
    // A TDateTime counts days, so 30 seconds are 30/86400 of one. The fraction is seldom exact,
    // and rounding keeps a result just under 30 from becoming 29.
    return static_cast<int>(std::lround((Now() - moment) * SecondsPerDay));
}

} // namespace

int THTTPClient::KeepAliveRemaining() const
{
    if (!m_tcp.Connected()) return 0;
    // In seconds: an announced timeout of 5 with the last activity 2 seconds ago leaves 3. Valid
    // only while Headers still hold the response that came over this connection.
    const int left = KeepAliveTimeout() - SecondsSince(m_tcp.LastActivity());
    return left > 0 ? left : 0;
}

bool THTTPClient::StoreCookies(const std::string& hostHeader)
{
    bool any = false;
    // Walks all lines, since a response may set several cookies and HeaderValue would return just
    // the first.
    for (const std::string& line : Headers) {
        if (!StartsWithNoCase(line, "SET-COOKIE")) continue;
        // The search starts behind the 10 letters of "SET-COOKIE".
        const size_t colon = line.find(':', 10);
        if (colon == std::string::npos) continue;
        CookieManager().SetCookie(hostHeader, Trim(line.substr(colon + 1)), m_path, m_secure);
        any = true;
    }
    return any;
}

bool THTTPClient::OpenConnection(const std::string& host, const std::string& port)
{
    // A response that announced no keep-alive time counts as 0 seconds, so the test below closes
    // its connection instead of reusing it.
    State = hsBusy;
    m_tcp.SetRemoteHost(host);
    m_tcp.SetRemotePort(port);
    // A kept connection is reused only while the previous response's
    // announced keep-alive time has not run out.
    if (m_tcp.Connected() && SecondsSince(m_tcp.LastActivity()) >= KeepAliveTimeout()) m_tcp.Close();
    // Has to be noted before ConnectNow, after which a kept and a new connection look alike.
    // Execute allows its retry only for a kept one.
    ConnectionReused = m_tcp.Connected();
    // Not earlier, because KeepAliveTimeout above still reads the previous response's headers.
    ResetResponse();
    return ConnectNow();
}

bool THTTPClient::Request(const std::string& url, const TMultiPartItems& body, bool head, int rangeLength,
                          int rangeStart, bool useRange, TDateTime modifiedSince)
{
    // An abort belongs to the request under way; a caller that must cancel
    // one that has not begun yet uses SetCancelFlag.
    m_aborted = false;
    // Set once for the whole request: retries and redirects run below this method and use up the
    // same time.
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RequestTimeout);
    m_redirects = 0;
    m_bodyStarts.clear();
    // An item without data gets a 0, so that the positions keep the same indexes as the items.
    for (const TMultiPartFormData& item : body) m_bodyStarts.push_back(item.Data ? item.Data->Position() : 0);
    // EndFailed runs on failure alone and returns false, so it settles State without changing the
    // result.
    return DoRequest(url, body, head, rangeLength, rangeStart, useRange, modifiedSince) || EndFailed();
}

bool THTTPClient::EndFailed()
{
    int busy = hsBusy;
    // Replaces hsBusy and nothing else: a more exact reason such as hsTimeout or hsSendFailed
    // stays. The exchange is one atomic step because Abort may set State from another thread.
    State.compare_exchange_strong(busy, hsAborted);
    return false;
}

bool THTTPClient::DoRequest(const std::string& url, const TMultiPartItems& body, bool head, int rangeLength,
                            int rangeStart, bool useRange, TDateTime modifiedSince)
{
    // An absolute URL chooses the host itself. A relative one is resolved against the last
    // absolute URL, or, when there was none, goes to the host and port already set on the
    // connection object.
    std::string hostPort, path, port, host, document, hostHeader;
    if (SplitUrl(url, hostPort, path, port, host, document)) {
        if (AutoReferer && Referer.empty()) Referer = UrlDirectory(url);
        if (host.empty()) host = m_tcp.RemoteHost();
        // Port 80 is left out: host "a" with port 8080 gives "a:8080", with port 80 or none just
        // "a".
        hostHeader = !port.empty() && port != "80" ? host + ":" + port : host;
        if (port.empty()) port = "80";
        DocumentName = document;
        const bool secure = StartsWithNoCase(url, "https://");
        // TLS follows the scheme; a connection of the other kind is not reused.
        if (m_tcp.UseSSL() != secure) {
            m_tcp.Close();
            m_tcp.SetUseSSL(secure);
        }
        m_secure = secure;
        // The base for later relative URLs. A redirect passes through here too, so the next
        // Location is resolved against the URL that sent it.
        m_url = url;
        if (!OpenConnection(host, port)) return false;
    } else {
        if (url.empty()) return false;
        // m_url is stored here only after SplitUrl has accepted it, so the resolved URL is
        // absolute and the recursion goes one level deep.
        if (!m_url.empty())
            return DoRequest(ResolveUrl(m_url, url), body, head, rangeLength, rangeStart, useRange, modifiedSince);
        path = url[0] == '/' ? url : "/" + url;
        hostHeader = m_tcp.RemoteHost();
        if (!OpenConnection(m_tcp.RemoteHost(), m_tcp.RemotePort())) return false;
    }
    return Execute(hostHeader, path, body, head, rangeLength, rangeStart, useRange, modifiedSince);
}

bool THTTPClient::Get(const std::string& url, const std::string& bodyText, bool head, int rangeLength, int rangeStart,
                      bool useRange, TDateTime modifiedSince)
{
    // Text becomes one item without a field name, which BuildHeaderBlock labels as URL-encoded
    // form data and Execute sends as a POST unless head is set.
    TMultiPartItems body;
    if (!bodyText.empty()) {
        TMultiPartFormData item;
        item.Data = std::make_shared<lx::TAnsiStringStream>(bodyText);
        item.IsAnsiString = true;
        body.push_back(item);
    }
    return Request(url, body, head, rangeLength, rangeStart, useRange, modifiedSince);
}

std::string THTTPClient::BuildHeaderBlock(const std::string& method, const std::string& hostHeader,
                                          const std::string& path, const TMultiPartItems& body, int rangeLength,
                                          int rangeStart, bool useRange, TDateTime modifiedSince)
{
    std::string block = method + " " + path + " HTTP/1." + std::to_string(HttpMinorVersion) + "\r\n";
    block += "Host: " + hostHeader + "\r\n";
    block += "Accept: " + Accept + "\r\n";
    block += "Pragma: no-cache\r\n";
    block += "Cache-Control: no-cache\r\n";
    // The last byte position is inclusive: `rangeLength` bytes from `rangeStart`.
    if (useRange && (rangeStart > 0 || rangeLength > 0)) {
        // A start of 100 and a length of 50 ask for "bytes=100-149"; without a length the range is
        // open, "bytes=100-". The sum is formed in 64 bits, as two large int values could
        // overflow.
        if (rangeLength < 1)
            block += "Range: bytes=" + std::to_string(rangeStart) + "-\r\n";
        else
            block += "Range: bytes=" + std::to_string(rangeStart) + "-" +
                     std::to_string(static_cast<std::int64_t>(rangeStart) + rangeLength - 1) + "\r\n";
    }
    if (!Referer.empty()) block += "Referer: " + Referer + "\r\n";
    if (!UserAgent.empty()) block += "User-Agent: " + UserAgent + "\r\n";
    std::string cookies;
    // Asked anew for each block, so cookies stored from a 304 go out when Execute repeats the
    // request.
    CookieManager().GetCookieHeader(hostHeader, path, cookies, m_secure);
    if (!cookies.empty()) block += "Cookie: " + cookies + "\r\n";
    block += KeepAlive ? "Connection: Keep-Alive\r\n" : "Connection: close\r\n";
    if (AcceptEncoding) block += "Accept-Encoding: gzip,deflate\r\n";
    if (modifiedSince != 0) block += "If-Modified-Since:" + LocalToGmtText(modifiedSince) + "\r\n";
    if (body.empty()) {
        block += "\r\n";
    } else if (body.size() > 1 || !body[0].FieldName.empty()) {
        // This branch leaves the block open, without the blank line that the other two add; the
        // end of the headers must still be sent before the first part.
        block += std::string("Content-Type:multipart/form-data; boundary=") + MultipartBoundary + "\r\n";
    } else {
        // Counts from the stream's current position, so Execute has to rewind the body before it
        // builds the block.
        const std::int64_t left = body[0].Data ? BytesLeft(*body[0].Data) : 0;
        if (body[0].IsAnsiString)
            block += "Content-Type:application/x-www-form-urlencoded; charset=UTF-8\r\n";
        else
            block += "Content-Type:application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n";
        block += "Content-Length: " + std::to_string(left) + "\r\n\r\n";
    }
    return block;
}

// The outer loop repeats a request after an unasked 304; the inner one sends it, with one retry
// when a kept connection turns out to be dead.
bool THTTPClient::Execute(const std::string& hostHeader, const std::string& path, const TMultiPartItems& body,
                          bool head, int rangeLength, int rangeStart, bool useRange, TDateTime modifiedSince)
{
    State = hsBusy;
    const std::string encoded = EncodePath(path);
    m_path = encoded;
    // Every attempt, retry and redirect sends the body from where it began.
    auto rewind = [&] {
        for (size_t i = 0; i < body.size() && i < m_bodyStarts.size(); ++i)
            if (body[i].Data) body[i].Data->SetPosition(m_bodyStarts[i]);
    };

    bool result = false;
    // A 304 to a request without a date repeats it, but not without end.
    for (int repeats = 0; !encoded.empty(); ++repeats) {
        ResetResponse();
        rewind();
        const std::string method = head ? "HEAD" : body.empty() ? "GET" : "POST";
        const std::string block = BuildHeaderBlock(method, hostHeader, encoded, body, rangeLength, rangeStart, useRange,
                                                   modifiedSince);
        bool ok;
        for (;;) {
            // Needed again here, since a failed attempt may have consumed part of the body.
            rewind();
            DebugLine("Http Request Host: " + hostHeader + ", URL: " + encoded);
            ok = m_tcp.SendText(block) == static_cast<int>(block.size());
            if (ok && !body.empty()) ok = SendBody(body);
            if (!ok)
                State = hsSendFailed;
            else
                ok = ReadHeaders();
            if (!ok && ConnectionReused && !Aborted()) {
                // The server closed the kept connection: one fresh try.
                ConnectionReused = false;
                // ConnectionReused is not set again in this method, so there is at most one such
                // retry.
                m_tcp.Close();
                if (ConnectNow()) {
                    State = hsBusy;
                    continue;
                }
            }
            break;
        }
        if (!ok) break;
        DebugLine(Headers.empty() ? std::string() : Headers[0]);
        StatusCode = ParseStatusCode();
        if (StatusCode == 200 || StatusCode == 206) {
            // A body whose length cannot be read cannot be told from a cut one.
            if (!ContentLengthValid()) break;
            StoreCookies(hostHeader);
            result = true;
            break;
        }
        if (StatusCode == 302) {
            // Copied out now, because the nested request clears Headers.
            const std::string location = HeaderValue("Location");
            // The redirect's own body is never read: the connection cannot be reused.
            m_tcp.Close();
            result = Redirect(location, body, rangeLength, rangeStart, useRange, modifiedSince);
            // Returns at once: the nested request has already set ContentLength and dealt with its
            // own connection.
            return result;
        }
        if (StatusCode == 304) {
            // The caller gave a date, so "not modified" is a valid answer and counts as success.
            if (modifiedSince != 0) {
                result = true;
                break;
            }
            StoreCookies(hostHeader);
            // repeats is 0, 1 and 2 on the three passes, so the request goes out three times at
            // most.
            if (repeats >= 2) break;
            continue;
        }
        break;
    }
    if (result)
        ContentLength = ParseContentLength();
    else
        m_tcp.Close(); // it may hold the rest of a response that was not read
    return result;
}

bool THTTPClient::Redirect(const std::string& location, const TMultiPartItems& body, int rangeLength, int rangeStart,
                           bool useRange, TDateTime modifiedSince)
{
    // Counted before the comparison: with a MaxRedirects of 5 the fifth is followed and the sixth
    // refused. Request sets the count back to 0.
    if (location.empty() || ++m_redirects > MaxRedirects) return false;
    const std::string target = ResolveUrl(m_url, location);
    // Never from TLS down to plain text.
    if (m_secure && !StartsWithNoCase(target, "https://")) return false;
    std::string oldHost, newHost, path, port, host, document;
    // The second split overwrites path, port, host and document. Just the two host and port
    // strings are kept for the comparison, so another port counts as another host.
    SplitUrl(m_url, oldHost, path, port, host, document);
    if (!SplitUrl(target, newHost, path, port, host, document)) return false;
    DebugLine("Http Redirect to: " + target);
    // A body goes only to the host it was meant for; elsewhere the request is a GET.
    const bool sameHost = strcasecmp(oldHost.c_str(), newHost.c_str()) == 0;
    return DoRequest(target, sameHost ? body : TMultiPartItems{}, false, rangeLength, rangeStart, useRange,
                     modifiedSince);
}

bool THTTPClient::WaitForResponse()
{
    const bool ok = m_tcp.WaitForData(WaitTime());
    // No data on a live connection means that the time ran out; when the connection is gone, State
    // is left for the callers to settle.
    if (!ok && m_tcp.Connected()) State = hsTimeout;
    return ok;
}

bool THTTPClient::ReadHeaders()
{
    ContentLength = 0;
    StatusCode = 0;
    Headers.clear();
    std::string line;
    int leading = 0;
    size_t blockSize = 0;
    for (;;) {
        if (!WaitForResponse() || !m_tcp.ReadLn(line, WaitTime(), "\r\n", MaxHeaderLine)) return false;
        // A line end left over from the previous body may come before the status line.
        if (line.empty() && Headers.empty() && ++leading <= 2) continue;
        // A blank line ends the headers. A third blank line before any header also ends here, with
        // Headers empty, and the status code is then 0.
        if (line.empty()) return true;
        // The 2 stands for the line end, which is not part of line.
        blockSize += line.size() + 2;
        if (blockSize > MaxHeaderBlock) return false;
        Headers.push_back(Trim(line));
    }
}

// Accepts a response without the header. Repeated headers must agree as text, so "5" and "05" are
// refused, as is anything but plain digits.
bool THTTPClient::ContentLengthValid() const
{
    std::string first;
    for (const std::string& line : Headers) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || strcasecmp(Trim(line.substr(0, colon)).c_str(), "Content-Length") != 0)
            continue;
        const std::string value = Trim(line.substr(colon + 1));
        // Up to 18 digits: any such number fits a 64-bit count.
        if (value.empty() || value.size() > 18 ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        // Empty values were refused above, so an empty first means that no length has been seen
        // yet.
        if (first.empty())
            first = value;
        else if (value != first)
            return false;
    }
    return true;
}

} // namespace kv
