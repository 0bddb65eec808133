/*
 * Provides a blocking TCP client with time-outs, optional TLS and line reading, built in layers.
 * TTcpClientEx owns the descriptor, TSSLClient runs a session over it through functions loaded at
 * run time, and TLxTCPClient joins the two behind one read-ahead buffer. Incoming bytes pass
 * through ReadConnection, straight to Read or by way of TopUp into the buffer that Peek and ReadLn
 * use. The TLS session borrows the descriptor, so it must be dropped before the socket closes.
 */
#include "KvControls/LxSockets.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SSL.h"
#include "base/Path.h"

namespace kv {

// ---- TLS binding ---------------------------------------------------------

namespace {

// The TLS library and the functions it handed over. A slot has a fixed meaning known only by its
// number, and a null handle means that no library is in use.
struct TlsFunctionTable {
    void* handle = nullptr;
    CreateSSLInterfaceFn create = nullptr;
    void* entries[SslEntryCount] = {};
};

TlsFunctionTable g_tls;
// Several workers may start their first TLS session at once.
std::mutex g_tlsLock;
// Read when a TSSLClient is constructed, so a new path affects later clients only.
std::string g_trustFile;

// Fetches a slot as the given function type. The cast checks nothing, so index and type must
// belong together; an empty slot gives null.
template <typename F>
F TlsEntry(int index)
{
    return reinterpret_cast<F>(g_tls.entries[index]);
}

// Changes only O_NONBLOCK and keeps the descriptor's other flags. False means fcntl failed.
bool SetBlocking(int socket, bool blocking)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) return false;
    return fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

// Runs `call` on the socket switched to non-blocking and puts it back.
template <typename F>
int NonBlocking(int socket, F call)
{
    SetBlocking(socket, false);
    const int r = call();
    SetBlocking(socket, true);
    return r;
}

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as waiting without end. Once the deadline
// has passed, the 0 makes poll look once and return.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A negative time counts as zero. The steady clock keeps deadlines right when the system time is
// changed.
Clock::time_point DeadlineIn(int milliseconds)
{
    return Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
}

} // namespace

void LoadTlsLibrary()
{
    std::lock_guard<std::mutex> lock(g_tlsLock);
    // Repeated calls end here. After a failure the handle is still null, so the next call tries
    // again.
    if (g_tls.handle) return;
    const std::string path = base::ProgramFilePath(base::MapModuleFileName("SSL.dll"));
    if (path.empty()) return;
    // RTLD_NOW resolves the library's symbols at once, so a missing one fails here and not in the
    // middle of a session.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    auto create = reinterpret_cast<CreateSSLInterfaceFn>(dlsym(handle, "CreateSSLInterface"));
    if (!create || !create(g_tls.entries)) {
        // A failed create may have filled some slots; they are emptied so that none points into
        // the library closed next.
        std::fill(std::begin(g_tls.entries), std::end(g_tls.entries), nullptr);
        dlclose(handle);
        return;
    }
    // Stored only after create has succeeded, so a handle that is set means the slots were filled.
    g_tls.handle = handle;
    g_tls.create = create;
}

bool TlsLibraryLoaded()
{
    std::lock_guard<std::mutex> lock(g_tlsLock);
    return g_tls.handle != nullptr;
}

// Runs for every TSSLClient constructed. The library is loaded at most once, but its init function
// is called each time, after LoadTlsLibrary has released the lock.
void InitTlsLibrary()
{
    LoadTlsLibrary();
    if (auto init = TlsEntry<SslInitFn>(0)) init();
}

// Call it only when no TSSLClient still holds a session or context, since their clean-up goes
// through the slots emptied here.
void UnloadTlsLibrary()
{
    std::lock_guard<std::mutex> lock(g_tlsLock);
    if (!g_tls.handle) return;
    dlclose(g_tls.handle);
    g_tls = TlsFunctionTable{};
}

void SetTlsTrustFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_tlsLock);
    g_trustFile = path;
}

