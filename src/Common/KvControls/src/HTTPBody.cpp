// The body side of THTTPClient: reading, content decoding, sending and
// downloads into files.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "KvControls/HTTPClient.h"
#include "base/Debug.h"
#include "base/WString.h"
#include "LxControls/LxClasses.h"

namespace kv {

namespace {

const char* const DelimiterLine = "-----------------------------7d7da1b60556\r\n";

std::string HtmlEncode(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Writes all of `data`; false when the stream took less.
bool WriteAll(vcl::TStream& target, const char* data, std::int64_t size)
{
    return size <= 0 || target.Write(data, size) == size;
}

bool IsHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

// ---- decoding ---------------------------------------------------------------

namespace {

// Decodes a gzip or deflate body while it is written, so that no more than
// one block of it is ever held, and writes the decoded bytes to the target.
// A stream error or output past the limit makes every later write take
// nothing, which ends the reading of the body. It is a sink only: reading
// answers nothing and the position is the count of bytes taken.
class InflatingStream : public vcl::TStream {
public:
    InflatingStream(int coding, vcl::TStream& target, std::int64_t limit)
        : m_coding(coding), m_target(target), m_limit(limit), m_out(32768)
    {
    }
    ~InflatingStream() override
    {
        if (m_started) inflateEnd(&m_zs);
    }
    InflatingStream(const InflatingStream&) = delete;
    InflatingStream& operator=(const InflatingStream&) = delete;

    // True when the compressed stream ended whole and nothing failed.
    bool Finish()
    {
        if (!m_failed && !m_started && !m_head.empty() && Start()) Inflate(m_head.data(), m_head.size());
        if (!m_ended) OutputDebugStringA("ZLibDecompress Error");
        return m_ended && !m_failed;
    }

    LONGLONG Write(const void* buffer, LONGLONG count) override
    {
        if (count <= 0 || !Take(static_cast<const char*>(buffer), static_cast<size_t>(count))) return 0;
        m_taken += count;
        return count;
    }
    LONGLONG Read(void*, LONGLONG) override { return 0; }
    LONGLONG Seek(LONGLONG, vcl::TSeekOrigin) override { return m_taken; }
    void SetSize(LONGLONG) override {}

private:
    bool Take(const char* data, size_t size)
    {
        if (m_failed) return false;
        if (m_ended) return true; // what follows the stream's end is not part of it
        if (!m_started) {
            // Deflate data comes with or without the zlib wrapper; its first
            // two bytes tell which.
            m_head.append(data, size);
            if (m_coding == 1 && m_head.size() < 2) return true;
            if (!Start()) return false;
            const std::string head = std::move(m_head);
            m_head.clear();
            return Inflate(head.data(), head.size());
        }
        return Inflate(data, size);
    }

    bool Start()
    {
        int windowBits = MAX_WBITS + 16; // zlib reads the gzip header and checks its trailer
        if (m_coding == 1) {
            const bool zlibHeader =
                m_head.size() >= 2 &&
                (static_cast<unsigned char>(m_head[0]) * 256 + static_cast<unsigned char>(m_head[1])) % 31 == 0;
            windowBits = zlibHeader ? MAX_WBITS : -MAX_WBITS;
        }
        if (inflateInit2(&m_zs, windowBits) != Z_OK) return Fail();
        m_started = true;
        return true;
    }

    bool Inflate(const char* data, size_t size)
    {
        m_zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_zs.avail_in = static_cast<uInt>(size);
        while (!m_ended) {
            m_zs.next_out = reinterpret_cast<Bytef*>(m_out.data());
            m_zs.avail_out = static_cast<uInt>(m_out.size());
            const uInt inBefore = m_zs.avail_in;
            const int r = inflate(&m_zs, Z_NO_FLUSH);
            const size_t have = m_out.size() - m_zs.avail_out;
            if (m_produced + static_cast<std::int64_t>(have) > m_limit) return Fail();
            if (!WriteAll(m_target, m_out.data(), static_cast<std::int64_t>(have))) return Fail();
            m_produced += static_cast<std::int64_t>(have);
            if (r == Z_STREAM_END)
                m_ended = true;
            else if (r != Z_OK && r != Z_BUF_ERROR)
                return Fail();
            else if (m_zs.avail_in == 0 && m_zs.avail_out != 0)
                break; // all taken: the rest has not arrived yet
            else if (have == 0 && m_zs.avail_in == inBefore)
                return Fail();
        }
        return true;
    }

    bool Fail()
    {
        m_failed = true;
        return false;
    }

    int m_coding;
    vcl::TStream& m_target;
    std::int64_t m_limit;
    std::vector<char> m_out;
    z_stream m_zs{};
    std::string m_head;
    std::int64_t m_produced = 0;
    bool m_started = false;
    bool m_ended = false;
    bool m_failed = false;
    LONGLONG m_taken = 0;
};

// Passes writes on to the target until they would take it past `limit`
// bytes; from then on every write takes nothing, which ends the reading of
// the body. A sink only, as the inflater is.
class BoundedStream : public vcl::TStream {
public:
    BoundedStream(vcl::TStream& target, std::int64_t limit) : m_target(target), m_limit(limit) {}

    LONGLONG Write(const void* buffer, LONGLONG count) override
    {
        if (count <= 0 || count > m_limit - m_taken) return 0;
        const LONGLONG written = m_target.Write(buffer, count);
        m_taken += std::max<LONGLONG>(written, 0);
        return written;
    }
    LONGLONG Read(void*, LONGLONG) override { return 0; }
    LONGLONG Seek(LONGLONG, vcl::TSeekOrigin) override { return m_taken; }
    void SetSize(LONGLONG) override {}

private:
    vcl::TStream& m_target;
    std::int64_t m_limit;
    LONGLONG m_taken = 0;
};

bool InflateBody(int coding, const std::string& source, vcl::TStream& target, std::int64_t limit)
{
    InflatingStream inflater(coding, target, limit);
    WriteAll(inflater, source.data(), static_cast<std::int64_t>(source.size()));
    return inflater.Finish();
}

} // namespace

bool InflateZlibBody(const std::string& source, vcl::TStream& target, std::int64_t limit)
{
    return InflateBody(1, source, target, limit);
}

bool InflateGzipBody(const std::string& source, vcl::TStream& target, std::int64_t limit)
{
    return InflateBody(2, source, target, limit);
}

// ---- reading ---------------------------------------------------------------

std::int64_t THTTPClient::ReadBody(vcl::TStream& target)
{
    BytesDone = 0;
    m_bodyComplete = false;
    m_decodeFailed = false;
    if (StatusCode == 304) {
        if (OnProgress) OnProgress(this, 100, 100);
        m_bodyComplete = true;
        return 0;
    }
    const std::int64_t limit = MaxBodySize > 0 ? MaxBodySize : INT64_MAX;
    if (ContentLength > limit) {
        m_tcp.Close(); // the body is not read: the connection holds it
        return 0;
    }
    BoundedStream bounded(target, limit);
    const int coding = ContentEncodingKind();
    InflatingStream decoding(coding, bounded, MaxDecodedSize);
    vcl::TStream& sink = coding != 0 ? static_cast<vcl::TStream&>(decoding) : bounded;
    const std::int64_t n = IsChunked() ? ReadChunked(sink) : ReadPlain(sink);
    if (coding != 0) m_decodeFailed = !decoding.Finish();
    // A connection holding an unknown rest of this body is closed, so that
    // its unread bytes reset it: a peer that sends without end learns that
    // nobody takes them any more (a shutdown alone leaves it waiting on a
    // full window). One the server closes is shut down.
    if (!m_bodyComplete)
        m_tcp.Close();
    else if (!IsKeepAlive())
        m_tcp.Shutdown();
    if (!IsKeepAlive() && State == hsBusy) State = hsAborted;
    return n;
}

std::int64_t THTTPClient::ReadPlain(vcl::TStream& target)
{
    // A Content-Length of 0 is a complete empty body; no length at all means
    // the body runs until the peer closes or the wait times out.
    const bool hasLength = !HeaderValue("Content-Length").empty();
    std::vector<char> buffer(static_cast<size_t>(std::max(BufferSize, 1)));
    std::int64_t total = 0;
    bool ended = hasLength && ContentLength <= 0;
    bool written = true;
    while (!ended && written && WaitForResponse()) {
        int want = static_cast<int>(buffer.size());
        if (ContentLength > 0) want = static_cast<int>(std::min<std::int64_t>(want, ContentLength - total));
        const int n = m_tcp.Read(buffer.data(), want);
        if (n <= 0) break;
        written = WriteAll(target, buffer.data(), n);
        BytesDone += n;
        total += n;
        DoProgress();
        ended = ContentLength > 0 && total >= ContentLength;
    }
    m_bodyComplete = written && (hasLength ? total >= ContentLength : true);
    return total;
}

std::int64_t THTTPClient::ReadChunked(vcl::TStream& target)
{
    std::int64_t total = 0;
    for (;;) {
        std::int64_t size = 0;
        if (!ReadChunkSize(size)) break;
        if (size > 0) ContentLength += size;
        if (!ReadChunkData(size, target)) break;
        total += size;
        if (size == 0) {
            m_bodyComplete = true;
            break;
        }
    }
    return total;
}

bool THTTPClient::ReadChunkSize(std::int64_t& size)
{
    // The line end after the previous chunk's data may still come first.
    std::string line;
    for (int emptyLines = 0; line.empty(); ++emptyLines) {
        // A size line of more than 13 characters is refused, so a peer
        // cannot feed one without end.
        if (emptyLines > 1 || !WaitForResponse() || !m_tcp.ReadLn(line, WaitTime(), "\r\n", 13)) return false;
    }
    const size_t cut = line.find(';') != std::string::npos ? line.find(';') : line.find(' ');
    const std::string text = line.substr(0, cut);
    // A size line that is not a hexadecimal number means the stream is lost.
    if (text.empty() || !std::all_of(text.begin(), text.end(), IsHex)) return false;
    size = std::stoll(text, nullptr, 16);
    return true;
}

bool THTTPClient::ReadChunkData(std::int64_t size, vcl::TStream& target)
{
    std::vector<char> buffer(static_cast<size_t>(std::max(BufferSize, 1)));
    std::int64_t done = 0;
    bool written = true;
    while (done < size && written && WaitForResponse()) {
        const int want = static_cast<int>(
            std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), size - done));
        const int n = m_tcp.Read(buffer.data(), want);
        if (n <= 0) break;
        written = WriteAll(target, buffer.data(), n);
        BytesDone += n;
        done += n;
        DoProgress();
    }
    if (done != size || !written) return false;
    // The line end after the data; one that has not arrived yet is skipped
    // by the next size line.
    std::string rest;
    m_tcp.ReadLn(rest, 0, "\r\n");
    return true;
}

// ---- sending ---------------------------------------------------------------

bool THTTPClient::SendBody(const TMultiPartItems& body)
{
    if (body.size() == 1 && body[0].FieldName.empty()) {
        if (!body[0].Data) return true;
        const std::int64_t left = BytesLeft(*body[0].Data);
        return m_tcp.SendStream(body[0].Data.get()) >= left;
    }
    return SendMultipart(body);
}

bool THTTPClient::SendMultipart(const TMultiPartItems& body)
{
    BytesDone = 0;
    ContentLength = 0;
    const std::string delimiter = DelimiterLine;
    std::vector<std::string> partHeaders(body.size());
    std::int64_t length = static_cast<std::int64_t>(delimiter.size());
    for (size_t i = 0; i < body.size(); ++i) {
        const TMultiPartFormData& item = body[i];
        if (!item.Data) continue;
        item.Data->SetPosition(0);
        std::string header = "Content-Disposition: form-data;";
        if (!item.FileName.empty())
            header += " name=\"" + HtmlEncode(item.FieldName) + "\"; filename=\"" + HtmlEncode(item.FileName) +
                      "\"\r\nContent-Type:file\r\n\r\n";
        else
            header += " name=\"" + HtmlEncode(item.FieldName) + "\"\r\n\r\n";
        partHeaders[i] = header;
        const std::int64_t size = BytesLeft(*item.Data);
        ContentLength += size;
        length += static_cast<std::int64_t>(header.size()) + size + static_cast<std::int64_t>(delimiter.size()) + 2;
    }
    auto send = [this](const std::string& text) { return m_tcp.SendText(text) > 0; };
    if (!send("Content-Length:" + std::to_string(length) + "\r\n\r\n") || !send(delimiter)) return false;
    std::vector<char> buffer(static_cast<size_t>(std::max(BufferSize, 1)));
    for (size_t i = 0; i < body.size(); ++i) {
        const TMultiPartFormData& item = body[i];
        if (!item.Data) continue;
        if (!send(partHeaders[i])) return false;
        for (;;) {
            const int n = static_cast<int>(item.Data->Read(buffer.data(), static_cast<LONGLONG>(buffer.size())));
            if (n <= 0) break;
            if (m_tcp.Send(buffer.data(), n) != n) return false;
            BytesDone += n;
            DoProgress();
        }
        if (!send("\r\n") || !send(delimiter)) return false;
    }
    return true;
}

// ---- downloads ---------------------------------------------------------------

bool THTTPClient::GetToStream(const std::string& url, const std::string& bodyText, int rangeLength, int rangeStart,
                              bool useRange, TDateTime modifiedSince, vcl::TStream& target)
{
    if (!Get(url, bodyText, false, rangeLength, rangeStart, useRange, modifiedSince)) return false;
    const std::int64_t n = ReadBody(target);
    // A body short of its announced length, without its last chunk, or
    // whose decoding failed is no success.
    const bool ok = n >= ContentLength && m_bodyComplete && !m_decodeFailed;
    if (!ok) return EndFailed();
    State = hsComplete;
    return true;
}

namespace {

struct FileTimes {
    TDateTime lastAccess = 0;
    TDateTime lastWrite = 0;
};

TDateTime LocalFromTimespec(const timespec& t)
{
    std::tm local{};
    localtime_r(&t.tv_sec, &local);
    return UnixToDateTime(static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9 + static_cast<double>(local.tm_gmtoff));
}

// Local date-time -> seconds since 1970 (UTC).
timespec TimespecFromLocal(TDateTime local)
{
    const double approx = DateTimeToUnix(local);
    std::time_t guess = static_cast<std::time_t>(std::floor(approx));
    std::tm tm{};
    localtime_r(&guess, &tm);
    const double seconds = approx - static_cast<double>(tm.tm_gmtoff);
    timespec t{};
    t.tv_sec = static_cast<std::time_t>(std::floor(seconds));
    t.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    return t;
}

bool GetFileTimes(const std::string& path, FileTimes& times)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    times.lastAccess = LocalFromTimespec(st.st_atim);
    times.lastWrite = LocalFromTimespec(st.st_mtim);
    return true;
}

bool SameDay(TDateTime a, TDateTime b)
{
    return std::floor(a) == std::floor(b);
}

// Writes through a file beside the target that replaces it only when whole.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path) : m_path(path), m_temp(path + ".part")
    {
        try {
            m_stream = std::make_unique<lx::TWideFileStream>(base::Utf8ToUtf16(m_temp), vcl::fmCreate);
        } catch (const vcl::EStreamError&) {
            m_stream.reset();
        }
    }
    ~ReplacingFile()
    {
        if (m_stream && !m_committed) {
            m_stream.reset();
            std::remove(m_temp.c_str());
        }
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    bool IsOpen() const { return m_stream != nullptr; }
    vcl::TStream& Stream() { return *m_stream; }
    bool Commit()
    {
        m_stream.reset();
        if (std::rename(m_temp.c_str(), m_path.c_str()) != 0) return false;
        m_committed = true;
        return true;
    }

private:
    std::string m_path, m_temp;
    std::unique_ptr<lx::TWideFileStream> m_stream;
    bool m_committed = false;
};

} // namespace

