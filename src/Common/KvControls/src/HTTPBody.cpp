// The body side of THTTPClient: reading, content decoding, sending and
// downloads into files.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "KvControls/HTTPClient.h"
#include "base/Debug.h"

namespace kv {

namespace {

const char* const DelimiterLine = "-----------------------------7d7da1b60556\r\n";

std::string HtmlEncode(const std::string& text) {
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

std::int64_t BytesLeft(std::istream& stream) {
    const auto here = stream.tellg();
    if (here < 0)
        return 0;
    stream.seekg(0, std::ios::end);
    const auto end = stream.tellg();
    stream.seekg(here);
    return end < here ? 0 : static_cast<std::int64_t>(end - here);
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

} // namespace

// ---- decoding --------------------------------------------------------------

bool InflateStream(const std::string& source, int windowBits, std::ostream& target, std::int64_t limit) {
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK) {
        OutputDebugStringA("ZLibDecompress Error");
        return false;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.data()));
    zs.avail_in = static_cast<uInt>(source.size());
    std::vector<char> out(32768);
    std::int64_t produced = 0;
    bool ok = false;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        const uInt before = zs.avail_in;
        const int r = inflate(&zs, Z_NO_FLUSH);
        const size_t have = out.size() - zs.avail_out;
        if (produced + static_cast<std::int64_t>(have) > limit)
            break;
        target.write(out.data(), static_cast<std::streamsize>(have));
        produced += static_cast<std::int64_t>(have);
        if (r == Z_STREAM_END) {
            ok = true;
            break;
        }
        // An error, or input used up before the stream's end: nothing more can come.
        if (r != Z_OK || (have == 0 && zs.avail_in == before))
            break;
    }
    inflateEnd(&zs);
    if (!ok)
        OutputDebugStringA("ZLibDecompress Error");
    return ok;
}

bool InflateZlibBody(const std::string& source, std::ostream& target, std::int64_t limit) {
    const bool zlibHeader = source.size() >= 2 &&
        (static_cast<unsigned char>(source[0]) * 256 + static_cast<unsigned char>(source[1])) % 31 == 0;
    // Some servers send the deflate data without the zlib wrapper.
    return InflateStream(source, zlibHeader ? MAX_WBITS : -MAX_WBITS, target, limit);
}

bool InflateGzipBody(const std::string& source, std::ostream& target, std::int64_t limit) {
    // zlib reads the gzip header itself and checks the trailer's CRC and size.
    return InflateStream(source, MAX_WBITS + 16, target, limit);
}

// ---- reading ---------------------------------------------------------------

std::int64_t THTTPClient::ReadBody(std::ostream& target) {
    BytesDone = 0;
    m_bodyComplete = false;
    m_decodeFailed = false;
    if (StatusCode == 304) {
        if (OnProgress)
            OnProgress(this, 100, 100);
        m_bodyComplete = true;
        return 0;
    }
    const int coding = ContentEncodingKind();
    std::ostringstream raw;
    std::ostream& sink = coding != 0 ? static_cast<std::ostream&>(raw) : target;
    const std::int64_t n = IsChunked() ? ReadChunked(sink) : ReadPlain(sink);
    if (coding != 0) {
        const std::string bytes = raw.str();
        const bool decoded = coding == 1 ? InflateZlibBody(bytes, target, MaxDecodedSize)
                                         : InflateGzipBody(bytes, target, MaxDecodedSize);
        m_decodeFailed = !decoded;
    }
    if (!IsKeepAlive())
        Abort();
    else if (!m_bodyComplete)
        m_tcp.Shutdown();   // it holds an unknown rest of this body
    return n;
}

std::int64_t THTTPClient::ReadPlain(std::ostream& target) {
    // A Content-Length of 0 is a complete empty body; no length at all means
    // the body runs until the peer closes or the wait times out.
    const bool hasLength = !HeaderValue("Content-Length").empty();
    std::vector<char> buffer(static_cast<size_t>(std::max(BufferSize, 1)));
    std::int64_t total = 0;
    bool ended = hasLength && ContentLength <= 0;
    while (!ended && WaitForResponse()) {
        int want = static_cast<int>(buffer.size());
        if (ContentLength > 0)
            want = static_cast<int>(std::min<std::int64_t>(want, ContentLength - total));
        const int n = m_tcp.Read(buffer.data(), want);
        if (n <= 0)
            break;
        target.write(buffer.data(), n);
        BytesDone += n;
        total += n;
        DoProgress();
        ended = ContentLength > 0 && total >= ContentLength;
    }
    m_bodyComplete = hasLength ? total >= ContentLength : true;
    return total;
}