std::string TlsTrustFile()
{
    std::lock_guard<std::mutex> lock(g_tlsLock);
    return g_trustFile;
}

// Prepares a context but sends nothing. The socket is borrowed and stays open after the client is
// gone. A missing library leaves m_context null, which Connect reports as failure.
TSSLClient::TSSLClient(int socket, std::string peerName) : m_socket(socket), m_peerName(std::move(peerName))
{
    InitTlsLibrary();
    if (auto method = TlsEntry<SslClientMethodFn>(3)) m_method = method();
    if (auto newContext = TlsEntry<SslNewContextFn>(6)) m_context = newContext(m_method);
    const std::string trustFile = TlsTrustFile();
    if (m_context && !trustFile.empty())
        if (auto load = TlsEntry<SslLoadTrustFileFn>(4)) load(m_context, trustFile.c_str());
}

// The session goes before the context it was made from.
TSSLClient::~TSSLClient()
{
    Close();
    if (m_context)
        if (auto freeContext = TlsEntry<SslFreeContextFn>(7)) freeContext(m_context);
}

bool TSSLClient::Connect(int timeout)
{
    auto newSession = TlsEntry<SslNewSessionFn>(8);
    if (!newSession || !m_context) return false;
    m_session = newSession(m_context);
    if (!m_session) return false;
    // Without the peer's name no certificate can be checked against it.
    auto setPeer = TlsEntry<SslSetPeerNameFn>(15);
    if (!setPeer || setPeer(m_session, m_peerName.c_str()) != 1) {
        m_lastResult = -1;
        return false;
    }
    TlsEntry<SslSetSocketFn>(10)(m_session, m_socket);
    // A peer that never answers must not hold the handshake forever: it runs
    // on the non-blocking socket, waiting for each step at most until the
    // time-out.
    auto waitNeeded = TlsEntry<SslWaitNeededFn>(2);
    const auto deadline = DeadlineIn(timeout);
    SetBlocking(m_socket, false);
    for (;;) {
        m_lastResult = TlsEntry<SslConnectFn>(11)(m_session);
        // Zero ends the loop: the handshake is done, has failed for good, or there is no function
        // to ask. Otherwise the answer says which direction the session waits for.
        const int need = m_lastResult > 0 || !waitNeeded ? 0 : waitNeeded(m_session, m_lastResult);
        if (need == 0) break;
        pollfd p{m_socket, static_cast<short>(need == SslWaitRead ? POLLIN : POLLOUT), 0};
        int r;
        // The time left is worked out again after a signal, so interruptions do not stretch the
        // time-out.
        do {
            r = poll(&p, 1, MillisecondsLeft(deadline));
        } while (r == -1 && errno == EINTR);
        if (r != 1) {
            m_lastResult = -1;
            break;
        }
    }
    // Read and Write expect a blocking socket, so this runs on success and failure alike.
    SetBlocking(m_socket, true);
    return m_lastResult > 0;
}

// Waits for data. Only negative results are kept in m_lastResult; a zero goes to the caller alone.
int TSSLClient::Read(void* buffer, int size)
{
    if (!m_session) return -1;
    const int r = TlsEntry<SslReadFn>(13)(m_session, buffer, size);
    if (r < 0) m_lastResult = r;
    return r;
}

int TSSLClient::Peek(void* buffer, int size)
{
    if (!m_session) return -1;
    const int r = TlsEntry<SslPeekFn>(16)(m_session, buffer, size);
    if (r < 0) m_lastResult = r;
    return r;
}

