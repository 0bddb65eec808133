/*
 * Exercises the HTTP client interface end to end against a local HTTPS server script. The fixture
 * starts a server and an asynchronous session for each test; Open then makes a connection and
 * request whose context points at the fixture's Completion. The status callback records
 * completions there, and Await turns a call that finishes now or later into one error code, on
 * which SendBody and ReadAll are built. The tests cover the echoed body and headers, large
 * answers, certificate checks, malformed headers, timeouts and closing during a read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "TlsTestServer.h"
#include "base/WString.h"
#include "testing/TestSupport.h"
#include "wininet/WinInet.h"

namespace {

using namespace std::chrono_literals;

// Completion reports of one request, as the status callback receives them.
struct Completion {
    std::mutex lock;
    std::condition_variable changed;
    // A running count rather than a flag, so a report that arrives before the test starts waiting
    // is not lost.
    int reports = 0;
    INTERNET_ASYNC_RESULT last{};
    // Atomic because the callback checks closed and counts late reports before it takes the lock.
    std::atomic<int> afterClose{0};
    std::atomic<bool> closed{false};
};

void Callback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD)
{
    auto* c = reinterpret_cast<Completion*>(context);
    // Connections are opened with context 0 and so arrive here as null; creation notices are
    // skipped by their status.
    if (!c || status != INTERNET_STATUS_REQUEST_COMPLETE) return;
    if (c->closed) ++c->afterClose;
    std::lock_guard lock(c->lock);
    c->last = *static_cast<INTERNET_ASYNC_RESULT*>(info);
    ++c->reports;
    c->changed.notify_all();
}

class WinInetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tlstest::MakeCertificates(m_folder.Path(), m_certs));
        ASSERT_TRUE(m_server.Start(WININET_TEST_SERVER, m_certs, m_folder.Path())) << m_server.Output();
        m_session = InternetOpenW(u"wininet-test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);
        ASSERT_NE(m_session, nullptr);
        // Must happen before Open, because connections copy the session's callback when they are
        // made.
        InternetSetStatusCallbackW(m_session, &Callback);
    }
    // Also runs when SetUp failed halfway, hence the null checks. Closing here, before the members
    // are destroyed, keeps m_done alive while a request may still report to it.
    void TearDown() override
    {
        if (m_request) InternetCloseHandle(m_request);
        if (m_connection) InternetCloseHandle(m_connection);
        if (m_session) InternetCloseHandle(m_session);
    }

    // Kept out of SetUp so that a test can run without the authority being known.
    void Trust() { ASSERT_TRUE(InternetAddTrustFileW(m_session, base::Utf8ToUtf16(m_certs.caFile).c_str())); }

    void Open(const char16_t* verb, const std::u16string& path, const std::u16string& host = u"127.0.0.1")
    {
        m_connection = InternetConnectW(m_session, host.c_str(), static_cast<INTERNET_PORT>(m_server.Port()), nullptr,
                                        nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        ASSERT_NE(m_connection, nullptr);
        m_request = HttpOpenRequestW(m_connection, verb, path.c_str(), nullptr, nullptr, nullptr,
                                     INTERNET_FLAG_SECURE | INTERNET_FLAG_RELOAD, reinterpret_cast<DWORD_PTR>(&m_done));
        ASSERT_NE(m_request, nullptr);
    }

    // The result of a call that may finish later: 0 for success, else the error.
    DWORD Await(BOOL result)
    {
        if (result) return 0;
        DWORD error = wininet::GetLastError();
        if (error != ERROR_IO_PENDING) return error;
        std::unique_lock lock(m_done.lock);
        // m_seen is the number of reports already consumed. If it is 2 and the completion came in
        // before this point, reports is 3 and the wait ends at once. This works only with one
        // operation pending at a time.
        int before = m_seen;
        // Should no report come within 20 seconds, the added 100000 keeps the test's own timeout
        // distinct from an ERROR_INTERNET_TIMEOUT reported by the client.
        if (!m_done.changed.wait_for(lock, 20s, [&] { return m_done.reports > before; }))
            return ERROR_INTERNET_TIMEOUT + 100000;
        m_seen = m_done.reports;
        return m_done.last.dwResult ? 0 : m_done.last.dwError;
    }
    DWORD SendBody(const std::string& body)
    {
        // Starts counting from here, so reports left from an earlier request are not taken for
        // this one's.
        m_seen = m_done.reports;
        INTERNET_BUFFERSW buffers{sizeof(INTERNET_BUFFERSW)};
        buffers.dwBufferTotal = static_cast<DWORD>(body.size());
        if (DWORD e = Await(HttpSendRequestExW(m_request, &buffers, nullptr, 0, 0))) return e;
        DWORD written = 0;
        // Each piece is awaited before the next, so part outlives its write. A body of 30000 bytes
        // goes out as four pieces of 7000 and one of 2000; an empty body skips the loop and just
        // sends and ends.
        for (size_t at = 0; at < body.size(); at += 7000) {
            std::string part = body.substr(at, 7000);
            if (DWORD e = Await(InternetWriteFile(m_request, part.data(), static_cast<DWORD>(part.size()), &written)))
                return e;
        }
        return Await(HttpEndRequestW(m_request, nullptr, 0, 0));
    }
    DWORD ReadAll(std::string& out)
    {
        char buffer[4096];
        for (;;) {
            DWORD n = 0;
            if (DWORD e = Await(InternetReadFile(m_request, buffer, sizeof buffer, &n))) return e;
            // A successful read of zero bytes marks the end of the body; a short read does not.
            if (n == 0) return 0;
            out.append(buffer, n);
        }
    }
    std::u16string Header(const char16_t* name)
    {
        WCHAR buffer[4096];
        base::WStrCopy(buffer, 4096, name);
        DWORD size = sizeof buffer;
        return HttpQueryInfoW(m_request, HTTP_QUERY_CUSTOM, buffer, &size, nullptr) ? std::u16string(buffer)
                                                                                    : u"<none>";
    }

    // Members are destroyed in reverse order, so the server stops before the folder holding its
    // files goes.
    testsupport::TempFolder m_folder;
    tlstest::Certificates m_certs;
    tlstest::ScriptServer m_server;
    HINTERNET m_session = nullptr;
    HINTERNET m_connection = nullptr;
    HINTERNET m_request = nullptr;
    Completion m_done;
    int m_seen = 0;
};

TEST_F(WinInetTest, PostsBodyInPiecesAndReadsTheAnswer)
{
    Trust();
    Open(u"POST", u"/echo");
    ASSERT_TRUE(HttpAddRequestHeadersW(m_request, u"X-Custom: first\r\nContent-Type: text/plain", (DWORD)-1,
                                       HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
    // The replace flag must drop the earlier X-Custom; the echo below expects only "second".
    ASSERT_TRUE(HttpAddRequestHeadersW(m_request, u"X-Custom: second", (DWORD)-1,
                                       HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
    std::string body;
    // A repeating alphabet exposes lost or repeated pieces: 7000 leaves a remainder of 6 when
    // divided by 26, so a missing piece shifts the following letters by six.
    for (int i = 0; i < 30000; ++i) body += static_cast<char>('a' + i % 26);
    ASSERT_EQ(SendBody(body), 0u);

    DWORD status = 0, size = sizeof status;
    ASSERT_TRUE(HttpQueryInfoW(m_request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr));
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(Header(u"x-echo-method"), u"POST");
    EXPECT_EQ(Header(u"X-Echo-Custom"), u"second");
    EXPECT_EQ(Header(u"X-Echo-Length"), u"30000");

    // A header longer than the caller's buffer: the needed size comes back.
    WCHAR small[16] = u"X-Echo-Long";
    size = sizeof small;
    EXPECT_FALSE(HttpQueryInfoW(m_request, HTTP_QUERY_CUSTOM, small, &size, nullptr));
    EXPECT_EQ(wininet::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The size comes back in bytes: 3001 two-byte characters make 6002.
    EXPECT_EQ(size, 3001 * sizeof(WCHAR));
    size = 0;
    // A missing header must be reported as such even with no buffer, not as a buffer that is too
    // small.
    EXPECT_FALSE(HttpQueryInfoW(m_request, HTTP_QUERY_LOCATION, nullptr, &size, nullptr));
    EXPECT_EQ(wininet::GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);

    std::string answer;
    ASSERT_EQ(ReadAll(answer), 0u);
    EXPECT_EQ(answer, body);
}

TEST_F(WinInetTest, ReadsABodyLargerThanWhatIsHeldAhead)
{
    Trust();
    Open(u"GET", u"/big?n=1000000");
    ASSERT_EQ(SendBody(""), 0u);
    std::string answer;
    ASSERT_EQ(ReadAll(answer), 0u);
    ASSERT_EQ(answer.size(), 1000000u);
    bool same = true;
    // The expected bytes repeat every 251, which does not divide the 4096-byte read size: a lost
    // full read would shift the pattern by 80 and show up.
    for (size_t i = 0; i < answer.size() && same; ++i) same = static_cast<unsigned char>(answer[i]) == i % 251;
    EXPECT_TRUE(same);
}

TEST_F(WinInetTest, RefusesServersItCannotVerify)
{
    // Without the test authority the server's certificate is unknown.
    Open(u"GET", u"/big?n=10");
    EXPECT_EQ(SendBody(""), ERROR_INTERNET_INVALID_CA);
    // Swapping in null keeps TearDown from closing the same handle again.
    InternetCloseHandle(std::exchange(m_request, nullptr));
    InternetCloseHandle(std::exchange(m_connection, nullptr));

    // With it, a name the certificate does not hold still fails.
    testsupport::TempFolder other;
    tlstest::Certificates onlyLocalhost;
    // The certificate names only localhost while the connection below goes to 127.0.0.1. Its
    // authority is trusted, so only the name check can fail, and it is reported with the same
    // error code.
    ASSERT_TRUE(tlstest::MakeCertificates(other.Path(), onlyLocalhost, "DNS:localhost"));
    tlstest::ScriptServer server;
    ASSERT_TRUE(server.Start(WININET_TEST_SERVER, onlyLocalhost, other.Path()));
    ASSERT_TRUE(InternetAddTrustFileW(m_session, base::Utf8ToUtf16(onlyLocalhost.caFile).c_str()));
    HINTERNET c = InternetConnectW(m_session, u"127.0.0.1", static_cast<INTERNET_PORT>(server.Port()), nullptr, nullptr,
                                   INTERNET_SERVICE_HTTP, 0, 0);
    // Stored in the member because SendBody works on m_request; the connection stays local and is
    // closed by hand.
    m_request = HttpOpenRequestW(c, u"GET", u"/big?n=10", nullptr, nullptr, nullptr, INTERNET_FLAG_SECURE,
                                 reinterpret_cast<DWORD_PTR>(&m_done));
    EXPECT_EQ(SendBody(""), ERROR_INTERNET_INVALID_CA);
    InternetCloseHandle(std::exchange(m_request, nullptr));
    InternetCloseHandle(c);
}

TEST_F(WinInetTest, RefusesHeaderLinesThatHoldLineBreaks)
{
    Open(u"POST", u"/echo");
    // A lone line feed does not separate headers here: the whole text must be refused rather than
    // sent as two lines.
    EXPECT_FALSE(HttpAddRequestHeadersW(m_request, u"Slug: a\nInjected: yes", (DWORD)-1, HTTP_ADDREQ_FLAG_ADD));
    EXPECT_EQ(wininet::GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(HttpAddRequestHeadersW(m_request, u"no colon here", (DWORD)-1, HTTP_ADDREQ_FLAG_ADD));
}

TEST_F(WinInetTest, StalledServerEndsWithTimeOut)
{
    Trust();
    struct Case {
        const char16_t* path;
        bool headersArrive;
    };
    for (Case c : {Case{u"/stall-headers", false}, Case{u"/stall-body", true}}) {
        SCOPED_TRACE(base::Utf16ToUtf8(c.path));
        Open(u"GET", c.path);
        // 300 ms is far below Await's 20 seconds, so the expected error has to come from the
        // client's own limit.
        DWORD limit = 300;
        ASSERT_TRUE(InternetSetOptionW(m_request, INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, &limit, sizeof limit));
        // Where the stall shows depends on the path: without headers the send sequence itself
        // times out, while with headers it succeeds and the later read runs into the limit.
        DWORD sent = SendBody("");
        if (c.headersArrive) {
            ASSERT_EQ(sent, 0u);
            std::string answer;
            EXPECT_EQ(ReadAll(answer), ERROR_INTERNET_TIMEOUT);
        } else {
            EXPECT_EQ(sent, ERROR_INTERNET_TIMEOUT);
        }
        InternetCloseHandle(std::exchange(m_request, nullptr));
        InternetCloseHandle(std::exchange(m_connection, nullptr));
    }
}

TEST_F(WinInetTest, ClosingAPendingReadEndsItWithoutLaterReports)
{
    Trust();
    Open(u"GET", u"/stall-body");
    ASSERT_EQ(SendBody(""), 0u);
    char buffer[64];
    DWORD n = 0;
    // The server withholds the body, so the read has to stay pending, which is the state the close
    // must end.
    ASSERT_FALSE(InternetReadFile(m_request, buffer, sizeof buffer, &n));
    ASSERT_EQ(wininet::GetLastError(), ERROR_IO_PENDING);
    HINTERNET closed = std::exchange(m_request, nullptr);
    EXPECT_TRUE(InternetCloseHandle(closed));
    // Set only after the close has returned, so a report delivered during the close is allowed and
    // only later ones count. The sleep gives such a late report time to appear.
    m_done.closed = true;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(m_done.afterClose, 0);
    // Handle values are not reused, so the closed one cannot reach another object.
    EXPECT_FALSE(InternetReadFile(closed, buffer, sizeof buffer, &n));
    EXPECT_EQ(wininet::GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
