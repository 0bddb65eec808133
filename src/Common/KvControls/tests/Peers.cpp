#include "Peers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <algorithm>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/Process.h"
#include "vcl/Forms.h"

extern char** environ;

namespace kvtest {

// Binding to port 0 lets the kernel pick an unused port, which getsockname reads back. The number
// is not reserved once the socket closes, so hand it to its server promptly. Returns 0 when the
// bind fails.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t length = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// Makes a real TCP connection about every 20 ms and drops it at once. Do not use it on a
// ScriptedServer: the probe would use up the single connection that one accepts.
bool WaitForPort(int port, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

namespace {

int AcceptWithin(int listener, int ms)
{
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// A server-side TLS session over `fd` with `identity`; null when the
// handshake fails or takes more than 5 s.
SSL* AcceptTls(int fd, const TlsIdentity& identity, SSL_CTX* context)
{
    if (SSL_CTX_use_certificate_chain_file(context, identity.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, identity.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        return nullptr;
    // The receive timeout lets the blocking SSL_accept give up on a silent client. It stays set on
    // the socket after the handshake.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return nullptr;
    }
    return ssl;
}

} // namespace

bool PeerLink::Write(const std::string& bytes)
{
    // send may take only part of the bytes, so the loop goes on from `done`. MSG_NOSIGNAL turns
    // writing to a closed connection into an error return instead of a SIGPIPE that would end the
    // test program.
    if (!m_tls) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t r = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (r <= 0) return false;
            done += static_cast<size_t>(r);
        }
        return true;
    }
    return SSL_write(static_cast<SSL*>(m_tls), bytes.data(), static_cast<int>(bytes.size())) ==
           static_cast<int>(bytes.size());
}

bool PeerLink::WaitForClose(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 50) != 1) continue;
        char buffer[4096];
        // Reads the raw socket even under TLS, so encrypted records are dropped undecoded and the
        // session cannot be read afterwards. A reset counts as closed just like an orderly end.
        const ssize_t r = recv(m_fd, buffer, sizeof buffer, 0);
        if (r <= 0) return true;
    }
    return false;
}

// The zeroed address asks for port 0, so the kernel chooses one. Both constructors call this
// before starting the thread, so Port() is valid and a client can queue before accept runs.
void ScriptedServer::Listen()
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m_listen, 4);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length);
    m_port = ntohs(a.sin_port);
}

ScriptedServer::ScriptedServer(std::function<void(int fd)> script)
{
    Listen();
    // Serves one client and ends. The socket closes as soon as the script returns, so a script
    // that must hold the connection open has to pause or wait itself.
    m_thread = std::thread([this, script = std::move(script)] {
        const int fd = AcceptWithin(m_listen, 5000);
        if (fd < 0) return;
        script(fd);
        close(fd);
    });
}

ScriptedServer::ScriptedServer(const TlsIdentity* identity, std::function<void(PeerLink& link)> script)
{
    Listen();
    std::optional<TlsIdentity> tls;
    if (identity) tls = *identity;
    m_thread = std::thread([this, tls, script = std::move(script)] {
        const int fd = AcceptWithin(m_listen, 5000);
        if (fd < 0) return;
        SSL_CTX* context = tls ? SSL_CTX_new(TLS_server_method()) : nullptr;
        // With an identity, a failed context or handshake leaves ssl null and the script is
        // skipped. Without one, ssl is null too, but the script runs over the plain socket.
        SSL* ssl = tls && context ? AcceptTls(fd, *tls, context) : nullptr;
        if (!tls || ssl) {
            PeerLink link(fd, ssl);
            script(link);
        }
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        SSL_CTX_free(context);
        close(fd);
    });
}

ScriptedServer::~ScriptedServer()
{
    // The thread still uses m_listen, so it must finish before the listener closes. If no client
    // came, this waits out the accept limit.
    Join();
    close(m_listen);
}

void ScriptedServer::Join()
{
    if (m_thread.joinable()) m_thread.join();
}

std::string ReadBytes(int fd, size_t n)
{
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) != 1) continue;
        char buffer[4096];
        // Asks for no more than is still missing, so later bytes stay in the socket: after
        // ReadBytes(fd, 3), a ReadBytes(fd, 13) starts at the fourth byte.
        const ssize_t r = recv(fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
        if (r <= 0) break;
        out.append(buffer, static_cast<size_t>(r));
    }
    return out;
}