// Reads without waiting and returns NothingYet when no application data is ready, which callers
// must tell apart from the end of the session.
int TSSLClient::ReadNow(void* buffer, int size)
{
    if (!m_session) return -1;
    // Bytes already decrypted do not show on the socket, so the session is asked before poll.
    if (Pending() > 0) return Read(buffer, size);
    pollfd p{m_socket, POLLIN, 0};
    if (poll(&p, 1, 0) != 1) return NothingYet;
    auto waitNeeded = TlsEntry<SslWaitNeededFn>(2);
    int need = 0;
    // A readable socket may hold only part of a record, on which a blocking read would hang.
    const int r = NonBlocking(m_socket, [&] {
        const int got = TlsEntry<SslReadFn>(13)(m_session, buffer, size);
        // Asked straight after the read, before the switch back to blocking makes system calls of
        // its own.
        if (got <= 0 && waitNeeded) need = waitNeeded(m_session, got);
        return got;
    });
    if (need != 0) return NothingYet;
    if (r < 0) m_lastResult = r;
    return r;
}

int TSSLClient::Write(const void* buffer, int length)
{
    if (!m_session) return -1;
    const int r = TlsEntry<SslWriteFn>(12)(m_session, buffer, length);
    if (r < 0) m_lastResult = r;
    return r;
}

// Counts bytes decrypted but not yet read; zero without a session.
int TSSLClient::Pending() const
{
    auto pending = TlsEntry<SslPendingFn>(5);
    return m_session && pending ? pending(m_session) : 0;
}

long TSSLClient::VerifyResult() const
{
    auto result = TlsEntry<SslVerifyResultFn>(1);
    return result ? result(m_session) : -1;
}

// Says goodbye to the peer while the session still exists, then frees it. The cleared pointer
// makes a second call do nothing, so the destructor may follow an explicit Close.
void TSSLClient::Close()
{
    if (!m_session) return;
    TlsEntry<SslShutdownFn>(14)(m_session);
    TlsEntry<SslFreeSessionFn>(9)(m_session);
    m_session = nullptr;
}

// ---- TCP socket ----------------------------------------------------------

namespace {

// Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
timeval MillisecondsToTimeval(int ms)
{
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

} // namespace

TTcpClientEx::~TTcpClientEx()
{
    Close();
}

// The setting is remembered for later connections and applied at once to an open socket.
void TTcpClientEx::SetLinger(TLinger linger)
{
    m_linger = linger;
    if (m_socket >= 0) {
        const ::linger l{m_linger.on ? 1 : 0, m_linger.seconds};
        ErrorCheck(setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &l, sizeof l));
    }
}

// Passes a system call's result through and reports -1 to OnError. During a timed connect, "in
// progress" is no error, so it is only noted in m_inProgress for ConnectTo.
int TTcpClientEx::ErrorCheck(int result)
{
    if (result != -1) return result;
    // Copied first, because later calls, the handler included, may change errno.
    const int error = errno;
    m_inProgress = error == EINPROGRESS || error == EWOULDBLOCK || error == EAGAIN;
    if (!(m_timedConnect && m_inProgress) && OnError) OnError(error);
    return result;
}

// Runs between creating and connecting the socket, since the receive buffer size affects what TCP
// agrees on while connecting. A time-out of zero keeps the system's default, and a refused option
// is reported without stopping the connect.
void TTcpClientEx::ApplyOptions()
{
    if (SendTimeout != 0) {
        const timeval tv = MillisecondsToTimeval(SendTimeout);
        ErrorCheck(setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv));
    }
    if (ReceiveTimeout != 0) {
        const timeval tv = MillisecondsToTimeval(ReceiveTimeout);
        ErrorCheck(setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv));
    }
    ErrorCheck(setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &SendBufSize, sizeof SendBufSize));
    ErrorCheck(setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &ReceiveBufSize, sizeof ReceiveBufSize));
    const int noDelay = NoDelay ? 1 : 0;
    ErrorCheck(setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay));
    const ::linger l{m_linger.on ? 1 : 0, m_linger.seconds};
    ErrorCheck(setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &l, sizeof l));
    // With a time limit, connect must return at once so that ConnectTo can do the waiting in poll.
    if (m_timedConnect) SetBlocking(m_socket, false);
}

