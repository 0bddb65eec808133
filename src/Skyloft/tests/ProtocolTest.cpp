// The uploader's inner parts: the pieces of the service protocol and the HTTP
// handler's reads and cancelling, the latter against a local HTTPS peer.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "HttpHandler.h"
#include "TlsTestServer.h"
#include "UploaderLog.h"
#include "YouTubeHelper.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

namespace {

using namespace skyloft;
using namespace std::chrono_literals;

// A port of 0 stands for the scheme's default, 443 when secure and 80 when not; a port given
// explicitly wins in both modes.
TEST(ProtocolTest, RequestPortFollowsTheSecureFlag)
{
    struct Case {
        bool secure;
        INTERNET_PORT port;
        INTERNET_PORT expected;
    };
    for (Case c : {Case{true, 0, 443}, Case{false, 0, 80}, Case{true, 8443, 8443}, Case{false, 8080, 8080}}) {
        HttpRequestInfo info;
        info.secure = c.secure;
        info.port = c.port;
        EXPECT_EQ(HttpHandler::PortFor(info), c.expected);
    }
}

TEST(ProtocolTest, SplitsUploadLocations)
{
    struct Case {
        const char16_t* url;
        bool ok;
        const char16_t* host;
        const char16_t* path;
    };
    // The good addresses show that the scheme goes while port and query stay. The bad ones lack a
    // scheme, use a foreign one, or have no path after the host.
    for (Case c :
         {Case{u"http://uploads.example.test/resumable/abc?x=1", true, u"uploads.example.test", u"/resumable/abc?x=1"},
          Case{u"https://127.0.0.1:8443/upload/1", true, u"127.0.0.1:8443", u"/upload/1"},
          Case{u"upload here", false, u"", u""}, Case{u"ftp://host/path", false, u"", u""},
          Case{u"http://hostonly", false, u"", u""}}) {
        std::u16string host, path;
        EXPECT_EQ(CYouTubeHelper::SplitUploadUrl(c.url, host, path), c.ok) << base::Utf16ToUtf8(c.url);
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(path, c.path);
        }
    }
}

TEST(ProtocolTest, ReadsTheResumePositionFromTheRange)
{
    struct Case {
        const char16_t* range;
        bool ok;
        UINT next;
    };
    // 4294967294 is the largest end accepted, as the next position, 4294967295, still fits in a
    // UINT. One more would wrap to 0 and has to be refused.
    for (Case c : {Case{u"bytes=0-32767", true, 32768}, Case{u"bytes=0-999", true, 1000},
                   Case{u"bytes=0-4294967294", true, 4294967295u}, Case{u"bytes=0-4294967295", false, 0},
                   Case{u"bytes=0-", false, 0}, Case{u"bytes", false, 0}}) {
        UINT next = 0;
        EXPECT_EQ(CYouTubeHelper::ParseRangeEnd(c.range, next), c.ok) << base::Utf16ToUtf8(c.range);
        if (c.ok) {
            EXPECT_EQ(next, c.next);
        }
    }
}

TEST(ProtocolTest, EscapesEveryTextOfTheAtomEntryAndKeepsLongOnesWhole)
{
    // The title holds all five characters that need escaping, and the 20000 character description
    // would reveal any fixed-size buffer on the way.
    VideoMetaData meta{u"a&b<c>'d\"e", std::u16string(20000, u'x'), u"k1, k2", u"x&y", 0};
    const std::string xml = CYouTubeHelper::MakeMetaData(meta);
    EXPECT_NE(xml.find("<media:title type='plain'>a&amp;b&lt;c&gt;&apos;d&quot;e</media:title>"), std::string::npos);
    EXPECT_NE(xml.find("'>x&amp;y</media:category>"), std::string::npos);
    EXPECT_NE(xml.find(std::string(20000, 'x')), std::string::npos);
    EXPECT_EQ(xml.find("yt:private"), std::string::npos);
    EXPECT_EQ(xml.find('\n'), std::string::npos);
    meta.isPrivate = 1;
    EXPECT_NE(CYouTubeHelper::MakeMetaData(meta).find("<yt:private/></media:group></entry>"), std::string::npos);
}

TEST(ProtocolTest, FormEncodesTheSignInValues)
{
    // The space turns into a plus sign, the u-umlaut into two escaped UTF-8 bytes, and the tilde
    // is escaped as well, since only letters, digits and * - . _ stay as they are.
    EXPECT_EQ(CYouTubeHelper::MakeLoginForm(u"a b@c.test", u"p&=\u00fc~", u"My App"),
              "Email=a+b%40c.test&Passwd=p%26%3D%C3%BC%7E&service=youtube&source=My+App");
}