void WriteBytes(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t r = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (r <= 0) return;
        done += static_cast<size_t>(r);
    }
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ServeMessages(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        vcl::Application()->ProcessMessages();
        Pause(2);
    } while (std::chrono::steady_clock::now() < end);
}

bool HaveProgram(const std::string& name)
{
    return !base::FindProgram(name).empty();
}

// argv must hold at least the program; a name without a slash is looked up first. {"nginx", "-p",
// dir} runs as timeout -k 5 120, the path found for nginx, -p, dir; -k 5 adds a SIGKILL 5 s after
// an ignored SIGTERM. When the program is not found or the start fails, Running() is false.
Peer::Peer(const std::vector<std::string>& m_argv, int lifetime)
{
    // coreutils' timeout ends the program (and what it started) after its
    // lifetime, and passes our own SIGTERM on to it.
    const std::string program = m_argv[0].find('/') == std::string::npos ? base::FindProgram(m_argv[0]) : m_argv[0];
    if (program.empty()) return;
    std::vector<std::string> argv{"timeout", "-k", "5", std::to_string(lifetime), program};
    argv.insert(argv.end(), m_argv.begin() + 1, m_argv.end());
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of other children; the dup2 below gives this child a
    // copy as standard output that survives exec.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string path = base::FindProgram(argv[0]);
    pid_t pid = -1;
    if (!path.empty() && posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ) == 0) m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or reading m_out would not see end of file after the
    // child dies.
    close(pipeFds[1]);
    m_out = pipeFds[0];
}

Peer::Peer(Peer&& other) noexcept : m_pid(other.m_pid), m_out(other.m_out)
{
    other.m_pid = -1;
    other.m_out = -1;
}

Peer& Peer::operator=(Peer&& other) noexcept
{
    if (this != &other) {
        // Ends the child held so far. Without the check above, assigning an object to itself would
        // kill its own child.
        Stop();
        m_pid = other.m_pid;
        m_out = other.m_out;
        other.m_pid = -1;
        other.m_out = -1;
    }
    return *this;
}

Peer::~Peer()
{
    Stop();
}

bool Peer::Exited()
{
    if (m_pid <= 0) return true;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    // Forgetting the reaped pid keeps Stop from signalling a number the system may have reused.
    // Until this or Stop runs, Running() stays true even for a child that has died.
    m_pid = -1;
    return true;
}

void Peer::Stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The loop above allows about 2 s (100 tries of 20 ms). If it already reaped the child,
        // this call returns -1, not 0, and the SIGKILL is skipped.
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
    if (m_out >= 0) {
        close(m_out);
        m_out = -1;
    }
}

std::string Peer::FirstLine(int ms)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (m_out >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{m_out, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) != 1) break;
        char c;
        // Reading single bytes leaves whatever follows the newline in the pipe. On timeout or end
        // of file the part read so far is returned without a marker.
        if (read(m_out, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    return line;
}

bool PythonPeer::Start(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"/usr/bin/python3", std::string(KV_PEER_FOLDER) + "/peer.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    process = Peer(argv);
    const std::string line = process.FirstLine();
    // "PORT 8123" passes this prefix test and gives 8123. An empty line, from a timeout or a child
    // that ended early, returns false.
    if (line.rfind("PORT ", 0) != 0) return false;
    port = std::stoi(line.substr(5));
    return port > 0;
}

// ---- certificates ----------------------------------------------------------------

namespace {

EVP_PKEY* NewKey()
{
    return EVP_EC_gen("P-256");
}

bool WritePem(const std::string& path, X509* cert, EVP_PKEY* key)
{
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return false;
    const bool ok = cert ? PEM_write_X509(f, cert) == 1
                         : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    fclose(f);
    return ok;
}

// The context supplies issuer and subject for values computed from them, such as "hash" and
// "keyid:always", so the public key must be set before. A value that cannot be parsed adds nothing
// and reports nothing.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

// Returns an unsigned certificate the caller must free. Add extensions before X509_sign, because
// the signature covers them. The times are offsets in seconds from now, and a null issuer makes
// the certificate name itself as issuer.
X509* NewCert(EVP_PKEY* key, const std::string& cn, X509* issuer, EVP_PKEY* issuerKey, long notBefore, long notAfter,
              long serial)
{
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(cert), notAfter);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    return cert;
}

} // namespace