// Tries one resolved address. On failure the descriptor is closed and m_socket is -1 again, ready
// for the next address.
bool TTcpClientEx::ConnectTo(const addrinfo& address)
{
    // SOCK_CLOEXEC keeps the connection from being inherited by programs this process starts.
    const int fd = socket(address.ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ErrorCheck(-1);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_handleLock);
        m_socket = fd;
    }
    ApplyOptions();
    int r;
    do {
        r = ::connect(fd, address.ai_addr, address.ai_addrlen);
    } while (r == -1 && errno == EINTR && !m_timedConnect);
    bool connected = r == 0;
    if (!connected) {
        ErrorCheck(r);
        if (m_timedConnect && m_inProgress) {
            // A connect that has not finished within the time-out, or that
            // ended in an error, fails here rather than at the first send.
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            connected = poll(&p, 1, ConnectTimeout) == 1 &&
                        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    // The rest of the class relies on blocking calls, so a socket that cannot be switched back
    // counts as not connected.
    if (connected && m_timedConnect) connected = SetBlocking(fd, true);
    if (!connected) {
        std::lock_guard<std::mutex> lock(m_handleLock);
        ::close(fd);
        m_socket = -1;
    }
    return connected;
}

bool TTcpClientEx::Connect()
{
    if (Active()) return true;
    // Clears away a descriptor that Shutdown left open.
    Close();
    // Steers ErrorCheck, ApplyOptions and ConnectTo during the attempt. It is reset below so that
    // later EAGAIN errors, such as an expired receive time-out, reach OnError.
    m_timedConnect = ConnectTimeout != 0;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    bool connected = false;
    if (getaddrinfo(RemoteHost.c_str(), RemotePort.c_str(), &hints, &found) == 0) {
        // Addresses are tried in the resolver's order, and ConnectTimeout applies to each: three
        // silent addresses at 5000 ms take about 15 seconds.
        for (addrinfo* a = found; a && !connected; a = a->ai_next) connected = ConnectTo(*a);
        freeaddrinfo(found);
    }
    m_timedConnect = false;
    m_connected = connected;
    if (connected && OnConnect) OnConnect();
    return connected;
}

void TTcpClientEx::Close()
{
    bool wasOpen;
    {
        std::lock_guard<std::mutex> lock(m_handleLock);
        wasOpen = m_socket >= 0;
        if (wasOpen) {
            ::shutdown(m_socket, SHUT_RDWR);
            ::close(m_socket);
            m_socket = -1;
        }
        m_connected = false;
    }
    // Called after the lock is released, so a handler may itself call Close or Shutdown. An
    // attempt that never connected has no open socket left and raises no event.
    if (wasOpen && OnDisconnect) OnDisconnect();
}

// Stops traffic but keeps the descriptor, so its number cannot be reused while another thread is
// still in a call on it. That thread's blocked receive returns, and a later Close frees the
// descriptor.
void TTcpClientEx::Shutdown()
{
    std::lock_guard<std::mutex> lock(m_handleLock);
    m_connected = false;
    if (m_socket >= 0) ::shutdown(m_socket, SHUT_RDWR);
}

// Returns 0 when the peer has closed and -1 on an error. Peeked bytes raise no OnReceive, since
// the real read will report them.
int TTcpClientEx::ReceiveBuf(void* buffer, int size, int flags)
{
    if (m_socket < 0) return -1;
    int r;
    do {
        r = static_cast<int>(::recv(m_socket, buffer, static_cast<size_t>(size), flags));
    } while (r == -1 && errno == EINTR);
    ErrorCheck(r);
    if (r > 0 && !(flags & MSG_PEEK) && OnReceive) OnReceive(static_cast<const char*>(buffer), r);
    return r;
}

// Repeats until everything is sent. A failure midway returns the count so far, so callers must
// compare it with length; OnSend is raised only for a complete send.
int TTcpClientEx::SendBuf(const void* buffer, int length)
{
    if (m_socket < 0) return -1;
    const char* p = static_cast<const char*>(buffer);
    int sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL: a peer that has gone gives EPIPE, not a signal.
        const ssize_t r = ::send(m_socket, p + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            ErrorCheck(static_cast<int>(r));
            return sent > 0 ? sent : static_cast<int>(r);
        }
        sent += static_cast<int>(r);
    }
    if (sent > 0 && OnSend) OnSend(p, sent);
    return sent;
}

