// Servers that misbehave on purpose: each holds its connection open for
// longer than the client may wait, so a client without its bound would
// still be waiting (or reading) when the peer gives up.
#include <gtest/gtest.h>

#include <memory>
#include <zlib.h>

#include "KvControls/HTTPClient.h"
#include "LxControls/LxClasses.h"
#include "Peers.h"

using namespace kv;
using kvtest::PeerLink;
using kvtest::ScriptedServer;

namespace {

// How long a hostile peer keeps its connection at most.
constexpr int PeerPatience = 15000;

std::string Url(const ScriptedServer& server)
{
    return "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
}

bool Fetch(THTTPClient& http, const std::string& url, std::string& body)
{
    lx::TAnsiStringStream out("");
    const bool ok = http.GetToStream(url, "", 0, 0, false, 0, out);
    body = out.DataString;
    return ok;
}

// A response, written in pieces of 1000 bytes as a server may write it;
// the peer then waits for the client to close.
std::unique_ptr<ScriptedServer> Answer(std::string response)
{
    return std::make_unique<ScriptedServer>(nullptr, [response = std::move(response)](PeerLink& link) {
        for (size_t at = 0; at < response.size(); at += 1000) link.Write(response.substr(at, 1000));
        link.WaitForClose(PeerPatience);
    });
}

// Bytes that deflate cannot shrink.
std::string Noise(size_t size, std::uint32_t& state)
{
    std::string out(size, '\0');
    for (char& c : out) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

} // namespace

TEST(HostilePeer, AnEndlessGzipBodyStopsAtTheDecodedLimit)
{
    // Up to 64 MB of gzip data that inflates to as much again; the client
    // must stop reading once its limit is passed, not hold what comes.
    constexpr size_t Total = 64u << 20;
    bool cutOff = false;
    ScriptedServer server(nullptr, [&](PeerLink& link) {
        link.Write("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n");
        z_stream zs{};
        deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY);
        std::uint32_t state = 1;
        std::string out(1 << 17, '\0');
        for (size_t sent = 0; sent < Total && !cutOff; sent += 1 << 16) {
            std::string in = Noise(1 << 16, state);
            zs.next_in = reinterpret_cast<Bytef*>(in.data());
            zs.avail_in = static_cast<uInt>(in.size());
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = static_cast<uInt>(out.size());
            deflate(&zs, Z_NO_FLUSH);
            cutOff = !link.Write(out.substr(0, out.size() - zs.avail_out));
        }
        deflateEnd(&zs);
    });
    THTTPClient http;
    http.Timeout = 5000;
    http.MaxDecodedSize = 1 << 20;
    std::string body;
    EXPECT_FALSE(Fetch(http, Url(server), body));
    EXPECT_LE(body.size(), 1u << 20);
    server.Join();
    EXPECT_TRUE(cutOff);
}

TEST(HostilePeer, HeaderLinesAndBlocksOverTheirLimitsFail)
{
    // Header lines of about 70 bytes, `size` bytes of them.
    auto filler = [](size_t size) {
        std::string lines;
        for (int i = 0; lines.size() < size; ++i)
            lines += "X-F" + std::to_string(i) + ": " + std::string(62, 'f') + "\r\n";
        return lines;
    };
    struct Case {
        const char* name;
        std::string headers;
        bool accepted;
    };
    const Case cases[] = {
        {"one line of 2 MB", "X-Long: " + std::string(2 << 20, 'a') + "\r\n", false},
        {"a block of 1.3 MB", filler(1300 * 1024), false},
        // Well under the limits, and far more than the socket's buffers hold:
        // the reader must never leave a byte in the socket while it waits.
        {"a block of 150 KB", filler(150 * 1024), true},
    };
    for (const Case& c : cases) {
        auto server = Answer("HTTP/1.1 200 OK\r\n" + c.headers + "Content-Length: 2\r\nConnection: close\r\n\r\nok");
        THTTPClient http;
        http.Timeout = 5000;
        std::string body;
        EXPECT_EQ(Fetch(http, Url(*server), body), c.accepted) << c.name;
        EXPECT_EQ(http.State, c.accepted ? hsComplete : hsAborted) << c.name;
        if (c.accepted) EXPECT_EQ(body, "ok") << c.name;
    }
}