std::int64_t THTTPClient::ReadChunked(std::ostream& target) {
    std::int64_t total = 0;
    for (;;) {
        std::int64_t size = 0;
        if (!ReadChunkSize(size))
            break;
        if (size > 0)
            ContentLength += size;
        if (!ReadChunkData(size, target))
            break;
        total += size;
        if (size == 0) {
            m_bodyComplete = true;
            break;
        }
    }
    return total;
}

bool THTTPClient::ReadChunkSize(std::int64_t& size) {
    using Clock = std::chrono::steady_clock;
    char peeked[51];
    int lastCount = -1;
    auto grewAt = Clock::now();
    while (WaitForResponse()) {
        const int n = m_tcp.Peek(peeked, sizeof peeked);
        if (n <= 0)
            return false;
        if (n != lastCount) {
            lastCount = n;
            grewAt = Clock::now();
        } else if (Clock::now() - grewAt > std::chrono::milliseconds(Timeout)) {
            return false;
        }
        const std::string_view view(peeked, static_cast<size_t>(n));
        size_t start = 0;
        while (start < view.size() && (view[start] == '\r' || view[start] == '\n'))
            ++start;
        const size_t end = view.find("\r\n", start);
        if (end != std::string_view::npos) {
            if (end - start > 13)
                return false;
            std::string_view text = view.substr(start, end - start);
            const size_t cut = text.find(';') != std::string_view::npos ? text.find(';') : text.find(' ');
            text = text.substr(0, cut);
            // A size line that is not a hexadecimal number means the stream is lost.
            if (text.empty() || !std::all_of(text.begin(), text.end(), IsHex))
                return false;
            const std::int64_t value = std::stoll(std::string(text), nullptr, 16);
            char consumed[51];
            int done = 0;
            const int count = static_cast<int>(end + 2);
            while (done < count) {
                const int r = m_tcp.Read(consumed + done, count - done);
                if (r <= 0)
                    return false;
                done += r;
            }
            size = value;
            return true;
        }
        if (n > 50)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool THTTPClient::ReadChunkData(std::int64_t size, std::ostream& target) {
    std::vector<char> buffer(static_cast<size_t>(std::max(BufferSize, 1)));
    std::int64_t done = 0;
    while (done < size && WaitForResponse()) {
        const int want = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), size - done));
        const int n = m_tcp.Read(buffer.data(), want);
        if (n <= 0)
            break;
        target.write(buffer.data(), n);
        BytesDone += n;
        done += n;
        DoProgress();
    }
    if (done != size)
        return false;
    // The line end after the data; one that has not arrived yet is skipped
    // by the next size line.
    std::string rest;
    m_tcp.ReadLn(rest, 0, "\r\n");
    return true;
}

// ---- sending ---------------------------------------------------------------

bool THTTPClient::SendBody(const TMultiPartItems& body) {
    if (body.size() == 1 && body[0].FieldName.empty()) {
        if (!body[0].Data)
            return true;
        const std::int64_t left = BytesLeft(*body[0].Data);
        return m_tcp.SendStream(body[0].Data.get()) >= left;
    }
    return SendMultipart(body);
}