// A peer's close also counts as readable, so true does not promise data. A negative time means no
// wait.
bool TTcpClientEx::WaitForData(int milliseconds) const
{
    if (!Active() || m_socket < 0) return false;
    pollfd p{m_socket, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, milliseconds < 0 ? 0 : milliseconds);
    } while (r == -1 && errno == EINTR);
    return r == 1;
}

// ---- Buffered client -----------------------------------------------------

TLxTCPClient::TLxTCPClient() : m_proxy(*this)
{
    // These handlers look up the client's own events when called, so events assigned after
    // construction still work.
    m_socket.OnError = [this](int error) {
        if (OnError) OnError(error);
    };
    m_socket.OnDisconnect = [this] {
        if (OnDisconnect) OnDisconnect();
    };
    m_socket.OnConnect = [this] {
        // Through a proxy this would fire too early; the proxy code announces the connection after
        // its handshake.
        if (m_proxy.Kind() == TLxProxyKind::Direct && OnConnect) OnConnect(this);
    };
    m_socket.OnReceive = [this](const char* buffer, int length) {
        if (OnReceive) OnReceive(buffer, length);
    };
    m_socket.OnSend = [this](const char* buffer, int length) {
        if (OnSend) OnSend(buffer, length);
    };
    m_proxy.Assign(DefaultProxyInfo());
}

// Closing here lets OnDisconnect run while the whole client still exists.
TLxTCPClient::~TLxTCPClient()
{
    Close();
}

bool TLxTCPClient::Connect()
{
    if (Connected()) return true;
    // Whatever a shut-down connection left behind goes first.
    Close();
    if (!m_proxy.Connect(m_remoteHost, m_remotePort)) return false;
    // TLS starts after the proxy's handshake, so the session is with the target. OnConnect has
    // already fired by then.
    if (m_useSSL && !StartTLS()) {
        Close();
        return false;
    }
    return true;
}

// The session is dropped first, because its goodbye still needs the open descriptor.
void TLxTCPClient::Close()
{
    m_tls.reset();
    m_socket.Close();
    m_readAhead.clear();
    m_ended = false;
}

void TLxTCPClient::Shutdown()
{
    m_socket.Shutdown();
}

bool TLxTCPClient::Connected() const
{
    return m_socket.Active();
}

// The single way in for new bytes, from the session or the plain socket. With wait false it
// returns NothingYet when nothing is ready; any other result without data sets m_ended.
int TLxTCPClient::ReadConnection(void* buffer, int size, bool wait)
{
    int r;
    if (m_tls)
        r = wait ? m_tls->Read(buffer, size) : m_tls->ReadNow(buffer, size);
    else if (wait || m_socket.WaitForData(0))
        r = m_socket.ReceiveBuf(buffer, size);
    else
        r = TSSLClient::NothingYet;
    if (r <= 0 && r != TSSLClient::NothingYet) m_ended = true;
    return r;
}

// Fills the read-ahead buffer towards size bytes and may wait only while it is empty. With 3 bytes
// held and 10 wanted, it asks for 7 and takes what is there. The result is that of the last read,
// so bytes may have been added even when it is not positive.
int TLxTCPClient::TopUp(size_t size, bool wait)
{
    char buffer[4096];
    int r = TSSLClient::NothingYet;
    while (m_readAhead.size() < size) {
        const size_t want = std::min(sizeof buffer, size - m_readAhead.size());
        r = ReadConnection(buffer, static_cast<int>(want), wait && m_readAhead.empty());
        if (r <= 0) break;
        m_readAhead.append(buffer, static_cast<size_t>(r));
    }
    return r;
}

