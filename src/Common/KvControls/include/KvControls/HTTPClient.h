// The program's own HTTP/1.1 client over a TLxTCPClient.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvControls/DateTime.h"
#include "KvControls/LxSockets.h"
#include "vcl/Classes.h"

namespace kv {

// One item of a request body. An item without a name is a plain body.
struct TMultiPartFormData {
    std::string FieldName;
    std::string FileName;
    std::shared_ptr<vcl::TStream> Data;
    // A text body (sent as a form); any other stream is sent as binary.
    bool IsAnsiString = false;
};
using TMultiPartItems = std::vector<TMultiPartFormData>;

// A request that fails for another reason than a time-out or a failed send
// (no connection, a refused TLS handshake, a header or length that cannot be
// read, a body cut short or too long) ends closed, as an aborted one does.
enum THttpState : int {
    hsComplete = 0,
    hsSendFailed = 1,
    hsTimeout = 2,
    hsAborted = 3,
    hsBusy = 4,
};

class THTTPClient;
using THttpProgress = std::function<void(THTTPClient* sender, std::int64_t done, std::int64_t total)>;

class THTTPClient {
public:
    THTTPClient();
    ~THTTPClient();
    THTTPClient(const THTTPClient&) = delete;
    THTTPClient& operator=(const THTTPClient&) = delete;

    std::string Referer;
    std::string Accept = "*/*";
    std::string UserAgent = "Mozilla/4.0 (compatible; MSIE 6.00)";
    std::string DocumentName;
    int Timeout = 60000;
    std::int64_t BytesDone = 0;
    std::int64_t ContentLength = 0;
    THttpProgress OnProgress;
    int StatusCode = 0;
    std::atomic<int> State{hsComplete};
    std::vector<std::string> Headers;
    int BufferSize = 8192;
    int HttpMinorVersion = 1;
    bool AutoReferer = false;
    bool KeepAlive = true;
    bool ConnectionReused = false;
    bool AcceptEncoding = true;
    // Redirects followed for one request before it fails.
    int MaxRedirects = 10;
    // Largest body that gzip or deflate decoding may produce.
    std::int64_t MaxDecodedSize = 256ll * 1024 * 1024;
    // Largest body a response may bring, in bytes as they are stored
    // (decoded); 0 = no limit. A body that passes it fails; one whose stated
    // length passes it fails before a byte of it is read.
    std::int64_t MaxBodySize = 0;
    // Milliseconds a whole request may take, its redirects and its body
    // included; 0 = no limit. Each wait is bounded by Timeout as well.
    int RequestTimeout = 600000;
    // Longest response header line, and longest header block, in bytes.
    size_t MaxHeaderLine = 65536;
    size_t MaxHeaderBlock = 1024 * 1024;

    bool Aborted() const;
    void Reset();
    // Safe from another thread: the working thread's next read or send fails,
    // and a connection that is still being made is not used.
    void Abort();
    // A flag of the caller's that cancels as Abort does, seen even when it
    // was raised before the request began; null for none.
    void SetCancelFlag(const std::atomic<bool>* flag) { m_cancelFlag = flag; }
    void DoProgress();

    bool OpenConnection(const std::string& host, const std::string& port);
    bool Request(const std::string& url, const TMultiPartItems& body, bool head, int rangeLength = 0,
                 int rangeStart = 0, bool useRange = false, TDateTime modifiedSince = 0);
    bool Get(const std::string& url, const std::string& bodyText, bool head = false, int rangeLength = 0,
             int rangeStart = 0, bool useRange = false, TDateTime modifiedSince = 0);
    bool ReadHeaders();

    // Header accessors over Headers.
    std::string HeaderValue(const std::string& name, char separator = ':') const;
    int ParseStatusCode() const;
    std::int64_t ParseContentLength() const;
    bool IsChunked() const;
    bool IsKeepAlive() const;
    int ContentEncodingKind() const; // 1 deflate, 2 gzip, 0 none
    int KeepAliveTimeout(int* max = nullptr) const;
    TDateTime LastModified() const;
    int KeepAliveRemaining() const;
    bool StoreCookies(const std::string& hostHeader);

