// TCP client sockets with TLS and proxy tunnels.
//
// Texts here are 8-bit: the bytes that go on the wire. The system code page
// of this platform is UTF-8, so a caller holding wide text converts it with
// base::Utf16ToUtf8 before it hands it over.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

struct addrinfo;

#include "KvControls/DateTime.h"
#include "vcl/Classes.h"

namespace kv {

// ---- TLS binding ---------------------------------------------------------

// Loads SSL.so from the program folder and fills the process-wide table.
void LoadTlsLibrary();
// LoadTlsLibrary, then the library's initialisation entry.
void InitTlsLibrary();
void UnloadTlsLibrary();
// True when the table is filled.
bool TlsLibraryLoaded();

// A file of trusted certificates (PEM) added to the system's trust store for
// every later TLS session; empty adds none. Verification itself is always on.
void SetTlsTrustFile(const std::string& path);
std::string TlsTrustFile();

// One TLS session over a connected socket. `peerName` is the name the
// certificate must carry (sent as SNI too).
class TSSLClient {
public:
    TSSLClient(int socket, std::string peerName);
    ~TSSLClient();
    TSSLClient(const TSSLClient&) = delete;
    TSSLClient& operator=(const TSSLClient&) = delete;

    // The handshake, given up after `timeout` milliseconds.
    bool Connect(int timeout);
    int Read(void* buffer, int size);
    int Peek(void* buffer, int size);
    int Write(const void* buffer, int length);
    // A Read that returns at once: NothingYet when no whole record is there.
    int ReadNow(void* buffer, int size);
    static constexpr int NothingYet = -2;
    // Decrypted bytes waiting in the session, which the socket no longer shows.
    int Pending() const;
    void Close();
    int LastResult() const { return m_lastResult; }
    // The certificate check's result after a handshake (0 = verified).
    long VerifyResult() const;

private:
    int m_socket;
    std::string m_peerName;
    void* m_session = nullptr;
    void* m_context = nullptr;
    const void* m_method = nullptr;
    int m_lastResult = 0;
};

// ---- TCP socket ----------------------------------------------------------

struct TLinger {
    bool on = false;
    std::uint16_t seconds = 0;
};

// A TCP client socket with an optional connect time-out and socket options.
class TTcpClientEx {
public:
    TTcpClientEx() = default;
    ~TTcpClientEx();
    TTcpClientEx(const TTcpClientEx&) = delete;
    TTcpClientEx& operator=(const TTcpClientEx&) = delete;

    std::string RemoteHost;
    std::string RemotePort;
    int ConnectTimeout = 0; // ms; 0 = plain blocking connect
    bool NoDelay = false;
    int SendTimeout = 0; // ms; 0 = the system's
    int SendBufSize = 8192;
    int ReceiveTimeout = 0; // ms; 0 = the system's
    int ReceiveBufSize = 8192;
    TLinger Linger() const { return m_linger; }
    void SetLinger(TLinger linger);

    std::function<void()> OnConnect;
    std::function<void()> OnDisconnect;
    std::function<void(int error)> OnError;
    std::function<void(const char* buffer, int length)> OnReceive;
    std::function<void(const char* buffer, int length)> OnSend;

    bool Connect();
    // Shuts both directions down and closes the descriptor. Only the thread
    // that uses the socket calls it.
    void Close();
    // Shuts both directions down, leaving the descriptor to Close, so a
    // thread blocked in a read or send on it returns. Safe from any thread.
    void Shutdown();
    bool Active() const { return m_connected.load(); }
    int Handle() const { return m_socket; }

    int ReceiveBuf(void* buffer, int size, int flags = 0);
    int SendBuf(const void* buffer, int length);
    // Readable within `milliseconds`.
    bool WaitForData(int milliseconds) const;

private:
    bool ConnectTo(const ::addrinfo& address);
    void ApplyOptions();
    int ErrorCheck(int result);

    int m_socket = -1;
    std::atomic<bool> m_connected{false};
    std::mutex m_handleLock; // guards m_socket against Shutdown from another thread
    TLinger m_linger;
    bool m_timedConnect = false;
    bool m_inProgress = false;
};

// ---- Proxy tunnel --------------------------------------------------------

enum class TLxProxyKind : std::uint8_t { Direct = 0, Http = 1, Socks5 = 2 };

struct TLxProxyInfo {
    TLxProxyKind Kind = TLxProxyKind::Direct;
    std::string Host;
    std::string Port;
    std::string UserName;
    std::string Password;
    std::string Extra;
};

// Copied into every client at its creation.
TLxProxyInfo& DefaultProxyInfo();

class ESocksProxyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TLxTCPClient;

class TLxTCPProxy {
public:
    explicit TLxTCPProxy(TLxTCPClient& owner) : m_owner(owner) {}

