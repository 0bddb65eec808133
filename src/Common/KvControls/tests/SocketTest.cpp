#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "KvControls/LxSockets.h"
#include "Peers.h"

using namespace kv;
using kvtest::Pause;
using kvtest::ScriptedServer;
using kvtest::WriteBytes;

namespace {

void Aim(TLxTCPClient& client, int port) {
    client.SetRemoteHost("127.0.0.1");
    client.SetRemotePort(std::to_string(port));
}

} // namespace

TEST(TcpClient, ReadLnKeepsAPartialLineUntilItsEnd) {
    ScriptedServer server([](int fd) {
        WriteBytes(fd, "abc\r\ndef");
        Pause(400);
        WriteBytes(fd, "\r\n");
        Pause(200);
    });
    TLxTCPClient client;
    Aim(client, server.Port());
    ASSERT_TRUE(client.Connect());
    std::string line;
    ASSERT_TRUE(client.ReadLn(line, 2000));
    EXPECT_EQ(line, "abc");
    EXPECT_FALSE(client.ReadLn(line, 100));
    EXPECT_EQ(line, "def");
    ASSERT_TRUE(client.ReadLn(line, 2000));
    EXPECT_EQ(line, "");
}

TEST(TcpClient, ReadLnSeesADelimiterSplitBetweenPackets) {
    ScriptedServer server([](int fd) {
        WriteBytes(fd, "one\r");
        Pause(150);
        WriteBytes(fd, "\ntwo\r\n");
        Pause(200);
    });
    TLxTCPClient client;
    Aim(client, server.Port());
    ASSERT_TRUE(client.Connect());
    std::string line;
    ASSERT_TRUE(client.ReadLn(line, 2000));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(client.ReadLn(line, 2000));
    EXPECT_EQ(line, "two");
}

TEST(TcpClient, ReadsAndSendsAndStampsActivity) {
    std::string received;
    ScriptedServer server([&](int fd) {
        received = kvtest::ReadBytes(fd, 5);
        WriteBytes(fd, "reply");
        Pause(200);
    });
    TLxTCPClient client;
    Aim(client, server.Port());
    ASSERT_TRUE(client.Connect());
    EXPECT_EQ(client.LastActivity(), 0);
    EXPECT_EQ(client.SendText("hel", "lo"), 5);
    const TDateTime afterSend = client.LastActivity();
    EXPECT_GT(afterSend, 0);
    ASSERT_TRUE(client.WaitForData(2000));
    char buffer[5];
    EXPECT_EQ(client.Peek(buffer, 5), 5);
    EXPECT_EQ(client.LastActivity(), afterSend);
    EXPECT_EQ(client.Read(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "reply");
    server.Join();
    EXPECT_EQ(received, "hello");
}

TEST(TcpClient, SettingTheSameTargetKeepsTheConnection) {
    ScriptedServer server([](int) { Pause(300); });
    TLxTCPClient client;
    Aim(client, server.Port());
    ASSERT_TRUE(client.Connect());
    client.SetRemotePort(std::to_string(server.Port()));
    EXPECT_TRUE(client.Connected());
    client.SetUseSSL(false);
    EXPECT_TRUE(client.Connected());
    client.SetRemotePort("1");
    EXPECT_FALSE(client.Connected());
}

TEST(TcpClient, UseSslWhileDisconnectedOnlyStoresTheFlag) {
    TLxTCPClient client;
    client.SetUseSSL(true);
    EXPECT_TRUE(client.UseSSL());
    EXPECT_EQ(client.TlsSession(), nullptr);
    EXPECT_FALSE(client.Connected());
}

TEST(TcpClient, RefusedConnectFailsWithOrWithoutTimeout) {
    const int port = kvtest::FreePort();
    for (int timeout : {0, 1500}) {
        TLxTCPClient client;
        client.SetConnectTimeout(timeout);
        Aim(client, port);
        int error = 0;
        client.OnError = [&](int e) { error = e; };
        EXPECT_FALSE(client.Connect()) << timeout;
        EXPECT_FALSE(client.Connected());
        if (timeout == 0)
            EXPECT_NE(error, 0);
    }
}

TEST(TcpClient, SendingToAClosedPeerFailsWithoutASignal) {
    ScriptedServer server([](int) {});
    TLxTCPClient client;
    Aim(client, server.Port());
    ASSERT_TRUE(client.Connect());
    server.Join();
    Pause(50);
    const std::string block(65536, 'x');
    int last = 0;
    for (int i = 0; i < 50 && last >= 0; ++i)
        last = client.Send(block.data(), static_cast<int>(block.size()));
    EXPECT_LT(last, 0);
}

TEST(TcpClient, ShutdownFromAnotherThreadEndsABlockedWait) {
    ScriptedServer server([](int) { Pause(1000); });
    TLxTCPClient client;
    Aim(client, server.Port());
    ASSERT_TRUE(client.Connect());
    const int handle = client.Socket().Handle();
    std::atomic<bool> waitResult{true};
    std::thread reader([&] {
        std::string line;
        waitResult = client.ReadLn(line, 20000);
    });
    Pause(100);
    client.Shutdown();
    reader.join();
    EXPECT_FALSE(waitResult);
    EXPECT_FALSE(client.Connected());
    // The descriptor stays the reader's until its own thread closes it.
    EXPECT_EQ(client.Socket().Handle(), handle);
    client.Close();
    EXPECT_EQ(client.Socket().Handle(), -1);
}
