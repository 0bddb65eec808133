/*
 * Checks how the client takes URLs apart and resolves redirects, then runs whole requests against
 * a local Python peer. The fixture starts a new peer for each test, and most tests go through
 * Fetch, which folds success and body into one string. What the client sent is read from the
 * peer's echo, and how often it connected from the peer's statistics. Several tests make their
 * requests in a fixed order on one client, because the connection kept from one request decides
 * how the next is sent.
 */
#include <gtest/gtest.h>

#include "KvControls/CookieMgr.h"
#include "KvControls/HTTPClient.h"
#include "LxControls/LxClasses.h"
#include "Peers.h"

using namespace kv;

TEST(Url, SplitsAsTheClientNeedsIt)
{
    struct Case {
        const char* url;
        const char* hostPort;
        const char* host;
        const char* port;
        const char* path;
        const char* doc;
    };
    // An https URL without a port yields "443", while plain http leaves the port empty. The scheme
    // matches in any case, but the host keeps its spelling. A colon after the "?" belongs to the
    // query and not to a port, and a missing path becomes "/".
    const Case cases[] = {
        {"https://example.com/a/b.xml", "example.com", "example.com", "443", "/a/b.xml", "b.xml"},
        {"http://example.com:8080/", "example.com:8080", "example.com", "8080", "/", ""},
        {"http://example.com", "example.com", "example.com", "", "/", ""},
        {"HTTP://Example.com/x?y=1:2", "Example.com", "Example.com", "", "/x?y=1:2", "x?y=1:2"},
        {"http://example.com?q=a:b", "example.com", "example.com", "", "/?q=a:b", "?q=a:b"},
    };
    for (const Case& c : cases) {
        std::string hostPort, path, port, host, doc;
        ASSERT_TRUE(SplitUrl(c.url, hostPort, path, port, host, doc)) << c.url;
        EXPECT_EQ(hostPort, c.hostPort) << c.url;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
        EXPECT_EQ(doc, c.doc) << c.url;
    }
    std::string a, b, c, d, e;
    EXPECT_FALSE(SplitUrl("ftp://example.com/", a, b, c, d, e));
    EXPECT_FALSE(SplitUrl("/relative", a, b, c, d, e));
    EXPECT_EQ(EncodePath("/a b/c d"), "/a%20b/c%20d");
    EXPECT_EQ(UrlDirectory("http://h/a/b.xml"), "http://h/a");
}

TEST(Url, ResolvesRedirectTargets)
{
    const std::string base = "https://h:8443/dir/page?x=1";
    EXPECT_EQ(ResolveUrl(base, "/other"), "https://h:8443/other");
    // A relative target replaces everything after the last slash of the base path, so "page" goes
    // and so does the query.
    EXPECT_EQ(ResolveUrl(base, "next"), "https://h:8443/dir/next");
    // Only the scheme is taken over here; the base's port 8443 does not follow to another host.
    EXPECT_EQ(ResolveUrl(base, "//cdn/x"), "https://cdn/x");
    EXPECT_EQ(ResolveUrl(base, "http://elsewhere/"), "http://elsewhere/");
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Start({"http"}));
        // All clients use this one store, so a cookie left by an earlier test would show up in the
        // request headers checked here.
        CookieManager().Clear();
    }
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const
    {
        return "http://" + host + ":" + std::to_string(peer.port) + path;
    }
    // Whole response body of a GET (or a POST with `post`); "!" when it failed.
    std::string Fetch(THTTPClient& http, const std::string& url, const std::string& post = {})
    {
        lx::TAnsiStringStream body("");
        return http.GetToStream(url, post, 0, 0, false, 0, body) ? body.DataString : "!";
    }
    int Connections()
    {
        // This client opens a connection of its own, which is part of the number returned.
        THTTPClient http;
        return std::stoi(Fetch(http, Url("/stats")));
    }
    kvtest::PythonPeer peer;
};