bool THTTPClient::DownloadToFile(const std::string& url, const std::string& bodyText, int rangeLength, int rangeStart,
                                 bool useRange, bool checkOnce, bool conditional, const std::string& path)
{
    const bool checked = checkOnce || conditional;
    FileTimes times;
    const bool exists = checked && GetFileTimes(path, times);
    if (exists && SameDay(times.lastAccess, Now())) return true;
    // The body goes to a file beside the target, never whole into memory;
    // it replaces the target only when it arrived whole (and, for a checked
    // download, was not empty: a 304 leaves the file as it is).
    ReplacingFile file(path);
    if (!file.IsOpen()) return false;
    if (!GetToStream(url, bodyText, rangeLength, rangeStart, useRange, exists ? times.lastWrite : 0, file.Stream()))
        return false;
    const bool written = !checked || file.Stream().Position() > 0;
    if (written && !file.Commit()) return false;
    // The last-access time marks the day of the last check.
    timespec stamps[2];
    stamps[0].tv_nsec = UTIME_OMIT;
    stamps[1].tv_nsec = UTIME_OMIT;
    if (written) {
        const TDateTime modified = LastModified();
        if (modified != 0) stamps[1] = TimespecFromLocal(modified);
    } else {
        stamps[0].tv_nsec = UTIME_NOW;
    }
    utimensat(AT_FDCWD, path.c_str(), stamps, 0);
    return true;
}

} // namespace kv
