"""Peer of the HTTP layer's tests: echoes requests, sends large bodies and
stalls on request."""
import sys
import time
import urllib.parse

import tls_server


class Handler(tls_server.Handler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == '/big':
            size = int(query['n'][0])
            self.answer(200, bytes(i % 251 for i in range(size)))
        elif url.path == '/stall-body':
            self.send_response(200)
            self.send_header('Content-Length', '10')
            self.end_headers()
            self.wfile.flush()
            time.sleep(20)
        elif url.path == '/stall-headers':
            time.sleep(20)
        else:
            self.answer(404)

    def echo(self):
        body = self.read_body()
        self.answer(200, body, [('X-Echo-Method', self.command),
                                ('X-Echo-Custom', self.headers.get('X-Custom', '')),
                                ('X-Echo-Length', self.headers.get('Content-Length', 'none')),
                                ('X-Echo-Long', 'v' * 3000)])

    do_POST = echo
    do_PUT = echo


if __name__ == '__main__':
    sys.exit(tls_server.serve(Handler))