TEST_F(HttpClientTest, WritesTheRequestBlock)
{
    THTTPClient http;
    http.Referer = "http://ref/";
    const std::string echo = [&] {
        lx::TAnsiStringStream body("");
        // Start 10 and count 10 become "bytes=10-19", as the end of a range is inclusive. The
        // space goes out as "%20", while DocumentName keeps it as given.
        EXPECT_TRUE(http.GetToStream(Url("/echo?a b"), "", 10, 10, true, 0, body));
        return body.DataString;
    }();
    const std::string port = std::to_string(peer.port);
    // rfind with position 0 can match only at the start, so this compares the beginning of the
    // request, with the order of its lines.
    EXPECT_EQ(echo.rfind("GET /echo?a%20b HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                             "\r\nAccept: */*\r\n"
                             "Pragma: no-cache\r\nCache-Control: no-cache\r\nRange: bytes=10-19\r\n"
                             "Referer: http://ref/\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.00)\r\n"
                             "Connection: Keep-Alive\r\nAccept-Encoding: gzip,deflate\r\n",
                         0),
              0u)
        << echo;
    EXPECT_EQ(http.StatusCode, 200);
    EXPECT_EQ(http.DocumentName, "echo?a b");
}

TEST_F(HttpClientTest, ReusesAConnectionOnlyWhileKeepAliveAllows)
{
    THTTPClient http;
    EXPECT_EQ(Fetch(http, Url("/plain?n=5")), "abcde");
    EXPECT_FALSE(http.ConnectionReused);
    EXPECT_EQ(http.KeepAliveTimeout(), 5);
    EXPECT_GT(http.KeepAliveRemaining(), 0);
    EXPECT_EQ(Fetch(http, Url("/plain?n=3")), "abc");
    EXPECT_TRUE(http.ConnectionReused);
    // Keep-Alive in the Connection header alone announces no time: a new connection.
    EXPECT_EQ(Fetch(http, Url("/nokeepalive-header")), "ok");
    EXPECT_TRUE(http.ConnectionReused);
    EXPECT_EQ(Fetch(http, Url("/plain?n=1")), "a");
    EXPECT_FALSE(http.ConnectionReused);
    // The first three requests share one connection, "/plain?n=1" opens the second, and the
    // statistics request itself is the third.
    EXPECT_EQ(Connections(), 3);
}

TEST_F(HttpClientTest, AKeptConnectionClosedByTheServerIsReplacedOnce)
{
    THTTPClient http;
    EXPECT_EQ(Fetch(http, Url("/close-after")), "once");
    EXPECT_EQ(Fetch(http, Url("/plain?n=2")), "ab");
    // The client finds its kept connection dead, opens another and repeats the request, without
    // the caller seeing an error.
    EXPECT_FALSE(http.ConnectionReused);
    // A body goes out whole again on the fresh connection.
    EXPECT_EQ(Fetch(http, Url("/close-after")), "once");
    const std::string echo = Fetch(http, Url("/echo"), "k=v");
    EXPECT_NE(echo.find("Content-Length: 3\r\n\r\nk=v"), std::string::npos) << echo;
}

TEST_F(HttpClientTest, FailedStatusesReadNoBodyAndLeaveTheClientUsable)
{
    THTTPClient http;
    EXPECT_EQ(Fetch(http, Url("/status?code=404")), "!");
    EXPECT_EQ(http.StatusCode, 404);
    // The 404 body was not read, and none of it may turn up in this reply.
    EXPECT_EQ(Fetch(http, Url("/plain?n=4")), "abcd");
}

TEST_F(HttpClientTest, FollowsRedirectsWithinBounds)
{
    THTTPClient http;
    // "%3F" keeps the question mark inside the value of "to"; a bare one would not be encoded as
    // part of the target.
    EXPECT_EQ(Fetch(http, Url("/redirect?to=/plain%3Fn=2")), "ab");
    EXPECT_EQ(Fetch(http, Url("/redirect?to=" + Url("/plain%3Fn=3", "localhost"))), "abc");
    EXPECT_EQ(Fetch(http, Url("/loop")), "!");
    // When the client gives up on the loop, the status of the last redirect remains for the
    // caller.
    EXPECT_EQ(http.StatusCode, 302);
    // A 304 to a request without a date is not repeated without end either.
    EXPECT_EQ(Fetch(http, Url("/304")), "!");
}

TEST_F(HttpClientTest, APostBodyFollowsARedirectOnlyToTheSameHost)
{
    THTTPClient http;
    const std::string same = Fetch(http, Url("/redirect?to=/echo"), "k=v");
    EXPECT_EQ(same.rfind("POST /echo", 0), 0u) << same;
    EXPECT_NE(same.find("\r\n\r\nk=v"), std::string::npos);
    // The host name differs though the peer is the same. The request must turn into a GET without
    // the form data, so that data meant for one host is not passed on to another.
    const std::string other = Fetch(http, Url("/redirect?to=" + Url("/echo", "localhost")), "k=v");
    EXPECT_EQ(other.rfind("GET /echo", 0), 0u) << other;
    EXPECT_EQ(other.find("k=v"), std::string::npos);
}

TEST_F(HttpClientTest, CookiesGoBackToTheirHostOnly)
{
    THTTPClient http;
    EXPECT_EQ(Fetch(http, Url("/setcookie")), "set");
    const std::string again = Fetch(http, Url("/echo"));
    EXPECT_NE(again.find("\r\nCookie: plain=1\r\n"), std::string::npos) << again;
    // Only the host name changes here; port and path stay the same, so the name alone must hold
    // the cookie back.
    const std::string elsewhere = Fetch(http, Url("/echo", "localhost"));
    EXPECT_EQ(elsewhere.find("Cookie:"), std::string::npos) << elsewhere;
}

TEST_F(HttpClientTest, ProgressReportsTheBytesMoved)
{
    THTTPClient http;
    std::int64_t lastDone = 0, lastTotal = 0;
    // The lambda writes to the test's variables by reference and keeps just the latest call, so
    // the checks below see the final report.
    http.OnProgress = [&](THTTPClient*, std::int64_t done, std::int64_t total) {
        lastDone = done;
        lastTotal = total;
    };
    EXPECT_EQ(Fetch(http, Url("/plain?n=20000")).size(), 20000u);
    EXPECT_EQ(lastDone, 20000);
    EXPECT_EQ(lastTotal, 20000);
    EXPECT_EQ(http.State, hsComplete);
}
