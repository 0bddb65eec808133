"""HTTPS test servers on 127.0.0.1: the TLS set-up, the port file and a
bounded lifetime shared by the test scripts."""
import argparse
import http.server
import os
import ssl
import threading

LIFETIME_SECONDS = 600


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    options = None

    def read_body(self):
        length = int(self.headers.get('Content-Length') or 0)
        return self.rfile.read(length) if length else b''

    def answer(self, status, body=b'', headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True


def serve(handler_class, add_arguments=None):
    parser = argparse.ArgumentParser()
    parser.add_argument('--cert', required=True)
    parser.add_argument('--key', required=True)
    parser.add_argument('--port-file', required=True)
    if add_arguments:
        add_arguments(parser)
    args = parser.parse_args()
    handler_class.options = args

    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler_class)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)

    stopper = threading.Timer(LIFETIME_SECONDS, server.shutdown)
    stopper.daemon = True
    stopper.start()

    temp = args.port_file + '.tmp'
    with open(temp, 'w') as f:
        f.write('%d\n' % server.server_address[1])
    os.replace(temp, args.port_file)
    server.serve_forever()
