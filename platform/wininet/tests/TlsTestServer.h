// HTTPS peers for tests: a certificate authority made for the test and a
// Python script serving on 127.0.0.1 with a certificate it signed.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tlstest {

struct Certificates {
    std::string caFile;   // PEM of the authority, for the client to trust
    std::string certFile; // the server's certificate and key
    std::string keyFile;
};

// Writes a fresh authority and a server certificate whose subject names are
// `altNames` (openssl's subjectAltName form) into `folder`.
bool MakeCertificates(const std::string& folder, Certificates& out,
                      const std::string& altNames = "IP:127.0.0.1,DNS:localhost");

// A Python server script run in the background. It is started as
//   python3 script --cert C --key K --port-file F [args...]
// and writes the port it listens on into F once it serves. Stopped (and
// waited for) when the object goes.
class ScriptServer {
public:
    ScriptServer() = default;
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;
    ~ScriptServer();

    bool Start(const std::string& script, const Certificates& certs, const std::string& folder,
               const std::vector<std::string>& args = {});
    void Stop();
    int Port() const { return m_port; }
    // "127.0.0.1:port"
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(m_port); }
    // What the script printed, for failure messages.
    std::string Output() const;

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_outputFile;
};

} // namespace tlstest
