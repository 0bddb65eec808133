/*
 * Checks the HTTP and TCP clients over TLS against real peers: openssl s_server, a Python server,
 * nginx, and a scripted server that stays silent. A suite makes one certificate authority with
 * three server certificates, and each test starts with that authority as the trust file. Most
 * requests pass through Fetch, which collects the body in a string; the tests then read the status
 * and the TLS session the client was left with. NginxTest builds on the same fixture and adds a
 * site of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "KvControls/HTTPClient.h"
#include "KvControls/LxSockets.h"
#include "LxControls/LxClasses.h"
#include "Peers.h"
#include "testing/TestSupport.h"

using namespace kv;

namespace {

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

} // namespace

class TlsTest : public ::testing::Test {
protected:
    // NginxTest inherits this and, as a suite of its own, runs it again, setting the pointers anew
    // after the teardown has freed them.
    static void SetUpTestSuite()
    {
        folder = new testsupport::TempFolder;
        pki = new kvtest::TestPki;
        ASSERT_TRUE(pki->MakeCa(folder->Path()));
        ASSERT_TRUE(pki->MakeServerCert("good", "localhost", -3600, 86400));
        ASSERT_TRUE(pki->MakeServerCert("other", "other.example", -3600, 86400));
        // Both offsets lie in the past: the certificate ran from three days ago to two days ago.
        // Its name is right, so the dates alone can make it fail.
        ASSERT_TRUE(pki->MakeServerCert("expired", "localhost", -3 * 86400, -2 * 86400));
    }
    static void TearDownTestSuite()
    {
        delete pki;
        delete folder;
    }
    void SetUp() override { SetTlsTrustFile(pki->caFile); }
    void TearDown() override { SetTlsTrustFile({}); }

    // openssl s_server answering every GET with its status page.
    kvtest::Peer SServer(int port, const std::vector<std::string>& extra)
    {
        std::vector<std::string> argv{"openssl", "s_server", "-quiet",
                                      "-www",    "-accept",  "127.0.0.1:" + std::to_string(port)};
        argv.insert(argv.end(), extra.begin(), extra.end());
        kvtest::Peer peer(argv);
        // The process needs a moment before it listens; without the wait the first connect could
        // be refused.
        EXPECT_TRUE(kvtest::WaitForPort(port));
        // The returned object stands for the running server, so the caller has to keep it for as
        // long as it needs answers.
        return peer;
    }
    std::vector<std::string> Cert(const std::string& name)
    {
        return {"-cert", pki->CertFile(name), "-key", pki->KeyFile(name)};
    }
    bool Fetch(THTTPClient& http, const std::string& url, std::string& body)
    {
        lx::TAnsiStringStream out("");
        const bool ok = http.GetToStream(url, "", 0, 0, false, 0, out);
        // The body is handed over after a failure too, so a caller must go by the result and not
        // by the text.
        body = out.DataString;
        return ok;
    }

    static testsupport::TempFolder* folder;
    static kvtest::TestPki* pki;
};

testsupport::TempFolder* TlsTest::folder = nullptr;
kvtest::TestPki* TlsTest::pki = nullptr;

TEST_F(TlsTest, TheLibraryTableIsFilled)
{
    InitTlsLibrary();
    EXPECT_TRUE(TlsLibraryLoaded());
}

TEST_F(TlsTest, VerifiesChainNameAndDates)
{
    const int port = kvtest::FreePort();
    struct Case {
        const char* cert;
        const char* host;
        bool trustCa;
        bool accepted;
    };
    // The refused cases each differ from the first row in one point: the trust file, the
    // certificate's name or its dates. A refusal can thus be put down to that point.
    const Case cases[] = {
        {"good", "localhost", true, true},     {"good", "127.0.0.1", true, true},
        {"good", "localhost", false, false}, // unknown issuer
        {"other", "localhost", true, false}, // another name
        {"expired", "localhost", true, false},
    };
    for (const Case& c : cases) {
        // Lives for one round, so the next round's server can listen on the same port.
        auto server = SServer(port, Cert(c.cert));
        // Overrides what SetUp chose; every round sets it again, so the untrusted case does not
        // spill over into the next one.
        SetTlsTrustFile(c.trustCa ? pki->caFile : std::string());
        THTTPClient http;
        http.Timeout = 5000;
        std::string body;
        EXPECT_EQ(Fetch(http, "https://" + std::string(c.host) + ":" + std::to_string(port) + "/", body), c.accepted)
            << c.cert << " " << c.host;
        EXPECT_EQ(http.TcpClient().TlsSession() != nullptr, c.accepted);
        // A refused handshake ends the request as closed, not still under way.
        EXPECT_EQ(http.State, c.accepted ? hsComplete : hsAborted) << c.cert << " " << c.host;
        if (c.accepted) EXPECT_NE(body.find("s_server"), std::string::npos);
    }
}

TEST_F(TlsTest, SendsTheServerName)
{
    const int port = kvtest::FreePort();
    // Without SNI the server shows the certificate for another name.
    std::vector<std::string> args = Cert("other");
    // With -servername the server changes to the second certificate when the client asks for
    // localhost. The fetch succeeds just in that case, as the first one names another host and is
    // refused.
    for (const std::string& a : {std::string("-servername"), std::string("localhost"), std::string("-cert2"),
                                 pki->CertFile("good"), std::string("-key2"), pki->KeyFile("good")})
        args.push_back(a);
    auto server = SServer(port, args);
    THTTPClient http;
    http.Timeout = 5000;
    std::string body;
    EXPECT_TRUE(Fetch(http, "https://localhost:" + std::to_string(port) + "/", body));
}

TEST_F(TlsTest, ASendToAClosedTlsPeerRaisesNoSignal)
{
    const int port = kvtest::FreePort();
    // Held by pointer so that the server can be ended in the middle of the test.
    auto server = std::make_unique<kvtest::Peer>(SServer(port, Cert("good")));
    TLxTCPClient client;
    client.SetRemoteHost("localhost");
    client.SetRemotePort(std::to_string(port));
    client.SetUseSSL(true);
    ASSERT_TRUE(client.Connect());
    ASSERT_NE(client.TlsSession(), nullptr);
    server.reset();
    const std::string block(16384, 'x');
    int last = 0;
    // As over plain TCP, early sends may still be accepted after the peer has gone, so up to 50
    // blocks are tried until one fails. A SIGPIPE raised inside the TLS library would end the test
    // program.
    for (int i = 0; i < 50 && last >= 0; ++i) last = client.Send(block.data(), static_cast<int>(block.size()));
    EXPECT_LT(last, 0);
}

TEST_F(TlsTest, LinesAndChunkSizesSplitAcrossRecords)
{
    kvtest::PythonPeer peer;
    ASSERT_TRUE(peer.Start({"http", pki->CertFile("good"), pki->KeyFile("good")}));
    const std::string base = "https://127.0.0.1:" + std::to_string(peer.port);
    THTTPClient http;
    http.Timeout = 3000;
    std::string body;
    // Header lines whose CR and LF come in two records.
    ASSERT_TRUE(Fetch(http, base + "/split", body));
    EXPECT_EQ(body, "0123456789");
    // A chunk's closing CR LF and the next size line spread over records.
    ASSERT_TRUE(Fetch(http, base + "/chunked-split", body));
    // 26 letters and "hello" make 31 bytes; a size line or a CR LF taken for data would show up
    // among them.
    EXPECT_EQ(body, "abcdefghijklmnopqrstuvwxyz"
                    "hello");
}

TEST_F(TlsTest, AHandshakeWithASilentPeerEndsAtTheTimeOut)
{
    // The peer accepts and never answers the client's hello.
    bool clientGaveUp = false;
    // No identity means plain TCP: the connection succeeds and the client then waits in the
    // handshake. The script waits up to 15000 for the close, far beyond the client's 500, so a
    // true result means the client left by itself.
    kvtest::ScriptedServer server(nullptr, [&](kvtest::PeerLink& link) { clientGaveUp = link.WaitForClose(15000); });
    THTTPClient http;
    http.Timeout = 500;
    std::string body;
    EXPECT_FALSE(Fetch(http, "https://127.0.0.1:" + std::to_string(server.Port()) + "/", body));
    EXPECT_FALSE(http.TcpClient().Connected());
    // The script sets clientGaveUp on its own side, so it is read after the join.
    server.Join();
    EXPECT_TRUE(clientGaveUp);
}

class NginxTest : public TlsTest {
protected:
    void SetUp() override
    {
        // Comes first because the trust file has to be in place for this fixture's https addresses
        // too.
        TlsTest::SetUp();
        // The skip leaves SetUp here, and the test body does not run either.
        if (!kvtest::HaveProgram("nginx")) GTEST_SKIP() << "nginx is not installed";
        std::filesystem::create_directories(site.Path() + "/www");
        // 800 lines of 13 characters, 10400 bytes in all. The temporary stream closes at the end
        // of the statement, so the file is complete before nginx starts.
        std::ofstream(site.Path() + "/www/a.txt") << Repeat("line of text\n", 800);
        ASSERT_TRUE(nginx.Start(site.Path(), *pki, "good"));
    }
    std::string Url(bool tls, const std::string& path) const
    {
        return (tls ? "https://localhost:" + std::to_string(nginx.tlsPort)
                    : "http://127.0.0.1:" + std::to_string(nginx.port)) +
               path;
    }
    testsupport::TempFolder site;
    kvtest::Nginx nginx;
};

TEST_F(NginxTest, KeepAliveGzipAndChunkedOverPlainAndTls)
{
    const std::string expected = Repeat("line of text\n", 800);
    for (bool tls : {false, true}) {
        THTTPClient http;
        std::string body;
        ASSERT_TRUE(Fetch(http, Url(tls, "/a.txt"), body)) << tls;
        // The body is compared in unpacked form: the client has to undo both the chunks and the
        // gzip coding.
        EXPECT_EQ(body, expected);
        EXPECT_TRUE(http.IsChunked());
        EXPECT_EQ(http.ContentEncodingKind(), 2);
        EXPECT_FALSE(http.ConnectionReused);
        // Applies from the next request on; the same file then comes without a coding, as kind 0.
        http.AcceptEncoding = false;
        ASSERT_TRUE(Fetch(http, Url(tls, "/a.txt"), body));
        EXPECT_EQ(body, expected);
        EXPECT_EQ(http.ContentEncodingKind(), 0);
        // The connection can be used again just because the first response was read to its very
        // end, closing chunk included.
        EXPECT_TRUE(http.ConnectionReused) << tls;
        EXPECT_EQ(http.TcpClient().TlsSession() != nullptr, tls);
    }
}

TEST_F(NginxTest, RedirectsNeverLeaveTls)
{
    THTTPClient http;
    std::string body;
    // A redirect from https to http is not followed: the fetch fails and the 302 stays visible as
    // the status.
    EXPECT_FALSE(Fetch(http, Url(true, "/to-http"), body));
    EXPECT_EQ(http.StatusCode, 302);
    ASSERT_TRUE(Fetch(http, Url(true, "/moved"), body));
    // The redirect within TLS is followed to the full file: 800 times 13 is 10400 bytes.
    EXPECT_EQ(body.size(), 800u * 13u);
    EXPECT_NE(http.TcpClient().TlsSession(), nullptr);
    // The same client goes on without TLS for a plain URL.
    ASSERT_TRUE(Fetch(http, Url(false, "/moved"), body));
    EXPECT_EQ(http.TcpClient().TlsSession(), nullptr);
}