bool THTTPClient::SendMultipart(const TMultiPartItems& body) {
    BytesDone = 0;
    ContentLength = 0;
    const std::string delimiter = DelimiterLine;
    std::vector<std::string> partHeaders(body.size());
    std::int64_t length = static_cast<std::int64_t>(delimiter.size());
    for (size_t i = 0; i < body.size(); ++i) {
        const TMultiPartFormData& item = body[i];
        if (!item.Data)
            continue;
        item.Data->clear();
        item.Data->seekg(0);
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
    if (!send("Content-Length:" + std::to_string(length) + "\r\n\r\n") || !send(delimiter))
        return false;
    std::vector<char> buffer(static_cast<size_t>(std::max(BufferSize, 1)));
    for (size_t i = 0; i < body.size(); ++i) {
        const TMultiPartFormData& item = body[i];
        if (!item.Data)
            continue;
        if (!send(partHeaders[i]))
            return false;
        for (;;) {
            item.Data->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const int n = static_cast<int>(item.Data->gcount());
            if (n <= 0)
                break;
            if (m_tcp.Send(buffer.data(), n) != n)
                return false;
            BytesDone += n;
            DoProgress();
        }
        if (!send("\r\n") || !send(delimiter))
            return false;
    }
    return true;
}

// ---- downloads ---------------------------------------------------------------

bool THTTPClient::GetToStream(const std::string& url, const std::string& bodyText, int rangeLength, int rangeStart,
                              bool useRange, TDateTime modifiedSince, std::ostream& target) {
    if (!Get(url, bodyText, false, rangeLength, rangeStart, useRange, modifiedSince))
        return false;
    const std::int64_t n = ReadBody(target);
    // A body short of its announced length, without its last chunk, or
    // whose decoding failed is no success.
    const bool ok = n >= ContentLength && m_bodyComplete && !m_decodeFailed && target.good();
    if (ok)
        State = hsComplete;
    return ok;
}

namespace {

struct FileTimes {
    TDateTime lastAccess = 0;
    TDateTime lastWrite = 0;
};

TDateTime LocalFromTimespec(const timespec& t) {
    std::tm local{};
    localtime_r(&t.tv_sec, &local);
    return UnixToDateTime(static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9 + static_cast<double>(local.tm_gmtoff));
}

// Local date-time -> seconds since 1970 (UTC).
timespec TimespecFromLocal(TDateTime local) {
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

bool GetFileTimes(const std::string& path, FileTimes& times) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    times.lastAccess = LocalFromTimespec(st.st_atim);
    times.lastWrite = LocalFromTimespec(st.st_mtim);
    return true;
}

bool SameDay(TDateTime a, TDateTime b) { return std::floor(a) == std::floor(b); }

// Writes through a file beside the target that replaces it only when whole.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path) : m_path(path), m_temp(path + ".part") {
        m_stream.open(m_temp, std::ios::binary | std::ios::trunc);
    }
    ~ReplacingFile() {
        if (!m_committed) {
            m_stream.close();
            std::remove(m_temp.c_str());
        }
    }
    bool IsOpen() const { return m_stream.is_open(); }
    std::ostream& Stream() { return m_stream; }
    bool Commit() {
        m_stream.close();
        if (m_stream.fail() || std::rename(m_temp.c_str(), m_path.c_str()) != 0)
            return false;
        m_committed = true;
        return true;
    }
private:
    std::string m_path, m_temp;
    std::ofstream m_stream;
    bool m_committed = false;
};

} // namespace

bool THTTPClient::DownloadToFile(const std::string& url, const std::string& bodyText, int rangeLength,
                                 int rangeStart, bool useRange, bool checkOnce, bool conditional,
                                 const std::string& path) {
    bool ok;
    bool written = false;
    if (checkOnce || conditional) {
        FileTimes times;
        const bool exists = GetFileTimes(path, times);
        if (exists && SameDay(times.lastAccess, Now()))
            return true;
        std::ostringstream memory;
        ok = GetToStream(url, bodyText, rangeLength, rangeStart, useRange, exists ? times.lastWrite : 0, memory);
        const std::string bytes = memory.str();
        if (ok && !bytes.empty()) {
            ReplacingFile file(path);
            if (!file.IsOpen())
                return false;
            file.Stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!file.Commit())
                return false;
            written = true;
        }
    } else {
        ReplacingFile file(path);
        if (!file.IsOpen())
            return false;
        ok = GetToStream(url, bodyText, rangeLength, rangeStart, useRange, 0, file.Stream());
        if (ok) {
            if (!file.Commit())
                return false;
            written = true;
        }
    }
    if (!ok)
        return false;
    // The last-access time marks the day of the last check.
    timespec stamps[2];
    stamps[0].tv_nsec = UTIME_OMIT;
    stamps[1].tv_nsec = UTIME_OMIT;
    if (written) {
        const TDateTime modified = LastModified();
        if (modified != 0)
            stamps[1] = TimespecFromLocal(modified);
    } else {
        stamps[0].tv_nsec = UTIME_NOW;
    }
    utimensat(AT_FDCWD, path.c_str(), stamps, 0);
    return true;
}

} // namespace kv