TEST(HostilePeer, ARequestEndsAtItsDeadlineHoweverSlowlyTheHeadersCome)
{
    // A header line every 100 ms: no single wait ever times out.
    bool cutOff = false;
    ScriptedServer server(nullptr, [&](PeerLink& link) {
        link.Write("HTTP/1.1 200 OK\r\n");
        for (int i = 0; i < PeerPatience / 100 && !cutOff; ++i) {
            kvtest::Pause(100);
            cutOff = !link.Write("X-Slow: " + std::to_string(i) + "\r\n");
        }
        link.Write("Content-Length: 2\r\n\r\nok");
    });
    THTTPClient http;
    http.Timeout = 2000;
    http.RequestTimeout = 1000;
    std::string body;
    EXPECT_FALSE(Fetch(http, Url(server), body));
    EXPECT_EQ(http.State, hsTimeout);
    server.Join();
    EXPECT_TRUE(cutOff);
}

TEST(HostilePeer, AContentLengthThatIsNoLengthFails)
{
    struct Case {
        const char* header;
        bool accepted;
    };
    const Case cases[] = {
        {"Content-Length: 2\r\n", true},
        {"Content-Length: -1\r\n", false},
        {"Content-Length: 99999999999999999999\r\n", false},
        {"Content-Length: 2x\r\n", false},
        {"Content-Length: \r\n", false},
        {"Content-Length: 2\r\nContent-Length: 3\r\n", false},
    };
    for (const Case& c : cases) {
        auto server = Answer(std::string("HTTP/1.1 200 OK\r\n") + c.header + "Connection: close\r\n\r\nok");
        THTTPClient http;
        http.Timeout = 2000;
        std::string body;
        EXPECT_EQ(Fetch(http, Url(*server), body), c.accepted) << c.header;
        EXPECT_EQ(http.State, c.accepted ? hsComplete : hsAborted) << c.header;
    }
}

TEST(HostilePeer, AnEndlessBodyStopsAtTheBodyLimit)
{
    constexpr std::int64_t Limit = 256 * 1024;
    struct Case {
        const char* name;
        std::string head;
        std::string piece;
    };
    const std::string data(65536, 'e');
    const Case cases[] = {
        {"no length", "Connection: close\r\n\r\n", data},
        {"chunked", "Transfer-Encoding: chunked\r\n\r\n", "10000\r\n" + data + "\r\n"},
        {"a length above the limit", "Content-Length: 100000000000\r\n\r\n", data},
    };
    for (const Case& c : cases) {
        // Up to 256 MiB, unless the client stops taking them.
        bool cutOff = false;
        ScriptedServer server(nullptr, [&](PeerLink& link) {
            link.Write("HTTP/1.1 200 OK\r\n" + c.head);
            for (size_t sent = 0; sent < (256u << 20) && !cutOff; sent += c.piece.size()) cutOff = !link.Write(c.piece);
        });
        THTTPClient http;
        http.Timeout = 5000;
        http.MaxBodySize = Limit;
        std::string body;
        EXPECT_FALSE(Fetch(http, Url(server), body)) << c.name;
        EXPECT_LE(static_cast<std::int64_t>(body.size()), Limit) << c.name;
        EXPECT_EQ(http.State, hsAborted) << c.name;
        server.Join();
        EXPECT_TRUE(cutOff) << c.name;
    }
    // A body of just the limit is whole.
    auto server = Answer("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Limit) +
                         "\r\nConnection: close\r\n\r\n" + std::string(Limit, 'w'));
    THTTPClient http;
    http.Timeout = 5000;
    http.MaxBodySize = Limit;
    std::string body;
    EXPECT_TRUE(Fetch(http, Url(*server), body));
    EXPECT_EQ(static_cast<std::int64_t>(body.size()), Limit);
}

TEST(TestPeers, EndByThemselvesAfterTheirLifetime)
{
    kvtest::Peer peer({"sleep", "600"}, 1);
    ASSERT_TRUE(peer.Running());
    bool exited = false;
    for (int i = 0; i < 100 && !exited; ++i) {
        kvtest::Pause(100);
        exited = peer.Exited();
    }
    EXPECT_TRUE(exited);
}
