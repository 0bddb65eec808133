/*
 * Checks how the TCP and HTTP clients connect through SOCKS5 and HTTP CONNECT proxies. The first
 * tests play the proxy with a ScriptedServer and compare the bytes the client sent; some put
 * target data right behind the proxy's reply, to show that the client reads no further than that
 * reply. The last group fetches a known page through real proxy programs and Python peers. Strings
 * that a script fills are declared before the server, whose destructor joins the thread, and are
 * compared after Join.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "KvControls/HTTPClient.h"
#include "KvControls/LxSockets.h"
#include "LxControls/LxClasses.h"
#include "Peers.h"
#include "testing/TestSupport.h"

using namespace kv;
using kvtest::Pause;
using kvtest::ReadBytes;
using kvtest::ScriptedServer;
using kvtest::WriteBytes;

namespace {

TLxProxyInfo ProxyAt(TLxProxyKind kind, int port, const std::string& user = {}, const std::string& password = {})
{
    TLxProxyInfo info;
    info.Kind = kind;
    info.Host = "127.0.0.1";
    info.Port = std::to_string(port);
    info.UserName = user;
    info.Password = password;
    return info;
}

// The cast makes one byte of each value from 0 to 255, zero included, where a plain string literal
// converted to std::string would end.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

} // namespace

// ---- SOCKS5 records, byte for byte ---------------------------------------------

TEST(Socks5, SendsExactRecordsAndConsumesExactlyTheReply)
{
    // The read sizes follow from the records: the login takes 1 + 1 + 4 + 1 + 6 = 13 bytes for
    // "user" and "secret", the request 4 + 1 + 11 + 2 = 18 for "example.org". A shorter record
    // would hold ReadBytes until its 5 s limit.
    std::string greeting, auth, request;
    ScriptedServer server([&](int fd) {
        greeting = ReadBytes(fd, 3);
        WriteBytes(fd, Bytes({5, 2}));
        auth = ReadBytes(fd, 13);
        WriteBytes(fd, Bytes({1, 0}));
        request = ReadBytes(fd, 18);
        // The reply arrives in pieces, followed at once by the target's first bytes.
        WriteBytes(fd, Bytes({5, 0, 0}));
        // The ten-byte reply is cut after 3 and after 7 bytes, so the client has to gather it over
        // several reads. If it took more than ten, part of HELLO would be lost.
        Pause();
        WriteBytes(fd, Bytes({1, 127, 0, 0}));
        Pause();
        WriteBytes(fd, Bytes({1, 1, 187}) + "HELLO");
        Pause(200);
    });
    TLxTCPClient client;
    client.Proxy().Assign(ProxyAt(TLxProxyKind::Socks5, server.Port(), "user", "secret"));
    bool notified = false;
    client.OnConnect = [&](TLxTCPClient*) { notified = true; };
    client.SetRemoteHost("example.org");
    client.SetRemotePort("443");
    ASSERT_TRUE(client.Connect());
    EXPECT_TRUE(notified);
    char buffer[5];
    ASSERT_TRUE(client.WaitForData(2000));
    ASSERT_EQ(client.Read(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "HELLO");
    server.Join();
    EXPECT_EQ(greeting, Bytes({5, 1, 2}));
    EXPECT_EQ(auth, Bytes({1, 4}) + "user" + Bytes({6}) + "secret");
    // Port 443 is 0x01BB (1 * 256 + 187), sent high byte first.
    EXPECT_EQ(request, Bytes({5, 1, 0, 3, 11}) + "example.org" + Bytes({0x01, 0xBB}));
}

TEST(Socks5, NoCredentialsOffersNoAuthenticationAndAPortTextThatIsNoNumberSendsZero)
{
    // The request is 7 bytes plus the host name. The reply carries a name (type 3, length 4)
    // instead of an IPv4 address, so the client must work out the reply's length from its address
    // type.
    std::string greeting, request;
    ScriptedServer server([&](int fd) {
        greeting = ReadBytes(fd, 3);
        WriteBytes(fd, Bytes({5, 0}));
        request = ReadBytes(fd, 7 + 4);
        WriteBytes(fd, Bytes({5, 0, 0, 3, 4}) + "host" + Bytes({0, 0}));
        Pause(200);
    });
    TLxTCPClient client;
    client.Proxy().Assign(ProxyAt(TLxProxyKind::Socks5, server.Port()));
    client.SetRemoteHost("host");
    client.SetRemotePort("http");
    EXPECT_TRUE(client.Connect());
    server.Join();
    EXPECT_EQ(greeting, Bytes({5, 1, 0}));
    EXPECT_EQ(request, Bytes({5, 1, 0, 3, 4}) + "host" + Bytes({0, 0}));
}

TEST(Socks5, ReplyCodesRaiseTheirTexts)
{
    struct Case {
        int code;
        const char* text;
    };
    // Code 9 lies past the eight codes that have their own text and must give the general one.
    const Case cases[] = {
        {1, "General SOCKS server failure."}, {2, "Connection not allowed by ruleset."},
        {3, "Network unreachable."},          {4, "Host unreachable."},
        {5, "Connection refused."},           {6, "TTL expired."},
        {7, "Command not supported."},        {8, "Address type not supported."},
        {9, "Unknown socks error."},
    };
    for (const Case& c : cases) {
        ScriptedServer server([&](int fd) {
            ReadBytes(fd, 3);
            WriteBytes(fd, Bytes({5, 0}));
            ReadBytes(fd, 7 + 1);
            // The expected text depends on the second byte alone, although the reply stops after
            // five of the ten bytes of a full IPv4 reply.
            WriteBytes(fd, Bytes({5, c.code, 0, 1, 0}));
            Pause(100);
        });
        TLxTCPClient client;
        client.Proxy().Assign(ProxyAt(TLxProxyKind::Socks5, server.Port()));
        client.SetRemoteHost("h");
        client.SetRemotePort("80");
        try {
            client.Connect();
            ADD_FAILURE() << "no exception for code " << c.code;
        } catch (const ESocksProxyError& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST(Socks5, HandshakeFailures)
{
    struct Case {
        const char* name;
        std::string reply;
        const char* error;
    };
    // Without a user the client offers only method 0, so it must reject 2 as well as 0xFF.
    const Case cases[] = {
        {"refused method", Bytes({5, 0xFF}), "Invalid socks authentication method."},
        {"other method", Bytes({5, 2}), "Invalid socks authentication method."},
        {"silence", "", "timeout"},
    };
    for (const Case& c : cases) {
        ScriptedServer server([&](int fd) {
            ReadBytes(fd, 3);
            WriteBytes(fd, c.reply);
            // Outlasts the 300 ms connect timeout, so in the silent case the client's own timeout
            // ends the wait, not the server closing.
            Pause(600);
        });
        TLxTCPClient client;
        client.SetConnectTimeout(300);
        client.Proxy().Assign(ProxyAt(TLxProxyKind::Socks5, server.Port()));
        client.SetRemoteHost("h");
        client.SetRemotePort("80");
        try {
            client.Connect();
            ADD_FAILURE() << c.name;
        } catch (const ESocksProxyError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
    }
}

TEST(Socks5, HostNamesOver255BytesAreRefusedBeforeAnythingIsSent)
{
    // The marker tells two outcomes apart: had the client never connected, the script would not
    // run and "unset" would remain. The test thus expects a TCP connection that closes without a
    // byte sent.
    std::string received = "unset";
    ScriptedServer server([&](int fd) { received = ReadBytes(fd, 1); });
    TLxTCPClient client;
    client.Proxy().Assign(ProxyAt(TLxProxyKind::Socks5, server.Port()));
    // One more than a single length byte can hold. Connect reports this with false, not with an
    // exception.
    client.SetRemoteHost(std::string(256, 'h'));
    client.SetRemotePort("80");
    EXPECT_FALSE(client.Connect());
    EXPECT_FALSE(client.Connected());
    server.Join();
    EXPECT_EQ(received, "");
}

// ---- HTTP CONNECT ----------------------------------------------------------------

TEST(HttpConnect, SendsTheRequestAndConsumesTheProxyHeaders)
{
    struct Case {
        std::string user;
        std::string expected;
    };
    // Both cases pass the same password; the user alone decides whether the Proxy-Authorization
    // line is sent.
    const Case cases[] = {
        {"user", "CONNECT example.org:443 HTTP/1.0\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n"},
        {"", "CONNECT example.org:443 HTTP/1.0\r\n\r\n"},
    };
    for (const Case& c : cases) {
        std::string request;
        ScriptedServer server([&](int fd) {
            request = ReadBytes(fd, c.expected.size());
            // The cuts fall inside line ends: first between the CR and LF of the status line, then
            // before the last LF of the blank line, which arrives together with TARGET. The client
            // must find the end of the headers across reads and leave TARGET unread.
            WriteBytes(fd, "HTTP/1.1 200 Connection established\r");
            Pause();
            WriteBytes(fd, "\nProxy-agent: test\r\nX-Other: 1\r\n\r");
            Pause();
            WriteBytes(fd, "\nTARGET");
            Pause(200);
        });
        TLxTCPClient client;
        client.Proxy().Assign(ProxyAt(TLxProxyKind::Http, server.Port(), c.user, "pass"));
        EXPECT_TRUE(client.IsHttpProxy());
        client.SetRemoteHost("example.org");
        client.SetRemotePort("443");
        ASSERT_TRUE(client.Connect());
        char buffer[6];
        ASSERT_TRUE(client.WaitForData(2000));
        ASSERT_EQ(client.Read(buffer, 6), 6);
        EXPECT_EQ(std::string(buffer, 6), "TARGET");
        server.Join();
        EXPECT_EQ(request, c.expected);
    }
}

TEST(HttpConnect, A407IsAPlainFailure)
{
    ScriptedServer server([&](int fd) {
        // Ten bytes show that the request has begun; the rest may stay unread. The pause below
        // gives the client time to take the answer before the socket closes.
        ReadBytes(fd, 10);
        WriteBytes(fd, "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n");
        Pause(200);
    });
    TLxTCPClient client;
    client.Proxy().Assign(ProxyAt(TLxProxyKind::Http, server.Port()));
    client.SetRemoteHost("example.org");
    client.SetRemotePort("80");
    EXPECT_FALSE(client.Connect());
    EXPECT_FALSE(client.Connected());
}

// ---- real proxies ------------------------------------------------------------------

class RealProxy : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running without its target.
    void SetUp() override { ASSERT_TRUE(target.Start({"http"})); }
    std::string TargetUrl(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(target.port) + path;
    }
    // A GET through the proxy; the body, or "" when the request failed.
    std::string GetThrough(const TLxProxyInfo& info)
    {
        // A new client for each call, so no connection through an earlier proxy is reused. SOCKS
        // errors are not caught here and reach the test as exceptions.
        THTTPClient http;
        http.Timeout = 5000;
        http.TcpClient().Proxy().Assign(info);
        lx::TAnsiStringStream body("");
        if (!http.GetToStream(TargetUrl("/plain?n=20"), "", 0, 0, false, 0, body)) return "";
        return body.DataString;
    }
    kvtest::Peer StartTinyproxy(int port, const std::string& auth)
    {
        // Each call rewrites the same file, so wait until the previous proxy answers on its port
        // before starting the next. `auth` is appended as whole lines, newline included.
        std::ofstream conf(folder.File("tinyproxy.conf"));
        conf << "Port " << port << "\nListen 127.0.0.1\nTimeout 10\nMaxClients 10\nAllow 127.0.0.1\n"
             << "LogLevel Error\nLogFile \"" << folder.File("tinyproxy.log") << "\"\n"
             << "PidFile \"" << folder.File("tinyproxy.pid") << "\"\n"
             << auth;
        conf.close();
        // With -d tinyproxy stays in the foreground, so the Peer holds the working process and can
        // end it.
        return kvtest::Peer({"tinyproxy", "-d", "-c", folder.File("tinyproxy.conf")});
    }
    kvtest::PythonPeer target;
    // Proxies local to a test body are destroyed before the fixture's members, so the folder
    // outlives the processes that use it.
    testsupport::TempFolder folder;
};

static const char* const Expected20 = "abcdefghijklmnopqrst";

TEST_F(RealProxy, TinyproxyTunnelsWithAndWithoutBasicAuthentication)
{
    if (!kvtest::HaveProgram("tinyproxy")) GTEST_SKIP() << "tinyproxy is not installed";
    const int open = kvtest::FreePort();
    // The variable keeps the proxy running until the test ends; a discarded result would stop it
    // at once.
    auto openProxy = StartTinyproxy(open, "");
    ASSERT_TRUE(kvtest::WaitForPort(open));
    EXPECT_EQ(GetThrough(ProxyAt(TLxProxyKind::Http, open)), Expected20);

    const int guarded = kvtest::FreePort();
    auto guardedProxy = StartTinyproxy(guarded, "BasicAuth user secret\n");
    ASSERT_TRUE(kvtest::WaitForPort(guarded));
    EXPECT_EQ(GetThrough(ProxyAt(TLxProxyKind::Http, guarded, "user", "secret")), Expected20);
    EXPECT_EQ(GetThrough(ProxyAt(TLxProxyKind::Http, guarded)), "");
    EXPECT_EQ(GetThrough(ProxyAt(TLxProxyKind::Http, guarded, "user", "wrong")), "");
}

TEST_F(RealProxy, MicrosocksTunnelsAndReportsARefusedTarget)
{
    if (!kvtest::HaveProgram("microsocks")) GTEST_SKIP() << "microsocks is not installed";
    const int open = kvtest::FreePort();
    kvtest::Peer openProxy({"microsocks", "-i", "127.0.0.1", "-p", std::to_string(open)});
    ASSERT_TRUE(kvtest::WaitForPort(open));
    EXPECT_EQ(GetThrough(ProxyAt(TLxProxyKind::Socks5, open)), Expected20);

    const int guarded = kvtest::FreePort();
    kvtest::Peer guardedProxy(
        {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(guarded), "-u", "user", "-P", "secret"});
    ASSERT_TRUE(kvtest::WaitForPort(guarded));
    EXPECT_EQ(GetThrough(ProxyAt(TLxProxyKind::Socks5, guarded, "user", "secret")), Expected20);
    // A wrong SOCKS5 password raises, while the same mistake with an HTTP proxy only gives a
    // failed request and an empty body.
    EXPECT_THROW(GetThrough(ProxyAt(TLxProxyKind::Socks5, guarded, "user", "wrong")), ESocksProxyError);

    TLxTCPClient client;
    client.Proxy().Assign(ProxyAt(TLxProxyKind::Socks5, open));
    client.SetRemoteHost("127.0.0.1");
    // FreePort has just closed this port, so nothing should be listening there and the proxy's own
    // connect is refused, which it reports as reply code 5.
    client.SetRemotePort(std::to_string(kvtest::FreePort()));
    try {
        client.Connect();
        ADD_FAILURE() << "a refused target raised nothing";
    } catch (const ESocksProxyError& e) {
        EXPECT_STREQ(e.what(), "Connection refused.");
    }
}

TEST_F(RealProxy, RepliesSplitIntoSinglePiecesStillTunnel)
{
    // Both proxy kinds must give the same 20 letters here as through the real programs.
    kvtest::PythonPeer socks, connect;
    ASSERT_TRUE(socks.Start({"socks5-split"}));
    ASSERT_TRUE(connect.Start({"connect-split"}));
    EXPECT_EQ(GetThrough(ProxyAt(TLxProxyKind::Socks5, socks.port)), Expected20);
    EXPECT_EQ(GetThrough(ProxyAt(TLxProxyKind::Http, connect.port)), Expected20);
}