TestPki::~TestPki()
{
    X509_free(static_cast<X509*>(m_caCert));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_caKey));
}

bool TestPki::MakeCa(const std::string& where)
{
    folder = where;
    EVP_PKEY* key = NewKey();
    X509* cert = NewCert(key, "Test CA", nullptr, key, -3600, 86400, 1);
    AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    // MakeServerCert needs this identifier: "keyid:always" copies it from the CA certificate.
    AddExtension(cert, cert, NID_subject_key_identifier, "hash");
    X509_sign(cert, key, EVP_sha256());
    m_caKey = key;
    m_caCert = cert;
    caFile = folder + "/ca.crt";
    return WritePem(caFile, cert, nullptr);
}

bool TestPki::MakeServerCert(const std::string& name, const std::string& dnsName, long notBefore, long notAfter)
{
    // Shared by all TestPki objects; the first server certificate gets 101, clear of the CA's
    // serial 1.
    static long serial = 100;
    auto* caCert = static_cast<X509*>(m_caCert);
    EVP_PKEY* key = NewKey();
    X509* cert = NewCert(key, dnsName, caCert, static_cast<EVP_PKEY*>(m_caKey), notBefore, notAfter, ++serial);
    const std::string san = "DNS:" + dnsName + ",IP:127.0.0.1";
    AddExtension(cert, caCert, NID_subject_alt_name, san.c_str());
    AddExtension(cert, caCert, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert, caCert, NID_ext_key_usage, "serverAuth");
    AddExtension(cert, caCert, NID_authority_key_identifier, "keyid:always");
    X509_sign(cert, static_cast<EVP_PKEY*>(m_caKey), EVP_sha256());
    const bool ok = WritePem(CertFile(name), cert, nullptr) && WritePem(KeyFile(name), nullptr, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

// ---- nginx -----------------------------------------------------------------------

bool Nginx::Start(const std::string& folder, const TestPki& pki, const std::string& certName)
{
    port = FreePort();
    tlsPort = FreePort();
    const std::string www = folder + "/www";
    mkdir(www.c_str(), 0755);
    std::ofstream conf(folder + "/nginx.conf");
    // Without daemon mode and a master process, nginx stays the one process that was started, so
    // ending the Peer ends the server.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "error_log " << folder << "/error.log;\npid " << folder << "/nginx.pid;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n  access_log off;\n  default_type text/plain;\n"
         << "  client_body_temp_path " << folder << "/body;\n  proxy_temp_path " << folder << "/proxy;\n"
         << "  fastcgi_temp_path " << folder << "/fcgi;\n  uwsgi_temp_path " << folder << "/uwsgi;\n"
         << "  scgi_temp_path " << folder << "/scgi;\n"
         << "  keepalive_timeout 30 30;\n  gzip on;\n  gzip_min_length 1;\n  gzip_types text/plain;\n"
         << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << www << ";\n"
         << "    location = /moved { return 302 /a.txt; }\n  }\n"
         << "  server {\n    listen 127.0.0.1:" << tlsPort << " ssl;\n    server_name localhost;\n"
         << "    ssl_certificate " << pki.CertFile(certName) << ";\n"
         << "    ssl_certificate_key " << pki.KeyFile(certName) << ";\n    root " << www << ";\n"
         << "    location = /to-http { return 302 http://127.0.0.1:" << port << "/a.txt; }\n"
         << "    location = /moved { return 302 /a.txt; }\n  }\n}\n";
    // Flushes the configuration to the file before nginx reads it.
    conf.close();
    process = Peer({"nginx", "-p", folder, "-e", folder + "/error.log", "-c", folder + "/nginx.conf"});
    // Running() only says that the spawn worked; the probes show that nginx took the configuration
    // and listens on both ports.
    return process.Running() && WaitForPort(port) && WaitForPort(tlsPort);
}

} // namespace kvtest