TEST(ProtocolTest, FindsThePlayerUrl)
{
    EXPECT_EQ(CYouTubeHelper::FindPlayerUrl("<x><media:player url='https://v.test/w?v=1'/></x>"),
              "https://v.test/w?v=1");
    EXPECT_EQ(CYouTubeHelper::FindPlayerUrl("<x><media:content url='a'/></x>"), "");
    // An opening quote that is never closed must give an empty result, not the rest of the text.
    EXPECT_EQ(CYouTubeHelper::FindPlayerUrl("<media:player url='cut off"), "");
}

// Guards g_lines between CollectLog and Logged, as lines may come from another thread. Both are
// globals because the callback is a plain function pointer without context. Nothing empties the
// list, so Logged searches the lines of the whole run.
std::mutex g_lock;
std::vector<std::string> g_lines;

void CollectLog(const WCHAR* text)
{
    std::lock_guard lock(g_lock);
    g_lines.push_back(base::Utf16ToUtf8(base::View(text)));
}

bool Logged(const std::string& part)
{
    std::lock_guard lock(g_lock);
    for (const auto& l : g_lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// Gives every test its own local TLS server and a handler that trusts that server's certificate
// authority. Members are destroyed in reverse order, so the handler goes before the server and the
// folder it was started with.
class HttpHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tlstest::MakeCertificates(m_folder.Path(), m_certs));
        ASSERT_TRUE(m_server.Start(WININET_TEST_SERVER, m_certs, m_folder.Path()));
        SetLogFunction(&CollectLog);
        m_http.SetTrustFile(base::Utf8ToUtf16(m_certs.caFile));
        ASSERT_EQ(m_http.OpenInternet(u"handler-test"), 0);
    }
    // The callback is global to the library, so it is taken out again and does not reach into
    // other tests.
    void TearDown() override { SetLogFunction(nullptr); }

    // Runs a bodiless GET up to the status and returns it, or -1. The exchange is left open on
    // purpose, so the test can read the body and must then call CloseRequest itself.
    int Get(const std::u16string& path)
    {
        HttpRequestInfo info{u"127.0.0.1", path, u"GET", true, {}, {}, static_cast<INTERNET_PORT>(m_server.Port())};
        if (m_http.StartHttpRequest(info) != 0 || m_http.SendHttpRequest(0) != 0 || m_http.EndHttpRequest() != 0)
            return -1;
        return m_http.GetHttpRespStatusCode();
    }

    testsupport::TempFolder m_folder;
    tlstest::Certificates m_certs;
    tlstest::ScriptServer m_server;
    HttpHandler m_http;
};

TEST_F(HttpHandlerTest, ReadStopsOnceTheBufferIsFullAndKeepsItsLastByteZero)
{
    ASSERT_EQ(Get(u"/big?n=100000"), 200);
    // Filled with 'z' so that a zero in the last byte proves the read wrote it. The 100000 bytes
    // asked for are more than the 65535 that fit before that zero.
    std::vector<char> buffer(kResponseBufferSize, 'z');
    ASSERT_EQ(m_http.ReadHttpRespData(buffer.data()), 65535);
    EXPECT_EQ(buffer[65535], 0);
    bool same = true;
    // The expected pattern repeats every 251 bytes, which does not line up with power-of-two
    // blocks, so a lost or doubled block would show.
    for (size_t i = 0; i < 65535 && same; ++i) same = static_cast<unsigned char>(buffer[i]) == i % 251;
    EXPECT_TRUE(same);
    m_http.CloseRequest();
}

TEST_F(HttpHandlerTest, CancelEndsAPendingReadAtOnce)
{
    ASSERT_EQ(Get(u"/stall-body"), 200);
    // The delay lets the main thread get into its read before the cancel arrives, so a waiting
    // read is interrupted and not one yet to begin.
    std::thread canceller([this] {
        std::this_thread::sleep_for(200ms);
        m_http.Cancel();
    });
    std::vector<char> buffer(kResponseBufferSize);
    EXPECT_EQ(m_http.ReadHttpRespData(buffer.data()), -1);
    canceller.join();
    EXPECT_TRUE(Logged("Failed status [2]."));
    EXPECT_TRUE(Logged("Read Resp Data Failed"));
    m_http.CloseRequest();
    // A cleared cancel lets the next exchange run.
    m_http.ClearCancel();
    // Cancelling must not wear out the handler: the same object completes a full request once the
    // cancel is cleared.
    EXPECT_EQ(Get(u"/big?n=10"), 200);
    m_http.CloseRequest();
}

} // namespace
