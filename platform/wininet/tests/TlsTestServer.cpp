/*
 * Makes throwaway certificates with the openssl command and runs a Python server script as a child
 * process. MakeCertificates must come first, since Start passes the resulting certificate and key
 * paths to the script. Start returns true only after the script has written its port to a file in
 * the given folder, which is how the choice of port gets back to the test. Output reads the file
 * that catches the script's output, and Stop ends the child and collects its exit status.
 */
#include "TlsTestServer.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/File.h"
#include "testing/TestSupport.h"

extern char** environ;

namespace tlstest {

bool MakeCertificates(const std::string& folder, Certificates& out, const std::string& altNames)
{
    const std::string caKey = folder + "/ca.key";
    out.caFile = folder + "/ca.pem";
    out.certFile = folder + "/server.pem";
    out.keyFile = folder + "/server.key";
    const std::string request = folder + "/server.csr";
    const std::string extensions = folder + "/server.ext";
    if (!base::WriteFileText(extensions, "subjectAltName=" + altNames +
                                             "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"))
        return false;
    // With -nodes the private keys are written unencrypted, so neither openssl nor the server
    // stops to ask for a passphrase.
    const std::vector<std::string> ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> ca = {"openssl",
                                   "req",
                                   "-x509",
                                   "-days",
                                   "2",
                                   "-subj",
                                   "/CN=Discwright Test CA",
                                   "-addext",
                                   "basicConstraints=critical,CA:TRUE",
                                   "-addext",
                                   "keyUsage=critical,keyCertSign,cRLSign",
                                   "-keyout",
                                   caKey,
                                   "-out",
                                   out.caFile};
    // Inserted after "openssl req -x509"; for the server request below, the same options go after
    // "openssl req".
    ca.insert(ca.begin() + 3, ecKey.begin(), ecKey.end());
    std::vector<std::string> req = {"openssl", "req",       "-subj", "/CN=test-server",
                                    "-keyout", out.keyFile, "-out",  request};
    req.insert(req.begin() + 2, ecKey.begin(), ecKey.end());
    // The extensions are passed at signing because openssl x509 does not by default copy them from
    // a request. Without them the certificate would carry no subject names to match.
    std::vector<std::string> sign = {
        "openssl",         "x509",  "-req", "-in",      request,    "-CA",  out.caFile,  "-CAkey", caKey,
        "-CAcreateserial", "-days", "2",    "-extfile", extensions, "-out", out.certFile};
    std::string output;
    // The order is fixed: signing needs the authority's key and the request written by the first
    // two runs. The first failure stops the chain.
    return testsupport::Run(ca, &output) && testsupport::Run(req, &output) && testsupport::Run(sign, &output);
}

ScriptServer::~ScriptServer()
{
    Stop();
}

bool ScriptServer::Start(const std::string& script, const Certificates& certs, const std::string& folder,
                         const std::vector<std::string>& args)
{
    const std::string portFile = folder + "/server.port";
    m_outputFile = folder + "/server.out";
    // Debian's interpreter itself: a wrapper in PATH (a version manager's shim) only adds start-up time.
    const std::string python = base::FileExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::vector<std::string> argv = {python,  script,        "--cert",      certs.certFile,
                                     "--key", certs.keyFile, "--port-file", portFile};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // These pointers refer into the strings of argv, so argv must not change or go away before the
    // spawn. The list ends with a null pointer, as exec requires.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, m_outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after descriptor 1 has been redirected, so errors land in the same file as normal
    // output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The scripts share tls_server.py from this folder; nothing is written beside them.
    std::vector<std::string> env = {"PYTHONPATH=" TLS_TEST_PYTHON_PATH, "PYTHONDONTWRITEBYTECODE=1"};
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    // Inherited PYTHONPATH entries are dropped, leaving the one set above as the only one.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).find("PYTHONPATH=") != 0) cenv.push_back(*e);
    cenv.push_back(nullptr);
    int rc = posix_spawnp(&m_pid, python.c_str(), &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_pid = -1;
        return false;
    }
    // Bounded wait for the server to say where it listens.
    for (int i = 0; i < 600; ++i) {
        std::string text;
        // The final newline proves the number is complete: a read that catches "43" of "43121" is
        // tried again.
        if (base::ReadFileText(portFile, text) && !text.empty() && text.back() == '\n') {
            m_port = std::stoi(text);
            return m_port > 0;
        }
        int status = 0;
        // The script ended before serving. This call has reaped it, so the pid is cleared to keep
        // Stop from signalling a process that may since have taken that number.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        // 600 rounds of 50 ms give about 30 seconds. If they run out, m_pid stays set, so Stop can
        // still end the child.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void ScriptServer::Stop()
{
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    // Waits without a limit, so the child is gone and leaves no zombie before the pid is
    // forgotten.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

std::string ScriptServer::Output() const
{
    std::string text;
    base::ReadFileText(m_outputFile, text);
    return text;
}

} // namespace tlstest
