#!/usr/bin/env python3
"""Small peers for the network client's tests, bound to 127.0.0.1.

Modes:
  http [CERT KEY]   scenario HTTP server (HTTPS with a certificate and key)
  socks5-split      SOCKS5 proxy that answers one byte at a time
  connect-split     HTTP CONNECT proxy that answers in small pieces

Prints "PORT n" once listening; ends by itself after LIFETIME seconds.
"""
import gzip
import io
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse
import zlib

LIFETIME = 120
PAUSE = 0.05

stats = {"connections": 0, "last_ims": ""}
lock = threading.Lock()


def die_later():
    time.sleep(LIFETIME)
    os._exit(0)


def read_request(conn, buf):
    while b"\r\n\r\n" not in buf:
        data = conn.recv(65536)
        if not data:
            return None, buf
        buf += data
    head, buf = buf.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    method, target, _ = lines[0].split(" ", 2)
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0") or 0)
    while len(buf) < length:
        data = conn.recv(65536)
        if not data:
            return None, buf
        buf += data
    body, buf = buf[:length], buf[length:]
    path, _, query = target.partition("?")
    params = {k: urllib.parse.unquote(v) for k, _, v in (p.partition("=") for p in query.split("&") if p)}
    return {"method": method, "target": target, "path": path, "params": params,
            "headers": headers, "head": head, "body": body}, buf


KEEP = "Connection: Keep-Alive\r\nKeep-Alive: timeout=5, max=100\r\n"


def respond(conn, status, body=b"", extra="", keep=True):
    head = "HTTP/1.1 %s\r\nContent-Length: %d\r\n%s%s\r\n" % (
        status, len(body), KEEP if keep else "Connection: close\r\n", extra)
    conn.sendall(head.encode("latin-1") + body)
    return keep


def pieces(conn, parts):
    for part in parts:
        conn.sendall(part)
        time.sleep(PAUSE)


def gzip_bytes(data, name=None):
    out = io.BytesIO()
    with gzip.GzipFile(filename=name or "", mode="wb", fileobj=out, mtime=0) as f:
        f.write(data)
    return out.getvalue()


PATTERN = b"abcdefghijklmnopqrstuvwxyz0123456789"


def route(conn, req):
    path, params, headers = req["path"], req["params"], req["headers"]
    if path == "/echo":
        return respond(conn, "200 OK", req["head"] + b"\r\n\r\n" + req["body"])
    if path == "/plain":
        n = int(params.get("n", "100"))
        return respond(conn, "200 OK", (PATTERN * (n // len(PATTERN) + 1))[:n])
    if path == "/nokeepalive-header":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: Keep-Alive\r\n\r\nok")
        return True
    if path == "/stats":
        with lock:
            body = str(stats["connections"]).encode()
        return respond(conn, "200 OK", body, keep=False)
    if path == "/last-ims":
        with lock:
            body = stats["last_ims"].encode()
        return respond(conn, "200 OK", body, keep=False)
    if path == "/split":
        pieces(conn, [b"HTTP/1.1 200 OK\r", b"\nContent-Length: 10\r\nConnection: close\r\n", b"\r",
                      b"\n01234", b"56789"])
        return False
    if path == "/chunked":
        body = b"1A\r\n" + PATTERN[:26] + b"\r\n0\r\n\r\n"
        conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + KEEP.encode() + b"\r\n" + body)
        return True
    if path == "/chunked-split":
        conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + KEEP.encode() + b"\r\n")
        pieces(conn, [b"1A\r\n" + PATTERN[:26], b"\r", b"\n5;ext=1\r\nhello", b"\r\n0\r\n", b"\r\n"])
        return True
    if path.startswith("/chunked-"):
        bodies = {
            "/chunked-bad": b"zz\r\nabc\r\n0\r\n\r\n",
            "/chunked-long": b"00000000000001a\r\n" + PATTERN[:26] + b"\r\n0\r\n\r\n",
            "/chunked-nolast": b"5\r\nhello\r\n",
        }
        conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                     + bodies[path])
        return False
    if path == "/short":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n" + KEEP.encode() + b"\r\n" + b"x" * 50)
        time.sleep(5)
        return False
    if path == "/noclen":
        conn.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + PATTERN * 10)
        return False
    if path in ("/gzip", "/gzip-name", "/gzip-bad", "/gzip-bomb", "/deflate", "/rawdeflate"):
        data = PATTERN * 100
        if path == "/gzip":
            body, coding = gzip_bytes(data), "gzip"
        elif path == "/gzip-name":
            body, coding = gzip_bytes(data, "data.txt"), "gzip"
        elif path == "/gzip-bad":
            body, coding = bytearray(gzip_bytes(data)), "gzip"
            body[-6] ^= 0xFF  # the CRC no longer fits
            body = bytes(body)
        elif path == "/gzip-bomb":
            body, coding = gzip_bytes(b"\0" * (8 * 1024 * 1024)), "gzip"
        elif path == "/deflate":
            body, coding = zlib.compress(data), "deflate"
        else:
            c = zlib.compressobj(wbits=-15)
            body, coding = c.compress(data) + c.flush(), "deflate"
        return respond(conn, "200 OK", body, "Content-Encoding: %s\r\n" % coding)
    if path == "/redirect":
        return respond(conn, "302 Found", b"moved away", "Location: %s\r\n" % params.get("to", "/echo"))
    if path == "/loop":
        return respond(conn, "302 Found", b"again", "Location: /loop\r\n")
    if path == "/setcookie":
        return respond(conn, "200 OK", b"set",
                       "Set-Cookie: plain=1; path=/\r\nSet-Cookie: safe=2; path=/; Secure\r\n")
    if path == "/ims":
        ims = headers.get("if-modified-since", "")
        with lock:
            stats["last_ims"] = ims
        if ims:
            conn.sendall(b"HTTP/1.1 304 Not Modified\r\n" + KEEP.encode() + b"\r\n")
            return True
        return respond(conn, "200 OK", b"fresh", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n")
    if path == "/304":
        conn.sendall(b"HTTP/1.1 304 Not Modified\r\n" + KEEP.encode() + b"\r\n")
        return True
    if path == "/xml":
        return respond(conn, "200 OK", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><update version=\"2\">"
                       "<item name=\"caf\u00e9\"/></update>".encode("utf-8"))
    if path == "/badxml":
        return respond(conn, "200 OK", b"<update><item>")
    if path == "/slow":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n" + KEEP.encode() + b"\r\n")
        for _ in range(100):
            conn.sendall(b"s" * 100)
            time.sleep(0.1)
        return False
    if path == "/update-offer":
        # An update answer offering the endless installer below, on this server.
        url = "https://%s/endless-installer.deb" % headers.get("host", "localhost")
        return respond(conn, "200 OK", ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                        "<Update ExeUrl=\"%s\" ExeSha256=\"%s\"><WhatNews>"
                                        "<Item Version=\"99.0.0.0\" Text=\"Never ends\"/>"
                                        "</WhatNews></Update>" % (url, "0" * 64)).encode())
    if path == "/endless-installer.deb":
        # Announces a gigabyte and sends it slowly, until the client goes.
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n" + KEEP.encode() + b"\r\n")
        while True:
            conn.sendall(b"i" * 16384)
            time.sleep(PAUSE)
    if path == "/status":
        code = params.get("code", "404")
        return respond(conn, code + " Status", b"status body")
    if path == "/close-after":
        respond(conn, "200 OK", b"once")
        return False
    return respond(conn, "404 Not Found", b"none")