    // Bodies.
    std::int64_t ReadBody(vcl::TStream& target);
    bool SendBody(const TMultiPartItems& body);
    bool GetToStream(const std::string& url, const std::string& bodyText, int rangeLength, int rangeStart,
                     bool useRange, TDateTime modifiedSince, vcl::TStream& target);
    bool DownloadToFile(const std::string& url, const std::string& bodyText, int rangeLength, int rangeStart,
                        bool useRange, bool checkOnce, bool conditional, const std::string& path);

    TLxTCPClient& TcpClient() { return m_tcp; }
    // Whether the last body arrived whole (its length, or its last chunk).
    bool BodyComplete() const { return m_bodyComplete; }

private:
    bool DoRequest(const std::string& url, const TMultiPartItems& body, bool head, int rangeLength, int rangeStart,
                   bool useRange, TDateTime modifiedSince);
    bool Execute(const std::string& hostHeader, const std::string& path, const TMultiPartItems& body, bool head,
                 int rangeLength, int rangeStart, bool useRange, TDateTime modifiedSince);
    std::string BuildHeaderBlock(const std::string& method, const std::string& hostHeader, const std::string& path,
                                 const TMultiPartItems& body, int rangeLength, int rangeStart, bool useRange,
                                 TDateTime modifiedSince);
    bool Redirect(const std::string& location, const TMultiPartItems& body, int rangeLength, int rangeStart,
                  bool useRange, TDateTime modifiedSince);
    bool WaitForResponse();
    // Timeout, or less when the request's deadline comes sooner.
    int WaitTime() const;
    bool DeadlinePassed() const;
    // Connects within WaitTime; an abort during the connect fails it.
    bool ConnectNow();
    // Clears the last response, but not an abort of the request under way.
    void ResetResponse();
    // A request that failed is no longer under way.
    bool EndFailed();
    // Every Content-Length header holds the same plain decimal number.
    bool ContentLengthValid() const;
    std::int64_t ReadPlain(vcl::TStream& target);
    std::int64_t ReadChunked(vcl::TStream& target);
    bool ReadChunkSize(std::int64_t& size);
    bool ReadChunkData(std::int64_t size, vcl::TStream& target);
    bool SendMultipart(const TMultiPartItems& body);

    TLxTCPClient m_tcp;
    std::atomic<bool> m_aborted{false};
    const std::atomic<bool>* m_cancelFlag = nullptr;
    std::chrono::steady_clock::time_point m_deadline;
    std::string m_url;                      // the absolute URL of the request under way
    std::string m_path;                     // its path, for cookies
    std::vector<std::int64_t> m_bodyStarts; // where each body stream began
    bool m_secure = false;                  // that URL is https
    int m_redirects = 0;
    bool m_bodyComplete = false;
    bool m_decodeFailed = false;
};

// The bytes from a stream's position to its end; the position stays.
std::int64_t BytesLeft(vcl::TStream& stream);
// A stream's whole content from its start, as bytes; the position stays.
std::string StreamText(vcl::TStream& stream);

// URL helpers.
bool SplitUrl(const std::string& url, std::string& hostPort, std::string& path, std::string& port, std::string& host,
              std::string& documentName);
std::string UrlDirectory(const std::string& url);
std::string EncodePath(const std::string& path);
// `reference` (a Location value) made absolute against `base`.
std::string ResolveUrl(const std::string& base, const std::string& reference);

// Content decoding; false on a stream error, on input that ends before the
// stream does, or when the output would pass `limit` bytes. What was
// produced stays written.
bool InflateZlibBody(const std::string& source, vcl::TStream& target, std::int64_t limit);
bool InflateGzipBody(const std::string& source, vcl::TStream& target, std::int64_t limit);

} // namespace kv