    void Assign(const TLxProxyInfo& info);
    bool HasCredentials() const { return !m_userName.empty(); }
    TLxProxyKind Kind() const { return m_kind; }
    bool Connect(const std::string& host, const std::string& port);
    void NotifyConnected();
    bool HttpConnect(const std::string& host, const std::string& port);
    bool Socks5Connect(const std::string& host, const std::string& port);

private:
    bool ReadExactly(void* buffer, int count);
    bool SendAll(const std::string& bytes);

    TLxTCPClient& m_owner;
    TLxProxyKind m_kind = TLxProxyKind::Direct;
    std::string m_host, m_port, m_userName, m_password;
    int m_timeout = 10000;
};

// The socks error text of a CONNECT reply code.
const char* SocksReplyText(int code);

// ---- Buffered client -----------------------------------------------------

class TLxTCPClient {
public:
    TLxTCPClient();
    ~TLxTCPClient();
    TLxTCPClient(const TLxTCPClient&) = delete;
    TLxTCPClient& operator=(const TLxTCPClient&) = delete;

    std::function<void(int error)> OnError;
    std::function<void()> OnDisconnect;
    std::function<void(TLxTCPClient* sender)> OnConnect;
    std::function<void(const char* buffer, int length)> OnReceive;
    std::function<void(const char* buffer, int length)> OnSend;

    bool Connect();
    void Close();
    // Ends the connection under a thread that may be reading or sending on
    // it; that thread's next call fails and the next Connect starts afresh.
    void Shutdown();
    bool Connected() const;

    // What has arrived, up to `size` bytes, left to be read. Bytes may be
    // taken from the connection into the client's own buffer for this, so
    // that a peek sees past the end of a TLS record and a byte held back
    // for later does not keep the socket's receive window closed.
    int Peek(void* buffer, int size);
    int Read(void* buffer, int size);
    int Send(const void* buffer, int length);
    int SendText(const std::string& text, const std::string& suffix = {});
    int SendStream(vcl::TStream* stream);
    // False as well when the line would be longer than `maxLength` bytes.
    bool ReadLn(std::string& line, int timeout, const std::string& delimiter = "\r\n",
                size_t maxLength = DefaultMaxLineLength);
    static constexpr size_t DefaultMaxLineLength = 65536;
    bool WaitForData(int milliseconds);

    // The target; with a proxy the socket itself talks to the proxy.
    const std::string& RemoteHost() const { return m_remoteHost; }
    const std::string& RemotePort() const { return m_remotePort; }
    void SetRemoteHost(const std::string& host);
    void SetRemotePort(const std::string& port);
    bool UseSSL() const { return m_useSSL; }
    void SetUseSSL(bool on);
    bool StartTLS();
    void StopTLS();
    const TSSLClient* TlsSession() const { return m_tls.get(); }

    int ConnectTimeout() const { return m_socket.ConnectTimeout; }
    void SetConnectTimeout(int milliseconds) { m_socket.ConnectTimeout = milliseconds; }
    // How long the proxy and TLS handshakes may take: ConnectTimeout, or
    // 10 s when that is 0.
    int HandshakeTimeout() const { return ConnectTimeout() != 0 ? ConnectTimeout() : 10000; }
    bool IsHttpProxy() const { return m_proxy.Kind() == TLxProxyKind::Http; }
    bool UsesProxy() const { return m_proxy.Kind() != TLxProxyKind::Direct; }
    TLxTCPProxy& Proxy() { return m_proxy; }
    TTcpClientEx& Socket() { return m_socket; }
    // Local time of the last Read or Send.
    TDateTime LastActivity() const { return m_lastActivity; }

private:
    // Waits for bytes that are not in m_readAhead yet.
    bool WaitForMore(int milliseconds);
    // A read from the connection itself; `wait` false returns
    // TSSLClient::NothingYet instead of blocking.
    int ReadConnection(void* buffer, int size, bool wait);
    // Moves what the connection has ready into m_readAhead, up to `size`
    // bytes in all; the result of the last read.
    int TopUp(size_t size, bool wait);

    TTcpClientEx m_socket;
    std::unique_ptr<TSSLClient> m_tls;
    std::string m_readAhead; // bytes taken from the connection, not yet read
    bool m_ended = false;    // the connection gave its end or an error
    TLxTCPProxy m_proxy;
    std::string m_remoteHost;
    std::string m_remotePort;
    bool m_useSSL = false;
    TDateTime m_lastActivity = 0;
};

// RFC 4648 Base64 of the text's bytes; `noPadding` drops the "=" fill.
void Base64Encode(const std::string& text, bool noPadding, std::string& out);

} // namespace kv
