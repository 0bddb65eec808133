// Servers the network tests talk to: real programs and small Python peers,
// each started by the test on 127.0.0.1 and stopped with it.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace kvtest {

// A free TCP port on 127.0.0.1.
int FreePort();
// True once something accepts connections on 127.0.0.1:port, within `ms`.
bool WaitForPort(int port, int ms = 5000);
bool HaveProgram(const std::string& name);

// A certificate and its key, as PEM files.
struct TlsIdentity {
    std::string certFile;
    std::string keyFile;
};

// The accepted connection of a scripted server, plain or TLS.
class PeerLink {
public:
    PeerLink(int fd, void* tls) : m_fd(fd), m_tls(tls) {}
    // Over TLS each call goes out as records of its own.
    bool Write(const std::string& bytes);
    // Reads and drops what the client sends; true when it closed the
    // connection within `ms`.
    bool WaitForClose(int ms);

private:
    int m_fd;
    void* m_tls;
};

// An in-test server for one connection: `script` runs on the accepted
// socket in its own thread. Accepting gives up after 5 s.
class ScriptedServer {
public:
    explicit ScriptedServer(std::function<void(int fd)> script);
    // TLS with `identity` when it is given (the handshake waits 5 s at most;
    // the script does not run without one), else plain.
    ScriptedServer(const TlsIdentity* identity, std::function<void(PeerLink& link)> script);
    ~ScriptedServer();
    int Port() const { return m_port; }
    void Join();

private:
    void Listen();
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};
// Reads exactly `n` bytes (within 5 s); fewer when the peer closes.
std::string ReadBytes(int fd, size_t n);
void WriteBytes(int fd, const std::string& bytes);
void Pause(int ms = 30);
// Runs the GUI thread's message loop for `ms`, which serves the workers'
// synchronised callbacks.
void ServeMessages(int ms = 10);

// Seconds any peer process lives at most, whatever becomes of the test.
inline constexpr int PeerLifetime = 120;

// A child process, ended (SIGTERM, then SIGKILL) when the object goes, and
// by itself after `lifetime` seconds even when the test never ends it.
class Peer {
public:
    Peer() = default;
    explicit Peer(const std::vector<std::string>& argv, int lifetime = PeerLifetime);
    // True once the process has ended (it is then reaped).
    bool Exited();
    Peer(Peer&& other) noexcept;
    Peer& operator=(Peer&& other) noexcept;
    ~Peer();
    bool Running() const { return m_pid > 0; }
    // The first line the child writes to its standard output, within `ms`.
    std::string FirstLine(int ms = 5000);

private:
    void Stop();
    pid_t m_pid = -1;
    int m_out = -1;
};

// The Python peer (tests/peers/peer.py) in one of its modes; waits for its
// "PORT n" line. Extra arguments follow the mode.
struct PythonPeer {
    Peer process;
    int port = 0;
    bool Start(const std::vector<std::string>& args);
};

// A test certificate authority and certificates it signs, as PEM files.
struct TestPki {
    std::string folder;
    std::string caFile;
    // Signs a server certificate for `dnsName` (and 127.0.0.1) valid from
    // now + notBefore to now + notAfter seconds; writes <name>.crt / .key.
    bool MakeServerCert(const std::string& name, const std::string& dnsName, long notBefore, long notAfter);
    bool MakeCa(const std::string& folder);
    std::string CertFile(const std::string& name) const { return folder + "/" + name + ".crt"; }
    std::string KeyFile(const std::string& name) const { return folder + "/" + name + ".key"; }

private:
    void* m_caKey = nullptr;
    void* m_caCert = nullptr;

public:
    TestPki() = default;
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;
    ~TestPki();
};

// nginx with a plain and an https server over `root`, keep-alive 30 s
// announced, gzip on for text.
struct Nginx {
    Peer process;
    int port = 0;
    int tlsPort = 0;
    bool Start(const std::string& folder, const TestPki& pki, const std::string& certName);
};

} // namespace kvtest