int TLxTCPClient::Peek(void* buffer, int size)
{
    if (size <= 0) return 0;
    // Like a peek on the socket, this waits only when nothing has arrived.
    const int r = TopUp(static_cast<size_t>(size), true);
    // Bytes in hand go out before an error or the end is reported.
    if (m_readAhead.empty()) return r;
    const size_t n = std::min(m_readAhead.size(), static_cast<size_t>(size));
    std::memcpy(buffer, m_readAhead.data(), n);
    return static_cast<int>(n);
}

int TLxTCPClient::Read(void* buffer, int size)
{
    int r;
    // Held bytes are served alone, even if fewer than asked for: with 3 held and 10 wanted the
    // result is 3. Reading on could block with data already in hand.
    if (!m_readAhead.empty() && size > 0) {
        const size_t n = std::min(m_readAhead.size(), static_cast<size_t>(size));
        std::memcpy(buffer, m_readAhead.data(), n);
        m_readAhead.erase(0, n);
        r = static_cast<int>(n);
    } else {
        r = ReadConnection(buffer, size, true);
    }
    m_lastActivity = Now();
    return r;
}

int TLxTCPClient::Send(const void* buffer, int length)
{
    const int r = m_tls ? m_tls->Write(buffer, length) : m_socket.SendBuf(buffer, length);
    m_lastActivity = Now();
    return r;
}

// Text and suffix are joined so that they go out in one Send.
int TLxTCPClient::SendText(const std::string& text, const std::string& suffix)
{
    const std::string all = text + suffix;
    return Send(all.data(), static_cast<int>(all.size()));
}

int TLxTCPClient::SendStream(vcl::TStream* stream)
{
    if (!stream) return 0;
    char buffer[512];
    int total = 0;
    for (;;) {
        const int n = static_cast<int>(stream->Read(buffer, sizeof buffer));
        if (n <= 0) break;
        const int r = Send(buffer, n);
        if (r == 0) return total;
        // An error replaces the count: if the third block of 512 fails, the result is negative,
        // not 1024.
        if (r < 0) return r;
        total += r;
    }
    return total;
}

bool TLxTCPClient::WaitForData(int milliseconds)
{
    if (!Connected()) return false;
    return !m_readAhead.empty() || WaitForMore(milliseconds);
}

// Waits for new bytes only. Unlike WaitForData, it does not count those already held, which ReadLn
// needs when it holds half a delimiter.
bool TLxTCPClient::WaitForMore(int milliseconds)
{
    if (!Connected()) return false;
    // The end of the connection is there to be read at once.
    if (m_ended) return true;
    if (!m_tls) return m_socket.WaitForData(milliseconds);
    // The socket may be readable with nothing for the application (a TLS
    // record of the protocol's own), and bytes the session already decrypted
    // no longer show on the socket: wait for application data itself.
    const auto deadline = DeadlineIn(milliseconds);
    for (;;) {
        if (m_tls->Pending() > 0) return true;
        if (!m_socket.WaitForData(MillisecondsLeft(deadline))) return false;
        const size_t had = m_readAhead.size();
        // Moves ready bytes into the read-ahead buffer without waiting. NothingYet and no growth
        // mean the record carried no data, so the loop waits out the remaining time.
        const int r = TopUp(had + 4096, false);
        if (m_readAhead.size() > had || r != TSSLClient::NothingYet)
            return true; // data, the peer's close, or an error the reader will see
    }
}

