/*
 * Signs in to the video service and uploads one file at a time over the shared HttpHandler, which
 * carries a single exchange at once. Login stores the token and user name that the session request
 * and the resume check use. StartRequest_ then picks up the session in m_upload or asks for a new
 * one, and leaves a PUT open; SendData writes its body and EndRequest_ reads the verdict and the
 * player address. m_upload outlives a failed attempt, which is what lets the next StartRequest_
 * continue where the service stopped receiving.
 */
#include "YouTubeHelper.h"

#include <cstdlib>
#include <vector>

#include "UploaderLog.h"
#include "base/Format.h"
#include "base/WString.h"

namespace skyloft {
namespace {

constexpr char16_t kLoginPath[] = u"/youtube/accounts/ClientLogin";
constexpr char16_t kUploadsPath[] = u"/resumable/feeds/api/users/default/uploads";
constexpr char kAtomNamespace[] = "http://www.w3.org/2005/Atom";
constexpr char kMediaNamespace[] = "http://search.yahoo.com/mrss/";
constexpr char kServiceNamespace[] = "http://gdata.youtube.com/schemas/2007";
constexpr char kCategoryScheme[] = "http://gdata.youtube.com/schemas/2007/categories.cat";

// Closes the exchange's handles however the operation ends.
class ExchangeCloser {
public:
    explicit ExchangeCloser(HttpHandler* http) : m_http(http) {}
    // A copy would close the same exchange a second time.
    ExchangeCloser(const ExchangeCloser&) = delete;
    ExchangeCloser& operator=(const ExchangeCloser&) = delete;
    ~ExchangeCloser()
    {
        if (m_http) m_http->CloseRequest();
    }
    // Disarms the destructor. StartRequest_ needs this on success, because SendData and
    // EndRequest_ go on using the open exchange.
    void Keep() { m_http = nullptr; }

private:
    HttpHandler* m_http;
};

// application/x-www-form-urlencoded over the UTF-8 bytes.
std::string FormEncode(const std::u16string& value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned: std::isalnum is undefined for negative values, and c >> 4
    // must stay within 0 to 15 to index hex.
    for (unsigned char c : base::Utf16ToUtf8(value)) {
        // A character outside ASCII becomes one escape for each of its UTF-8 bytes, so U+00FC,
        // stored as C3 BC, gives %C3%BC.
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

std::string XmlEscape(const std::u16string& value)
{
    std::string out;
    // Going byte by byte is sound here, since no byte of a multi-byte UTF-8 sequence equals one of
    // these five ASCII characters.
    for (char c : base::Utf16ToUtf8(value)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The text after `key` up to the next line feed (or the end), without a CR before it.
std::string ValueAfter(const std::string& data, size_t keyEnd, size_t& lineEnd)
{
    // lineEnd comes back as npos when the value runs to the end of the data, which tells the
    // caller that no further line follows.
    lineEnd = data.find('\n', keyEnd);
    std::string value = data.substr(keyEnd, lineEnd == std::string::npos ? std::string::npos : lineEnd - keyEnd);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
}

std::u16string FileNameOf(const std::u16string& path)
{
    // Both kinds of separator count, and a path with neither is returned whole.
    size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

} // namespace

CYouTubeHelper::CYouTubeHelper(HttpHandler* http, std::u16string appName, std::u16string developerKey,
                               ServiceEndpoints endpoints)
    : m_http(http), m_appName(std::move(appName)), m_developerKey(std::move(developerKey)),
      m_endpoints(std::move(endpoints))
{
}

HttpRequestInfo CYouTubeHelper::MakeRequest(const std::u16string& hostAndPort, std::u16string path,
                                            std::u16string verb) const
{
    HttpRequestInfo info;
    info.host = hostAndPort;
    size_t colon = hostAndPort.rfind(u':');
    if (colon != std::u16string::npos && colon + 1 < hostAndPort.size() &&
        hostAndPort.find_first_not_of(u"0123456789", colon + 1) == std::u16string::npos) {
        // strtoul returns its largest value on overflow, so an overlong number also fails the
        // range test below.
        unsigned long port = std::strtoul(base::Utf16ToUtf8(hostAndPort.substr(colon + 1)).c_str(), nullptr, 10);
        if (port > 0 && port <= 65535) {
            info.host = hostAndPort.substr(0, colon);
            info.port = static_cast<INTERNET_PORT>(port);
        }
    }
    info.path = std::move(path);
    info.verb = std::move(verb);
    // The token and the video never travel in clear.
    info.secure = true;
    return info;
}

// Returns the number of bytes read, or -1 with body left as it was. ReadHttpRespData is given no
// size, so the buffer must have the agreed kResponseBufferSize; a longer answer is cut off at that
// limit.
int CYouTubeHelper::ReadBody(std::string& body)
{
    std::vector<char> buffer(kResponseBufferSize);
    int length = m_http->ReadHttpRespData(buffer.data());
    if (length < 0) return -1;
    body.assign(buffer.data(), static_cast<size_t>(length));
    return length;
}

// The three values are encoded one by one before joining, so an & or = inside a password cannot be
// taken for a field separator.
std::string CYouTubeHelper::MakeLoginForm(const std::u16string& user, const std::u16string& password,
                                          const std::u16string& source)
{
    return "Email=" + FormEncode(user) + "&Passwd=" + FormEncode(password) +
           "&service=youtube&source=" + FormEncode(source);
}

// Runs one complete exchange and returns 0 only once a token and a user name are stored. The order
// is fixed: start, headers, announced length, body, end, and only then status and answer. The
// closer ends the exchange on every return after it.
int CYouTubeHelper::Login(const std::u16string& userName, const std::u16string& password)
{
    static const char kFunction[] = "CYouTubeHelper::Login";
    if (!Check(m_http != nullptr, "m_pHttpHandler != NULL")) return -1;
    ExchangeCloser closer(m_http);
    if (m_http->StartHttpRequest(MakeRequest(m_endpoints.signInHost, kLoginPath, u"POST")) != 0) {
        LogError(kFunction, u"Start http request failed.");
        return -1;
    }
    if (!m_http->AddHttpRequestHeader(u"Content-Type:application/x-www-form-urlencoded")) {
        LogError(kFunction, base::WFormat(u"AddHttpRequestHeader failed: [%d]", wininet::GetLastError()));
        return -1;
    }
    const std::string form = MakeLoginForm(userName, password, m_appName);
    // The length announced here is the byte count of the encoded form, the same number that is
    // handed over as the body below.
    if (m_http->SendHttpRequest(static_cast<DWORD>(form.size())) != 0) {
        LogError(kFunction, u"Send http request failed.");
        return -1;
    }
    if (m_http->SendHttpRequestData(form.data(), static_cast<DWORD>(form.size())) < 0) {
        LogError(kFunction, u"Send http request data failed.");
        return -1;
    }
    Trace(kFunction, u"End Request.");
    if (m_http->EndHttpRequest() != 0) {
        LogError(kFunction, u"End http request failed.");
        return -1;
    }
    int status = m_http->GetHttpRespStatusCode();
    if (status < 0) {
        LogError(kFunction, u"GetHttpRespStatusCode failed.");
        return -1;
    }
    Trace(kFunction, base::WFormat(u"HTTP Resp Status Code = %u", status));
    if (status != 200) {
        LogError(kFunction, u"Failed.");
        return -1;
    }
    // The answer holds the token: it is never logged.
    std::string answer;
    int length = ReadBody(answer);
    if (length < 0) {
        LogError(kFunction, u"ReadHttpRespData failed.");
        return -1;
    }
    if (length == 0) {
        LogError(kFunction, base::WFormat(u"Invalid receive length[%d]", 0));
        return -1;
    }
    if (GetAuthTokenFromData(answer) != 0) {
        LogError(kFunction, u"GetAuthTokenFromData failed.");
        return -1;
    }
    return 0;
}

// Reads the answer line by line in a set order: the user name is searched for only after the end
// of the token's line. "Auth=abc\r\nYouTubeUser=joe\n" gives the token abc and the user joe.
int CYouTubeHelper::GetAuthTokenFromData(const std::string& data)
{
    static const char kFunction[] = "CYouTubeHelper::GetAuthTokenFromData";
    size_t auth = data.find("Auth=");
    if (auth == std::string::npos) {
        LogError(kFunction, u"Failed to get token from response.");
        return -1;
    }
    size_t tokenEnd = 0;
    // 5 is the length of "Auth=", as 12 below is that of "YouTubeUser=".
    std::string token = ValueAfter(data, auth + 5, tokenEnd);
    size_t user = tokenEnd == std::string::npos ? std::string::npos : data.find("YouTubeUser=", tokenEnd);
    if (user == std::string::npos) {
        LogError(kFunction, u"Failed to get YouTube user name from response.\r\n");
        return -1;
    }
    size_t userEnd = 0;
    // The members are set only after both values are found, so an incomplete answer leaves an
    // earlier sign-in untouched.
    m_token = base::AnsiToUtf16(token);
    // The name stored is the one the service reports, not the one passed to Login; StartRequest_
    // compares it with the session's owner.
    m_userName = base::AnsiToUtf16(ValueAfter(data, user + 12, userEnd));
    m_signedIn = true;
    return 0;
}

// Builds the Atom entry as one line of UTF-8. The caller's four texts pass through XmlEscape, so
// markup characters in a title cannot break the document; the namespaces and the scheme are
// constants and go in as they are.
std::string CYouTubeHelper::MakeMetaData(const VideoMetaData& meta)
{
    std::string xml = "<?xml version='1.0' encoding='UTF-8'?>";
    xml += std::string("<entry xmlns='") + kAtomNamespace + "' xmlns:media='" + kMediaNamespace + "' xmlns:yt='" +
           kServiceNamespace + "'>";
    xml += "<media:group>";
    xml += "<media:title type='plain'>" + XmlEscape(meta.title) + "</media:title>";
    xml += "<media:description type='plain'>" + XmlEscape(meta.description) + "</media:description>";
    xml += std::string("<media:category scheme='") + kCategoryScheme + "'>" + XmlEscape(meta.category) +
           "</media:category>";
    xml += "<media:keywords>" + XmlEscape(meta.keywords) + "</media:keywords>";
    if (meta.isPrivate) xml += "<yt:private/>";
    xml += "</media:group></entry>";
    return xml;
}

// Opens a resumable session: the entry describing the video is posted, and the Location header of
// a 200 answer names the address for the bytes. url is filled only on that path. Login must have
// succeeded before, as its token goes into the headers.
int CYouTubeHelper::GetUploadUrlFromYouTube(const VideoMetaData& meta, const std::u16string& filePath,
                                            std::u16string& url)
{
    static const char kFunction[] = "CYouTubeHelper::GetUploadUrlFromYouTube";
    ExchangeCloser closer(m_http);
    if (m_http->StartHttpRequest(MakeRequest(m_endpoints.uploadHost, kUploadsPath, u"POST")) != 0) {
        LogError(kFunction, u"StartHttpRequest() failed.");
        return -1;
    }
    // Several headers travel in one string, parted by CR LF, with none after the last. Slug
    // carries the bare file name, so the local folder is not sent.
    const std::u16string headers = u"Host: " + m_endpoints.uploadHost + u"\r\n" + u"Authorization: GoogleLogin auth=" +
                                   m_token + u"\r\n" + u"GData-Version: 2\r\n" + u"X-GData-Key: key=" + m_developerKey +
                                   u"\r\n" + u"Content-Type: application/atom+xml; charset=UTF-8\r\n" + u"Slug: " +
                                   FileNameOf(filePath);
    if (!m_http->AddHttpRequestHeader(headers)) {
        LogError(kFunction, u"AddHttpRequestHeader failed.");
        return -1;
    }
    const std::string xml = MakeMetaData(meta);
    if (!Check(!xml.empty(), "metaDataSize > 0")) return -1;
    TraceA(kFunction, "Video Meta Data XML:\n" + xml + "\n");
    if (m_http->SendHttpRequest(static_cast<DWORD>(xml.size())) != 0) {
        LogError(kFunction, u"SendHttpRequest failed.");
        return -1;
    }
    if (m_http->SendHttpRequestData(xml.data(), static_cast<DWORD>(xml.size())) < 0) {
        LogError(kFunction, u"SendHttpRequestData failed.");
        return -1;
    }
    if (m_http->EndHttpRequest() != 0) {
        LogError(kFunction, u"EndHttpRequest failed.");
        return -1;
    }
    int status = m_http->GetHttpRespStatusCode();
    if (status < 0) {
        LogError(kFunction, u"GetRequestStatusCode Failed.");
        return -1;
    }
    Trace(kFunction, base::WFormat(u"HTTP Resp Status Code = %u", status));
    if (status == 200) {
        if (m_http->QueryHttpRespLocationHeader(url) != 0) {
            LogError(kFunction, u"QueryHttpRespLocationHeader failed.");
            return -1;
        }
        return 0;
    }
    LogError(kFunction, base::WFormat(u"HTTP Resp Status Code = %u", status));
    std::string body;
    // The body only serves the log here: whether or not it can be read, the call fails.
    if (ReadBody(body) > 0) {
        const std::u16string text = base::AnsiToUtf16(body);
        LogError(kFunction, base::WFormat(u"Response Content:\n %s", text.c_str()));
    }
    LogError(kFunction, u"GetUploadUrlFromYouTube failed.");
    return -1;
}

bool CYouTubeHelper::SplitUploadUrl(const std::u16string& url, std::u16string& host, std::u16string& path)
{
    std::u16string rest;
    if (url.starts_with(u"http://"))
        rest = url.substr(7);
    else if (url.starts_with(u"https://"))
        rest = url.substr(8);
    else
        return false;
    size_t slash = rest.find(u'/');
    if (slash == std::u16string::npos) return false;
    host = rest.substr(0, slash);
    path = rest.substr(slash);
    return true;
}

// Turns the last byte held into the next one to send. The end of a range is inclusive, so
// "bytes=0-32767" gives 32768. On failure next is not touched.
bool CYouTubeHelper::ParseRangeEnd(const std::u16string& range, UINT& next)
{
    size_t dash = range.find(u'-');
    if (dash == std::u16string::npos) return false;
    const std::string digits = base::Utf16ToUtf8(range.substr(dash + 1));
    // strtoull would also accept leading blanks or a sign, so the first character has to be a
    // digit.
    if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0]))) return false;
    char* end = nullptr;
    unsigned long long last = std::strtoull(digits.c_str(), &end, 10);
    // Adding 1 to 0xFFFFFFFF would wrap to 0 in a UINT and restart the upload from the beginning.
    // Numbers too long for strtoull saturate at its maximum and are refused here too.
    if (last >= 0xFFFFFFFFull) return false;
    next = static_cast<UINT>(last + 1);
    return true;
}

// Plain text search rather than XML parsing: it takes what stands between the opening text and the
// next single quote. Entities in the value are not decoded, and an empty string means that nothing
// was found.
std::string CYouTubeHelper::FindPlayerUrl(const std::string& answer)
{
    static const std::string kOpening = "media:player url='";
    size_t start = answer.find(kOpening);
    if (start == std::string::npos) {
        LogError("CYouTubeHelper::GetPlayerUrl", u"Can't find url.");
        return {};
    }
    start += kOpening.size();
    size_t end = answer.find('\'', start);
    if (end == std::string::npos) {
        LogError("CYouTubeHelper::GetPlayerUrl", u"");
        return {};
    }
    return answer.substr(start, end - start);
}

int CYouTubeHelper::GetUploadRange(UINT& startPos)
{
    static const char kFunction[] = "CYouTubeHelper::GetUploadRange";
    if (!Check(m_upload->host.size() > 0, "uploadInfo.host.size() > 0") ||
        !Check(m_upload->url.size() > 0, "uploadInfo.url.size() > 0"))
        return -1;
    startPos = 0;
    ExchangeCloser closer(m_http);
    if (m_http->StartHttpRequest(MakeRequest(m_upload->host, m_upload->url, u"PUT")) != 0 ||
        !m_http->AddHttpRequestHeader(u"Content-Range: bytes */*") || m_http->SendHttpRequest(0) != 0 ||
        m_http->EndHttpRequest() != 0)
        return -1;
    int status = m_http->GetHttpRespStatusCode();
    if (status < 0) {
        LogError(kFunction, u"GetRequestStatusCode Failed.");
        return -1;
    }
    Trace(kFunction, base::WFormat(u"HTTP Resp Status Code = %u", status));
    if (status == 201) {
        // 201 means the video already exists. The flag makes StartRequest_ skip the PUT and
        // EndRequest_ return at once, so the player address has to be taken from this answer. An
        // unreadable body does not undo the completion.
        m_upload->complete = true;
        startPos = m_upload->fileSize;
        std::string body;
        if (ReadBody(body) > 0) {
            TraceA(kFunction, "Response Content:\n " + body);
            m_playerUrl = FindPlayerUrl(body);
        }
        return 0;
    }
    // In the resumable protocol 308 means that the upload is unfinished, and the range header
    // tells which bytes are held.
    if (status == 308) {
        std::u16string range;
        if (m_http->QueryHttpRespHeader(u"range", range) != 0) return -1;
        if (!ParseRangeEnd(range, startPos)) {
            LogError(kFunction, u"Invalid range header.");
            startPos = 0;
            return -1;
        }
        Trace(kFunction, base::WFormat(u"get range header[%s]", range.c_str()));
        Trace(kFunction, base::WFormat(u"get upload resume position %u", startPos));
        return 0;
    }
    LogError(kFunction, base::WFormat(u"GetUploadRange failed. Error Code: [%d].", status));
    return -1;
}

int CYouTubeHelper::StartRequest_(const VideoMetaData& meta, UINT& startPos, const std::u16string& filePath,
                                  UINT fileSize)
{
    if (!Check(m_http != nullptr, "m_pHttpHandler != NULL")) return -1;
    if (!m_upload) m_upload = std::make_unique<UploadInfo>();
    startPos = 0;

    // A session is continued only for the same user, path and size, and only if it has an address.
    // On the first attempt host and url are empty, so no range query is sent.
    const bool sameUpload = m_upload->user == m_userName && m_upload->filePath == filePath &&
                            m_upload->fileSize == fileSize && !m_upload->host.empty() && !m_upload->url.empty();
    bool resumed = sameUpload && GetUploadRange(startPos) == 0;
    if (!resumed) {
        // Everything left from the old session is cleared before the new one is requested. If that
        // request fails, host and url stay empty and the next attempt starts afresh.
        startPos = 0;
        *m_upload = UploadInfo{m_userName, filePath, fileSize, false, {}, {}};
        std::u16string url;
        if (GetUploadUrlFromYouTube(meta, filePath, url) != 0) return -1;
        std::u16string host, path;
        if (!SplitUploadUrl(url, host, path)) {
            LogError("CYouTubeHelper::StartRequest_", u"Invalid upload url.");
            return -1;
        }
        if (!Check(host.size() > 0, "host.size() > 0")) return -1;
        m_upload->host = host;
        m_upload->url = path;
    }
    // The service already holds every byte: there is nothing left to send.
    if (m_upload->complete) return 0;

    // Created only now, since the range query and the session request each ran and closed their
    // own exchange on the same handler.
    ExchangeCloser closer(m_http);
    if (m_http->StartHttpRequest(MakeRequest(m_upload->host, m_upload->url, u"PUT")) != 0) return -1;
    if (!m_http->AddHttpRequestHeader(u"Content-Type: application/octet-stream")) return -1;
    if (startPos != 0) {
        Trace("CYouTubeHelper::StartRequest_", base::WFormat(u"Resuming a upload from %u/%u.", startPos, fileSize));
        // Both ends are inclusive. Resuming a file of 5000 bytes at 1000 sends "bytes
        // 1000-4999/5000" and announces 4000 bytes below. A start from 0 sends no such header.
        const std::u16string range = base::WFormat(u"Content-Range: bytes %u-%u/%u", startPos, fileSize - 1, fileSize);
        if (!m_http->AddHttpRequestHeader(range)) return -1;
    }
    if (m_http->SendHttpRequest(fileSize - startPos) != 0) return -1;
    closer.Keep();
    return 0;
}

// Passes on the handler's result. A negative one has already closed the exchange, so the way on is
// a new StartRequest_, which can resume from what the service holds.
int CYouTubeHelper::SendData(const void* buffer, DWORD length)
{
    int sent = m_http->SendHttpRequestData(buffer, length);
    if (sent < 0) {
        Trace("CYouTubeHelper::SendData", u"SendHttpRequestData failed.");
        m_http->CloseRequest();
    }
    return sent;
}

int CYouTubeHelper::EndRequest_()
{
    static const char kFunction[] = "CYouTubeHelper::EndRequest_";
    // No PUT was opened in this case, so there is no exchange to end and the player address is
    // already known.
    if (UploadComplete()) return 0;
    ExchangeCloser closer(m_http);
    Trace(kFunction, u"Finish Uploading Video File To YouTube.");
    if (m_http->EndHttpRequest() != 0) return -1;
    int status = m_http->GetHttpRespStatusCode();
    if (status < 0) return -1;
    Trace(kFunction, base::WFormat(u"HTTP Resp Status Code = %u", status));
    // Only 201 confirms that the video was created. After any other status m_upload keeps its
    // address, so another StartRequest_ can ask for the range again.
    if (status != 201) {
        LogError(kFunction, u"The uploading finished but not file created in server.");
        return -1;
    }
    std::string body;
    if (ReadBody(body) > 0) {
        TraceA(kFunction, "Upload Resp :\n" + body);
        m_playerUrl = FindPlayerUrl(body);
        TraceA(kFunction, "Player url: " + m_playerUrl);
    }
    return 0;
}

} // namespace skyloft
