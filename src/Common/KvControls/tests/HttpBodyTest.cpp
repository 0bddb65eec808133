/*
 * Runs THTTPClient against a local Python peer and checks what becomes of a response body on its
 * way to the caller's stream or file: chunked, plain, compressed, cut short, or too large for its
 * target. Each test gets its own peer from the fixture. Other tests send bodies and read them back
 * from the peer's echo, and the inflate functions are also called directly on data packed here.
 * The download tests depend on the order of their steps, since file times and the peer's memory of
 * the last request carry over from one step to the next.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <zlib.h>

#include "KvControls/CookieMgr.h"
#include "KvControls/HTTPClient.h"
#include "LxControls/LxClasses.h"
#include "Peers.h"
#include "testing/TestSupport.h"

using namespace kv;

namespace {

const std::string Pattern = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A target with room for `room` bytes that takes nothing more, as a full
// disk does.
class FullStream : public vcl::TStream {
public:
    explicit FullStream(LONGLONG room) : m_room(room) {}
    LONGLONG Read(void*, LONGLONG) override { return 0; }
    LONGLONG Write(const void*, LONGLONG count) override
    {
        // With room for 10, a write of 26 returns 10 and the next returns 0. The short count is
        // the only sign of failure; nothing is thrown.
        const LONGLONG n = std::max<LONGLONG>(0, std::min(count, m_room - m_size));
        m_size += n;
        return n;
    }
    LONGLONG Seek(LONGLONG, vcl::TSeekOrigin) override { return m_size; }
    void SetSize(LONGLONG) override {}

private:
    LONGLONG m_room;
    LONGLONG m_size = 0;
};

} // namespace

class HttpBodyTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test talks to a peer that
    // did not start.
    void SetUp() override { ASSERT_TRUE(peer.Start({"http"})); }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(peer.port) + path; }
    bool Get(THTTPClient& http, const std::string& path, std::string& body)
    {
        lx::TAnsiStringStream out("");
        const bool ok = http.GetToStream(Url(path), "", 0, 0, false, 0, out);
        // Copied on failure too, so that tests can check how much arrived before the error.
        body = out.DataString;
        return ok;
    }
    kvtest::PythonPeer peer;
};

TEST_F(HttpBodyTest, ChunkedBodies)
{
    THTTPClient http;
    std::string body;
    ASSERT_TRUE(Get(http, "/chunked", body));
    EXPECT_EQ(body, Pattern.substr(0, 26));
    // A chunked reply announces no length up front; afterwards the field holds the decoded size.
    EXPECT_EQ(http.ContentLength, 26);
    ASSERT_TRUE(Get(http, "/chunked-split", body));
    EXPECT_EQ(body, Pattern.substr(0, 26) + "hello");
    // Reuse needs the first reply read to its very end, or its leftover bytes would be taken for
    // the start of the next one.
    EXPECT_TRUE(http.ConnectionReused);
    // Broken chunking fails the body.
    for (const char* path : {"/chunked-bad", "/chunked-long", "/chunked-nolast"}) {
        // A new client for each path keeps one broken reply from affecting the next request.
        THTTPClient fresh;
        EXPECT_FALSE(Get(fresh, path, body)) << path;
    }
}

TEST_F(HttpBodyTest, PlainBodiesOfEveryShape)
{
    THTTPClient http;
    // Keeps the wait for the missing part of "/short" to about a second.
    http.Timeout = 1000;
    std::string body;
    ASSERT_TRUE(Get(http, "/split", body));
    EXPECT_EQ(body, "0123456789");
    ASSERT_TRUE(Get(http, "/noclen", body));
    EXPECT_EQ(body, Repeat(Pattern, 10));
    // A body that stops short of its announced length fails by time-out.
    EXPECT_FALSE(Get(http, "/short", body));
    // The bytes that did arrive are still handed over, so a caller must go by the result and not
    // by the stream having content.
    EXPECT_EQ(body.size(), 50u);
    EXPECT_EQ(http.State, hsTimeout);
}

TEST_F(HttpBodyTest, DecodesGzipAndDeflate)
{
    for (const char* path : {"/gzip", "/gzip-name", "/deflate", "/rawdeflate"}) {
        THTTPClient http;
        std::string body;
        ASSERT_TRUE(Get(http, path, body)) << path;
        EXPECT_EQ(body, Repeat(Pattern, 100)) << path;
    }
    THTTPClient http;
    std::string body;
    EXPECT_FALSE(Get(http, "/gzip-bad", body));
    // The cap applies to the inflated size, so a small compressed reply can exceed it. Output
    // written before the failure must stay within the cap as well.
    http.MaxDecodedSize = 1024 * 1024;
    EXPECT_FALSE(Get(http, "/gzip-bomb", body));
    EXPECT_LE(body.size(), 1024u * 1024u);
}

TEST_F(HttpBodyTest, ATargetThatTakesLessFailsTheBody)
{
    for (const char* path : {"/plain?n=100", "/chunked", "/gzip"}) {
        THTTPClient http;
        // Ten bytes are fewer than any of these bodies yields: 100 plain, 26 from the chunks, 3600
        // after inflating.
        FullStream full(10);
        EXPECT_FALSE(http.GetToStream(Url(path), "", 0, 0, false, 0, full)) << path;
        EXPECT_NE(http.State, hsComplete) << path;
    }
}

TEST(Inflate, StopsOnTruncatedOrBrokenInput)
{
    const std::string data = Repeat(Pattern, 50);
    // compressBound gives the worst case. compress takes the capacity in size and returns the real
    // length there, so the string must be cut to it, or zero bytes would trail the packed data.
    std::string packed(compressBound(data.size()), '\0');
    uLongf size = packed.size();
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                       data.size()),
              Z_OK);
    packed.resize(size);
    lx::TAnsiStringStream whole(""), cut(""), garbage("");
    EXPECT_TRUE(InflateZlibBody(packed, whole, 1 << 20));
    EXPECT_EQ(whole.DataString, data);
    // Half a stream lacks its end marker, which must count as failure even though some output
    // could be produced.
    EXPECT_FALSE(InflateZlibBody(packed.substr(0, packed.size() / 2), cut, 1 << 20));
    EXPECT_FALSE(InflateGzipBody("not gzip at all", garbage, 1 << 20));
}

TEST_F(HttpBodyTest, MultipartAnnouncesTheLengthItSends)
{
    THTTPClient http;
    TMultiPartItems items(2);
    items[0].FieldName = "note";
    items[0].Data = std::make_shared<lx::TAnsiStringStream>("a<b");
    items[1].FieldName = "file";
    // The quote in the name would end the quoted filename early, so it is expected as "&quot;" in
    // the part header.
    items[1].FileName = "x\"y.bin";
    items[1].Data = std::make_shared<lx::TAnsiStringStream>(std::string(100, 'z'));
    ASSERT_TRUE(http.Request(Url("/echo"), items, false));
    lx::TAnsiStringStream out("");
    // Request leaves the reply's body unread; this call fetches it.
    http.ReadBody(out);
    const std::string echo = out.DataString;
    // The echo is the request as the peer received it, so the first blank line parts its header
    // from the multipart body.
    const size_t end = echo.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    const std::string head = echo.substr(0, end);
    const std::string sent = echo.substr(end + 4);
    const size_t at = head.find("Content-Length:");
    ASSERT_NE(at, std::string::npos);
    // 15 is the length of "Content-Length:"; stoul skips a space after it.
    EXPECT_EQ(std::stoul(head.substr(at + 15)), sent.size());
    EXPECT_NE(head.find("Content-Type:multipart/form-data; boundary=---------------------------7d7da1b60556"),
              std::string::npos);
    EXPECT_NE(
        sent.find("name=\"file\"; filename=\"x&quot;y.bin\"\r\nContent-Type:file\r\n\r\n" + std::string(100, 'z')),
        std::string::npos);
}

TEST_F(HttpBodyTest, PlainPostBodies)
{
    THTTPClient http;
    lx::TAnsiStringStream out("");
    // A non-empty second argument turns the request into a POST. "a=1&b=2" is 7 bytes, the length
    // expected below.
    ASSERT_TRUE(http.GetToStream(Url("/echo"), "a=1&b=2", 0, 0, false, 0, out));
    EXPECT_NE(out.DataString.find("Content-Type:application/x-www-form-urlencoded; charset=UTF-8\r\nContent-Length: 7"),
              std::string::npos);
    EXPECT_NE(out.DataString.find("\r\n\r\na=1&b=2"), std::string::npos);
}

TEST_F(HttpBodyTest, DownloadToFileChecksOnceADayAndAsksIfModified)
{
    testsupport::TempFolder folder;
    const std::string file = folder.File("update.xml");
    THTTPClient http;
    ASSERT_TRUE(http.DownloadToFile(Url("/ims"), "", 0, 0, false, true, true, file));
    EXPECT_EQ(ReadFile(file), "fresh");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 784111777); // the response's Last-Modified

    // Checked today: no request at all.
    THTTPClient probe;
    lx::TAnsiStringStream seen("");
    ASSERT_TRUE(http.DownloadToFile(Url("/ims"), "", 0, 0, false, true, true, file));
    ASSERT_TRUE(probe.GetToStream(Url("/last-ims"), "", 0, 0, false, 0, seen));
    // Empty because no request has carried a date so far.
    EXPECT_EQ(seen.DataString, "");

    // Checked yesterday: a conditional request; the 304 keeps the file and stamps the check.
    timespec times[2];
    // The access time records the last check, so setting it two days back makes a new one due.
    // UTIME_OMIT leaves the modification time alone, because the conditional request takes its
    // date from it: 784111777 is 06 Nov 1994 08:49:37 GMT.
    times[0].tv_sec = time(nullptr) - 2 * 86400;
    times[0].tv_nsec = 0;
    times[1].tv_nsec = UTIME_OMIT;
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    ASSERT_TRUE(http.DownloadToFile(Url("/ims"), "", 0, 0, false, true, true, file));
    lx::TAnsiStringStream seen2("");
    ASSERT_TRUE(probe.GetToStream(Url("/last-ims"), "", 0, 0, false, 0, seen2));
    EXPECT_EQ(seen2.DataString, "SUN, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(ReadFile(file), "fresh");
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_GT(st.st_atime, time(nullptr) - 3600);
    EXPECT_EQ(st.st_mtime, 784111777);
}

TEST_F(HttpBodyTest, AFailedDownloadKeepsTheFileThatWasThere)
{
    testsupport::TempFolder folder;
    const std::string file = folder.File("keep.bin");
    // The temporary stream closes at the end of the statement, so "old" is on disk before the
    // download begins.
    std::ofstream(file) << "old";
    THTTPClient http;
    EXPECT_FALSE(http.DownloadToFile(Url("/chunked-nolast"), "", 0, 0, false, false, false, file));
    EXPECT_EQ(ReadFile(file), "old");
    // A failed download must not leave its partial file beside the target either.
    EXPECT_FALSE(std::ifstream(file + ".part").good());
    ASSERT_TRUE(http.DownloadToFile(Url("/chunked"), "", 0, 0, false, false, false, file));
    EXPECT_EQ(ReadFile(file), Pattern.substr(0, 26));
}
