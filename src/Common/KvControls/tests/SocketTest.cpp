/*
 * Runs a TCP client against small servers that play a fixed script on a loopback port. The
 * SplitTest cases go once over plain TCP and once over TLS, with a certificate authority made for
 * the whole suite and set as the trust file around each test; the TcpClient cases stay on plain
 * TCP. Where a case has a server, the client is aimed at its port, and then both sides move in
 * timed steps: the pauses in a script and the timeouts in the client's calls depend on each other
 * and must be changed together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "KvControls/LxSockets.h"
#include "Peers.h"
#include "testing/TestSupport.h"

using namespace kv;
using kvtest::Pause;
using kvtest::ScriptedServer;
using kvtest::WriteBytes;

namespace {

void Aim(TLxTCPClient& client, int port)
{
    client.SetRemoteHost("127.0.0.1");
    client.SetRemotePort(std::to_string(port));
}

} // namespace

// Scripted servers over plain TCP and over TLS, for the same cases: over
// TLS every write is a record of its own, and a line or its end may be
// split between records as between packets.
class SplitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // MakeCa is given this folder's path, so the folder is made first and TearDownTestSuite
        // deletes it last.
        folder = new testsupport::TempFolder;
        pki = new kvtest::TestPki;
        ASSERT_TRUE(pki->MakeCa(folder->Path()));
        ASSERT_TRUE(pki->MakeServerCert("server", "localhost", -3600, 86400));
    }
    static void TearDownTestSuite()
    {
        delete pki;
        delete folder;
    }
    // The trust file is set for no particular client and so outlasts a test; TearDown takes the
    // suite's path out again.
    void SetUp() override { SetTlsTrustFile(pki->caFile); }
    void TearDown() override { SetTlsTrustFile({}); }

    std::unique_ptr<ScriptedServer> Serve(bool tls, std::function<void(kvtest::PeerLink&)> script)
    {
        // The identity dies when this function returns, so the server has to be done with the
        // pointer once it is constructed. A null pointer asks for plain TCP.
        const kvtest::TlsIdentity identity{pki->CertFile("server"), pki->KeyFile("server")};
        return std::make_unique<ScriptedServer>(tls ? &identity : nullptr, std::move(script));
    }
    static bool Connect(TLxTCPClient& client, const ScriptedServer& server, bool tls)
    {
        Aim(client, server.Port());
        // The flag goes in before Connect, because a disconnected client just stores it and the
        // handshake belongs to connecting.
        client.SetUseSSL(tls);
        return client.Connect();
    }

    static testsupport::TempFolder* folder;
    static kvtest::TestPki* pki;
};

testsupport::TempFolder* SplitTest::folder = nullptr;
kvtest::TestPki* SplitTest::pki = nullptr;

TEST_F(SplitTest, ReadLnKeepsAPartialLineUntilItsEnd)
{
    for (bool tls : {false, true}) {
        auto server = Serve(tls, [](kvtest::PeerLink& link) {
            link.Write("abc\r\ndef");
            Pause(400);
            link.Write("\r\n");
            // Holding the link open makes the short read below end by its timeout and not by a
            // closed connection.
            link.WaitForClose(2000);
        });
        TLxTCPClient client;
        ASSERT_TRUE(Connect(client, *server, tls)) << tls;
        std::string line;
        ASSERT_TRUE(client.ReadLn(line, 2000)) << tls;
        EXPECT_EQ(line, "abc");
        // The 100 ms run out within the script's 400 ms pause, so the call fails, yet it hands
        // over the "def" that has arrived.
        EXPECT_FALSE(client.ReadLn(line, 100)) << tls;
        EXPECT_EQ(line, "def");
        // "def" was already given out, so the late CR LF ends an empty line. A caller that wants
        // the whole line has to join the pieces itself.
        ASSERT_TRUE(client.ReadLn(line, 2000)) << tls;
        EXPECT_EQ(line, "");
    }
}

TEST_F(SplitTest, ReadLnSeesADelimiterSplitBetweenPackets)
{
    for (bool tls : {false, true}) {
        auto server = Serve(tls, [](kvtest::PeerLink& link) {
            link.Write("one\r");
            // The pause lets the CR arrive alone; a reader that searched each packet separately
            // for CR LF would miss this line's end.
            Pause(150);
            link.Write("\ntwo\r\n");
            // "three" and its end come in three writes without a pause: separate records over TLS,
            // while plain TCP may join them.
            link.Write("th");
            link.Write("ree\r");
            link.Write("\n");
            link.WaitForClose(2000);
        });
        TLxTCPClient client;
        ASSERT_TRUE(Connect(client, *server, tls)) << tls;
        std::string line;
        ASSERT_TRUE(client.ReadLn(line, 2000)) << tls;
        EXPECT_EQ(line, "one");
        ASSERT_TRUE(client.ReadLn(line, 2000)) << tls;
        EXPECT_EQ(line, "two");
        ASSERT_TRUE(client.ReadLn(line, 2000)) << tls;
        EXPECT_EQ(line, "three");
    }
}

TEST_F(SplitTest, ReadLnRefusesALineOverItsLimit)
{
    for (bool tls : {false, true}) {
        auto server = Serve(tls, [](kvtest::PeerLink& link) {
            link.Write("short\r\n" + std::string(5000, 'x') + "\r\n");
            link.WaitForClose(2000);
        });
        TLxTCPClient client;
        ASSERT_TRUE(Connect(client, *server, tls)) << tls;
        std::string line;
        ASSERT_TRUE(client.ReadLn(line, 2000, "\r\n", 4096)) << tls;
        EXPECT_EQ(line, "short");
        // The 5000 characters come with their CR LF, so the limit of 4096 is what makes this read
        // fail, not a missing end.
        EXPECT_FALSE(client.ReadLn(line, 2000, "\r\n", 4096)) << tls;
    }
}

TEST(TcpClient, ReadsAndSendsAndStampsActivity)
{
    std::string received;
    ScriptedServer server([&](int fd) {
        received = kvtest::ReadBytes(fd, 5);
        WriteBytes(fd, "reply");
        Pause(200);
    });
    TLxTCPClient client;
    Aim(client, server.Port());
    ASSERT_TRUE(client.Connect());
    // Connecting alone does not count as activity; the first send sets the stamp.
    EXPECT_EQ(client.LastActivity(), 0);
    EXPECT_EQ(client.SendText("hel", "lo"), 5);
    const TDateTime afterSend = client.LastActivity();
    EXPECT_GT(afterSend, 0);
    ASSERT_TRUE(client.WaitForData(2000));
    char buffer[5];
    // Peek leaves the five bytes in place for the Read below and does not move the stamp.
    EXPECT_EQ(client.Peek(buffer, 5), 5);
    EXPECT_EQ(client.LastActivity(), afterSend);
    EXPECT_EQ(client.Read(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "reply");
    // The script writes "received" on the server's side, so it is compared after the join.
    server.Join();
    EXPECT_EQ(received, "hello");
}

TEST(TcpClient, SettingTheSameTargetKeepsTheConnection)
{
    ScriptedServer server([](int) { Pause(300); });
    TLxTCPClient client;
    Aim(client, server.Port());
    ASSERT_TRUE(client.Connect());
    client.SetRemotePort(std::to_string(server.Port()));
    EXPECT_TRUE(client.Connected());
    // The flag is already false here, so this too sets an unchanged value and must not drop the
    // connection.
    client.SetUseSSL(false);
    EXPECT_TRUE(client.Connected());
    // A port that differs from the current one closes the connection at once, without waiting for
    // the next Connect.
    client.SetRemotePort("1");
    EXPECT_FALSE(client.Connected());
}

TEST(TcpClient, UseSslWhileDisconnectedOnlyStoresTheFlag)
{
    TLxTCPClient client;
    client.SetUseSSL(true);
    EXPECT_TRUE(client.UseSSL());
    EXPECT_EQ(client.TlsSession(), nullptr);
    EXPECT_FALSE(client.Connected());
}

TEST(TcpClient, RefusedConnectFailsWithOrWithoutTimeout)
{
    const int port = kvtest::FreePort();
    for (int timeout : {0, 1500}) {
        TLxTCPClient client;
        client.SetConnectTimeout(timeout);
        Aim(client, port);
        int error = 0;
        client.OnError = [&](int e) { error = e; };
        EXPECT_FALSE(client.Connect()) << timeout;
        EXPECT_FALSE(client.Connected());
        // An error code is demanded just for the connect without a timeout; with 1500 the test
        // asks for the failure alone.
        if (timeout == 0) {
            EXPECT_NE(error, 0);
        }
    }
}

TEST(TcpClient, SendingToAClosedPeerFailsWithoutASignal)
{
    ScriptedServer server([](int) {});
    TLxTCPClient client;
    Aim(client, server.Port());
    ASSERT_TRUE(client.Connect());
    server.Join();
    Pause(50);
    const std::string block(65536, 'x');
    int last = 0;
    // The first sends may succeed, since the system accepts data before it learns that the peer is
    // gone. Up to 50 blocks of 65536 bytes give the error time to show; an unsuppressed SIGPIPE
    // would end the whole test program here.
    for (int i = 0; i < 50 && last >= 0; ++i) last = client.Send(block.data(), static_cast<int>(block.size()));
    EXPECT_LT(last, 0);
}

TEST(TcpClient, ShutdownFromAnotherThreadEndsABlockedWait)
{
    ScriptedServer server([](int) { Pause(1000); });
    TLxTCPClient client;
    Aim(client, server.Port());
    ASSERT_TRUE(client.Connect());
    const int handle = client.Socket().Handle();
    // Starts as true so that the false expected below must come from ReadLn.
    std::atomic<bool> waitResult{true};
    std::thread reader([&] {
        std::string line;
        waitResult = client.ReadLn(line, 20000);
    });
    // Gives the reader time to block in ReadLn; a shutdown before that would test another case.
    Pause(100);
    client.Shutdown();
    reader.join();
    EXPECT_FALSE(waitResult);
    EXPECT_FALSE(client.Connected());
    // The descriptor stays the reader's until its own thread closes it.
    EXPECT_EQ(client.Socket().Handle(), handle);
    // Closing waits until the reader has been joined: a descriptor closed earlier could be reused
    // by the system while the reader still waits on it.
    client.Close();
    EXPECT_EQ(client.Socket().Handle(), -1);
}