def serve_http(conn):
    with lock:
        stats["connections"] += 1
    buf = b""
    try:
        while True:
            req, buf = read_request(conn, buf)
            if req is None or not route(conn, req):
                break
    except (OSError, ValueError):
        pass
    finally:
        conn.close()


def relay(a, b):
    def pump(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        finally:
            try:
                dst.shutdown(socket.SHUT_WR)
            except OSError:
                pass
    t = threading.Thread(target=pump, args=(b, a), daemon=True)
    t.start()
    pump(a, b)
    t.join(30)
    a.close()
    b.close()


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        more = conn.recv(n - len(data))
        if not more:
            raise OSError("closed")
        data += more
    return data


def serve_socks(conn):
    try:
        version, count = recv_exact(conn, 2)
        recv_exact(conn, count)
        pieces(conn, [b"\x05", b"\x00"])
        head = recv_exact(conn, 5)
        host = recv_exact(conn, head[4]).decode()
        port = int.from_bytes(recv_exact(conn, 2), "big")
        target = socket.create_connection((host, port), timeout=5)
        target.settimeout(None)
        reply = b"\x05\x00\x00\x01\x7f\x00\x00\x01" + port.to_bytes(2, "big")
        pieces(conn, [bytes([b]) for b in reply])
        relay(conn, target)
    except OSError:
        conn.close()


def serve_connect(conn):
    try:
        buf = b""
        while b"\r\n\r\n" not in buf:
            data = conn.recv(4096)
            if not data:
                raise OSError("closed")
            buf += data
        host, _, port = buf.split(b" ")[1].decode().rpartition(":")
        target = socket.create_connection((host, int(port)), timeout=5)
        target.settimeout(None)
        pieces(conn, [b"HTTP/1.0 200 Conn", b"ection established\r", b"\nProxy-agent: split\r\n", b"\r", b"\n"])
        relay(conn, target)
    except OSError:
        conn.close()


def main():
    mode = sys.argv[1]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(32)
    context = None
    if mode == "http" and len(sys.argv) >= 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
    handler = {"http": serve_http, "socks5-split": serve_socks, "connect-split": serve_connect}[mode]
    threading.Thread(target=die_later, daemon=True).start()
    print("PORT %d" % server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        if context is not None:
            try:
                conn = context.wrap_socket(conn, server_side=True)
            except (OSError, ssl.SSLError):
                conn.close()
                continue
        threading.Thread(target=handler, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
