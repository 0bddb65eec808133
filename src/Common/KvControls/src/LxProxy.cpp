/*
 * Opens the owner client's connection either straight to the target or through an HTTP or SOCKS5
 * proxy. Assign takes over the settings, and Connect then dials the target or the proxy and, for a
 * proxy, runs a handshake asking it to reach the target. The handshakes read and write through the
 * owner, so they share its read-ahead buffer and must finish before TLS starts. They consume the
 * proxy's reply exactly, which leaves the stream at the target's first byte.
 */
#include <cctype>
#include <cstdlib>

#include "KvControls/LxSockets.h"

namespace kv {

// Settings shared by the whole process. TLxTCPClient takes them in its constructor, so a change
// here reaches only clients created later.
TLxProxyInfo& DefaultProxyInfo()
{
    static TLxProxyInfo info;
    return info;
}

namespace {

// The first run of decimal digits at or after `from`; `fallback` when none.
int ExtractDigits(const std::string& text, size_t from, int fallback)
{
    size_t i = from;
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    // Text that runs out without a digit, or a start past the end, as npos would be, ends here.
    if (i == text.size()) return fallback;
    int value = 0;
    // Stopping once the value reaches 100000 keeps it at 999999 or less, so a long run of digits
    // cannot overflow the int.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 100000; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// Turns port text into a number and gives 0 for text that is empty, out of range or followed by
// other characters: "443" gives 443, "80x" and "70000" give 0.
int PortNumber(const std::string& port)
{
    if (port.empty()) return 0;
    char* end = nullptr;
    const long value = std::strtol(port.c_str(), &end, 10);
    if (*end != '\0' || value < 0 || value > 65535) return 0;
    return static_cast<int>(value);
}

} // namespace

// Maps the second byte of a SOCKS5 reply to the message of the exception Socks5Connect throws.
// Zero means success and is tested before the call.
const char* SocksReplyText(int code)
{
    switch (code) {
    case 1: return "General SOCKS server failure.";
    case 2: return "Connection not allowed by ruleset.";
    case 3: return "Network unreachable.";
    case 4: return "Host unreachable.";
    case 5: return "Connection refused.";
    case 6: return "TTL expired.";
    case 7: return "Command not supported.";
    case 8: return "Address type not supported.";
    default: return "Unknown socks error.";
    }
}

void TLxTCPProxy::Assign(const TLxProxyInfo& info)
{
    m_kind = info.Kind;
    m_host = info.Host;
    m_port = info.Port;
    m_userName = info.UserName;
    m_password = info.Password;
}

// Announces a connection made through a proxy once the tunnel stands. The owner's socket handler
// keeps quiet for proxied connections, because at that point only the proxy has been reached.
void TLxTCPProxy::NotifyConnected()
{
    if (m_owner.OnConnect) m_owner.OnConnect(&m_owner);
}

bool TLxTCPProxy::Connect(const std::string& host, const std::string& port)
{
    // Set before either handshake, since HttpConnect and ReadExactly wait by it.
    m_timeout = m_owner.HandshakeTimeout();
    TTcpClientEx& socket = m_owner.Socket();
    switch (m_kind) {
    case TLxProxyKind::Direct:
        // No event is raised here: the socket's own OnConnect passes it on for direct connections.
        socket.RemoteHost = host;
        socket.RemotePort = port;
        return socket.Connect();
    case TLxProxyKind::Http:
    case TLxProxyKind::Socks5: {
        socket.RemoteHost = m_host;
        socket.RemotePort = m_port;
        if (!socket.Connect()) return false;
        const bool tunnel = m_kind == TLxProxyKind::Http ? HttpConnect(host, port) : Socks5Connect(host, port);
        if (tunnel) {
            NotifyConnected();
            return true;
        }
        m_owner.Close();
        return false;
    }
    }
    return false;
}

// Counts a partly sent message as a failure, because the proxy would wait for the rest of it.
bool TLxTCPProxy::SendAll(const std::string& bytes)
{
    return m_owner.Send(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

bool TLxTCPProxy::HttpConnect(const std::string& host, const std::string& port)
{
    if (!m_owner.Connected()) return false;
    std::string request = "CONNECT " + host + ":" + port + " HTTP/1.0\r\n";
    if (HasCredentials()) {
        std::string credentials;
        // The padding is kept, as Basic authentication uses the standard Base64 form.
        Base64Encode(m_userName + ":" + m_password, false, credentials);
        request += "Proxy-Authorization: Basic " + credentials + "\r\n";
    }
    request += "\r\n";
    if (m_owner.Send(request.data(), static_cast<int>(request.size())) <= 0) return false;
    if (!m_owner.WaitForData(m_timeout)) return false;
    std::string line;
    bool ok = false;
    if (m_owner.ReadLn(line, m_timeout, "\r\n")) {
        const size_t space = line.find(' ');
        // The search starts at the first space to pass over the version's digits: "HTTP/1.0 200
        // OK" gives 200, where a search from the beginning would give 1.
        ok = space != std::string::npos && ExtractDigits(line, space, 0) == 200;
    }
    if (!ok) return false;
    // The proxy's header block is consumed whole, however it arrives, so the
    // next byte read comes from the target.
    while (m_owner.ReadLn(line, m_timeout, "\r\n")) {
        // An empty line ends the headers. Bytes that came in behind it stay in the owner's
        // read-ahead buffer.
        if (line.empty()) return true;
    }
    return false;
}

// Collects a reply that may arrive in pieces. It returns false when the connection ends or fails,
// but throws when nothing comes in time; the time-out starts afresh for each piece.
bool TLxTCPProxy::ReadExactly(void* buffer, int count)
{
    auto* p = static_cast<char*>(buffer);
    int done = 0;
    while (done < count) {
        if (!m_owner.WaitForData(m_timeout)) throw ESocksProxyError("timeout");
        const int r = m_owner.Read(p + done, count - done);
        if (r <= 0) return false;
        done += r;
    }
    return true;
}

bool TLxTCPProxy::Socks5Connect(const std::string& host, const std::string& port)
{
    if (!m_owner.Connected()) return false;
    // Each name travels behind a single length byte.
    if (host.size() > 255 || m_userName.size() > 255 || m_password.size() > 255) return false;
    // Method 2 is user name and password, 0 is no authentication. Only the one that will be used
    // is offered, so a different answer is an error.
    const unsigned char method = HasCredentials() ? 2 : 0;
    if (!SendAll(std::string{5, 1, static_cast<char>(method)})) return false;
    unsigned char reply[5];
    if (!ReadExactly(reply, 2)) return false;
    if (reply[1] != method || reply[1] == 0xFF) throw ESocksProxyError("Invalid socks authentication method.");

    if (method == 2) {
        std::string auth;
        // This exchange has its own version number, 1, not the 5 of the surrounding protocol.
        auth += static_cast<char>(1);
        auth += static_cast<char>(m_userName.size());
        auth += m_userName;
        auth += static_cast<char>(m_password.size());
        auth += m_password;
        if (!SendAll(auth)) return false;
        if (!ReadExactly(reply, 2)) return false;
        if (reply[1] != 0) throw ESocksProxyError("Authentication error to socks server.");
    }

    const int portNumber = PortNumber(port);
    // Version 5, connect, a reserved zero, and address type 3, a name, so the proxy resolves the
    // host. The braces store the zero as a byte, where a string literal would end at it.
    std::string request{5, 1, 0, 3};
    request += static_cast<char>(host.size());
    request += host;
    // The port goes high byte first: 443 becomes 1 and 187.
    request += static_cast<char>((portNumber >> 8) & 0xFF);
    request += static_cast<char>(portNumber & 0xFF);
    if (!SendAll(request)) return false;
    // Four fixed bytes plus the first byte of the address, which holds the length when the address
    // is a name.
    if (!ReadExactly(reply, 5)) return false;
    if (reply[1] != 0) throw ESocksProxyError(SocksReplyText(reply[1]));
    int rest;
    // What remains is the address and a two-byte port, less the byte already read: 4 + 2 - 1 = 5
    // for IPv4 and 16 + 2 - 1 = 17 for IPv6. A name's length byte is itself the one read, so 2 is
    // added to it.
    switch (reply[3]) {
    case 1: rest = 5; break;
    case 3: rest = reply[4] + 2; break;
    case 4: rest = 17; break;
    default: return false; // the reply's length is unknown: the stream cannot be trusted
    }
    // The longest remainder is 255 + 2 = 257 bytes. The address is not used, but left unread it
    // would be taken for the target's data.
    unsigned char address[258];
    return ReadExactly(address, rest);
}

} // namespace kv
