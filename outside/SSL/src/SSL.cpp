// TLS function table over OpenSSL.
#include "SSL.h"

#include <arpa/inet.h>
#include <csignal>
#include <ctime>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pthread.h>

namespace {

SSL* AsSession(void* session)
{
    return static_cast<SSL*>(session);
}

// OpenSSL writes to the socket with write(), which raises SIGPIPE when the
// peer has gone. The signal is held back for the calling thread while a call
// may write, and a SIGPIPE that the call itself raised is taken off again,
// so a closed peer shows as an error result and never ends the process.
class SigPipeGuard {
public:
    SigPipeGuard()
    {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGPIPE);
        m_blocked = pthread_sigmask(SIG_BLOCK, &block, &m_old) == 0;
    }
    ~SigPipeGuard()
    {
        if (!m_blocked) return;
        if (!m_wasPending) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec none{0, 0};
            while (sigtimedwait(&pipe, nullptr, &none) > 0) {}
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigPipeGuard(const SigPipeGuard&) = delete;
    SigPipeGuard& operator=(const SigPipeGuard&) = delete;

private:
    sigset_t m_old{};
    bool m_wasPending = false;
    bool m_blocked = false;
};

// No clean-up at exit: a network worker may still be ending when the process
// exits, and its thread-exit handler would use what the clean-up freed.
int Init()
{
    return OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

long VerifyResult(void* session)
{
    return session ? SSL_get_verify_result(AsSession(session)) : X509_V_ERR_UNSPECIFIED;
}

int WaitNeeded(void* session, int result)
{
    if (!session) return 0;
    switch (SSL_get_error(AsSession(session), result)) {
    case SSL_ERROR_WANT_READ: return SslWaitRead;
    case SSL_ERROR_WANT_WRITE: return SslWaitWrite;
    default: return 0;
    }
}

const void* ClientMethod()
{
    return TLS_client_method();
}

int LoadTrustFile(void* context, const char* path)
{
    if (!context || !path || !*path) return 0;
    return SSL_CTX_load_verify_locations(static_cast<SSL_CTX*>(context), path, nullptr) == 1 ? 1 : 0;
}

int Pending(void* session)
{
    return session ? SSL_pending(AsSession(session)) : 0;
}

void* NewContext(const void* method)
{
    if (!method) return nullptr;
    SSL_CTX* context = SSL_CTX_new(static_cast<const SSL_METHOD*>(method));
    if (!context) return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(context);
    // Writes return once the whole buffer went out, as a blocking send does.
    SSL_CTX_clear_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE);
    SSL_CTX_set_mode(context, SSL_MODE_AUTO_RETRY);
    return context;
}

void FreeContext(void* context)
{
    SSL_CTX_free(static_cast<SSL_CTX*>(context));
}

void* NewSession(void* context)
{
    return context ? SSL_new(static_cast<SSL_CTX*>(context)) : nullptr;
}

void FreeSession(void* session)
{
    SSL_free(AsSession(session));
}

int SetSocket(void* session, int socket)
{
    return session ? SSL_set_fd(AsSession(session), socket) : 0;
}

// The name the certificate must carry; a DNS name is also sent as SNI.
int SetPeerName(void* session, const char* host)
{
    if (!session || !host || !*host) return 0;
    SSL* ssl = AsSession(session);
    unsigned char address[16];
    if (inet_pton(AF_INET, host, address) == 1 || inet_pton(AF_INET6, host, address) == 1)
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) == 1 ? 1 : 0;
    if (SSL_set_tlsext_host_name(ssl, host) != 1) return 0;
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set1_host(ssl, host) == 1 ? 1 : 0;
}

int Connect(void* session)
{
    if (!session) return -1;
    SigPipeGuard guard;
    ERR_clear_error();
    return SSL_connect(AsSession(session));
}

int Write(void* session, const void* buffer, int length)
{
    if (!session) return -1;
    SigPipeGuard guard;
    ERR_clear_error();
    return SSL_write(AsSession(session), buffer, length);
}

// Reading writes too: an alert for a broken record, or the answer to the
// peer's key update, onto a socket an abort may already have shut down.
int Read(void* session, void* buffer, int size)
{
    if (!session) return -1;
    SigPipeGuard guard;
    ERR_clear_error();
    return SSL_read(AsSession(session), buffer, size);
}

int Shutdown(void* session)
{
    if (!session) return -1;
    SigPipeGuard guard;
    ERR_clear_error();
    return SSL_shutdown(AsSession(session));
}

int Peek(void* session, void* buffer, int size)
{
    if (!session) return -1;
    SigPipeGuard guard;
    ERR_clear_error();
    return SSL_peek(AsSession(session), buffer, size);
}

template <typename F>
void* Entry(F function)
{
    return reinterpret_cast<void*>(function);
}

} // namespace

extern "C" DW_EXPORT int CreateSSLInterface(void** table)
{
    if (!table) return 0;
    table[0] = Entry(&Init);
    table[1] = Entry(&VerifyResult);
    table[2] = Entry(&WaitNeeded);
    table[3] = Entry(&ClientMethod);
    table[4] = Entry(&LoadTrustFile);
    table[5] = Entry(&Pending);
    table[6] = Entry(&NewContext);
    table[7] = Entry(&FreeContext);
    table[8] = Entry(&NewSession);
    table[9] = Entry(&FreeSession);
    table[10] = Entry(&SetSocket);
    table[11] = Entry(&Connect);
    table[12] = Entry(&Write);
    table[13] = Entry(&Read);
    table[14] = Entry(&Shutdown);
    table[15] = Entry(&SetPeerName);
    table[16] = Entry(&Peek);
    return 1;
}