// Peeks first and then reads only up to the delimiter, so later bytes stay for the next call. The
// delimiter is not stored and does not count towards maxLength. On false, line may hold pieces
// already taken from the stream.
bool TLxTCPClient::ReadLn(std::string& line, int timeout, const std::string& delimiter, size_t maxLength)
{
    line.clear();
    if (delimiter.empty()) return false;
    const auto deadline = DeadlineIn(timeout);
    char peeked[511];
    for (;;) {
        if (!WaitForData(MillisecondsLeft(deadline))) return false;
        const int n = Peek(peeked, sizeof peeked);
        if (n <= 0) return false;
        const std::string_view view(peeked, static_cast<size_t>(n));
        const size_t at = view.find(delimiter);
        const bool found = at != std::string_view::npos;
        size_t count;
        if (found) {
            count = at + delimiter.size();
        } else {
            // Bytes at the end that may begin a delimiter wait for the rest of it,
            // so a delimiter split between two arrivals is seen whole.
            size_t keep = std::min(delimiter.size() - 1, view.size());
            while (keep > 0 && view.substr(view.size() - keep) != std::string_view(delimiter).substr(0, keep)) --keep;
            // With "\r\n" as delimiter, "abc\r" keeps the "\r" back and takes 3 bytes.
            count = view.size() - keep;
            if (count == 0) {
                // Another Peek would return the same held bytes at once, so only new arrivals can
                // help; without them the line cannot be completed.
                if (m_ended || Clock::now() >= deadline || !WaitForMore(MillisecondsLeft(deadline))) return false;
                continue;
            }
        }
        if (line.size() + count - (found ? delimiter.size() : 0) > maxLength) return false;
        char got[511];
        size_t done = 0;
        // Read may return less than asked for, so it is repeated until the counted bytes are
        // consumed.
        while (done < count) {
            const int r = Read(got + done, static_cast<int>(count - done));
            if (r < 1) return false;
            done += static_cast<size_t>(r);
        }
        std::string piece(got, done - (found ? delimiter.size() : 0));
        // Text after a zero byte is dropped from this piece, though its bytes have been consumed.
        const size_t zero = piece.find('\0');
        if (zero != std::string::npos) piece.resize(zero);
        line += piece;
        if (found) return true;
    }
}

// A new host ends the current connection, which belongs to the old one; the same host leaves it
// alone.
void TLxTCPClient::SetRemoteHost(const std::string& host)
{
    if (host == m_remoteHost) return;
    Close();
    m_remoteHost = host;
}

void TLxTCPClient::SetRemotePort(const std::string& port)
{
    if (port == m_remotePort) return;
    Close();
    m_remotePort = port;
}

// Without a connection this only records the wish, and Connect acts on it. On a live one the
// handshake runs at once, and m_useSSL then tells whether it succeeded.
void TLxTCPClient::SetUseSSL(bool on)
{
    if (on == m_useSSL) return;
    m_useSSL = on;
    if (!Connected()) return;
    if (on)
        m_useSSL = StartTLS();
    else
        StopTLS();
}

bool TLxTCPClient::StartTLS()
{
    if (m_tls || !Connected()) return m_tls != nullptr;
    // Plain bytes already taken in would come before the session's own.
    if (!m_readAhead.empty()) return false;
    // The name is the target's even behind a proxy, because the certificate comes from the target.
    auto session = std::make_unique<TSSLClient>(m_socket.Handle(), m_remoteHost);
    if (!session->Connect(HandshakeTimeout())) return false;
    // Set only after the handshake, as reads and writes switch to TLS as soon as m_tls exists.
    m_tls = std::move(session);
    return true;
}

// Ends the session but leaves the connection open. The end that was noted may have been the
// session's alone, so m_ended is cleared for the plain reads that follow.
void TLxTCPClient::StopTLS()
{
    m_tls.reset();
    m_readAhead.clear();
    m_ended = false;
    m_useSSL = false;
}

// ---- Base64 ----------------------------------------------------------------

void Base64Encode(const std::string& text, bool noPadding, std::string& out)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Emptied before text is read, so the two must be different strings.
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    // Three bytes make 24 bits, written as four characters of 6 bits each: "Man" becomes "TWFu".
    for (; i + 2 < n; i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const size_t rest = n - i;
    if (rest == 0) return;
    // One or two bytes are left, and the missing bits are zero: "M" gives "TQ==" and "Ma" gives
    // "TWE=", or "TQ" and "TWE" without padding.
    const unsigned v = (p[i] << 16) | (rest == 2 ? p[i + 1] << 8 : 0);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    if (rest == 2) out += alphabet[(v >> 6) & 63];
    if (!noPadding) out.append(rest == 1 ? "==" : "=");
}

} // namespace kv
