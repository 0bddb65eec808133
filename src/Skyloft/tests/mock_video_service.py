"""A stand-in for the video service, for the uploader's tests: the account
sign-in, the upload session request with its Atom entry, and the resumable
PUT with range queries. What it receives is written to --record, one fact a
line as `name: "json string"`; finished uploads are stored in --store.

Scenarios: ok, no-user (sign-in answer without YouTubeUser=), url-fails
(upload session refused), bad-location (a Location that is no URL),
break-once (the first data PUT is cut off after 32768 kept bytes),
final-500 (uploads are never created), lost-answer (the first data PUT is
taken whole but its answer never sent)."""
import json
import os
import sys
import threading
import urllib.parse
import xml.etree.ElementTree as ET

import tls_server

TOKEN = 'TOKEN-7f3a9c'
NS = {'atom': 'http://www.w3.org/2005/Atom',
      'media': 'http://search.yahoo.com/mrss/',
      'yt': 'http://gdata.youtube.com/schemas/2007'}
CATEGORY_SCHEME = 'http://gdata.youtube.com/schemas/2007/categories.cat'
PLAYER_URL = 'https://video.example.test/watch?v=vid123'
KEPT_ON_BREAK = 32768

lock = threading.Lock()
sessions = {}
counters = {'sessions': 0, 'data_puts': 0}


def record(name, value):
    with lock:
        with open(Handler.options.record, 'a', encoding='utf-8') as f:
            f.write('%s: %s\n' % (name, json.dumps(value, ensure_ascii=False)))


class Handler(tls_server.Handler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        if self.path == '/youtube/accounts/ClientLogin':
            self.sign_in()
        elif self.path == '/resumable/feeds/api/users/default/uploads':
            self.new_session()
        else:
            self.answer(404)

    def do_PUT(self):
        session_id = self.path.rsplit('/', 1)[-1]
        session = sessions.get(session_id)
        if not self.path.startswith('/upload/') or session is None:
            self.answer(404)
        elif self.headers.get('Content-Range') == 'bytes */*':
            self.range_query(session)
        else:
            self.data_put(session_id, session)

    def sign_in(self):
        options = self.options
        record('login.content-type', self.headers.get('Content-Type', ''))
        form = urllib.parse.parse_qs(self.read_body().decode('utf-8'), keep_blank_values=True)
        for key in sorted(form):
            record('login.' + key, form[key][0])
        if form.get('Email') != [options.user] or form.get('Passwd') != [options.password]:
            self.answer(403, b'Error=BadAuthentication\n')
            return
        answer = 'SID=sid-secret\nLSID=lsid-secret\nAuth=%s\n' % TOKEN
        if options.scenario != 'no-user':
            answer += 'YouTubeUser=tester\n'
        self.answer(200, answer.encode())

    def new_session(self):
        for name in ('Host', 'Authorization', 'GData-Version', 'X-GData-Key', 'Content-Type', 'Slug'):
            record('session.' + name, self.headers.get(name, ''))
        entry = ET.fromstring(self.read_body())
        group = entry.find('media:group', NS)
        record('entry.title', group.find('media:title', NS).text or '')
        record('entry.description', group.find('media:description', NS).text or '')
        category = group.find('media:category', NS)
        record('entry.category', category.text or '')
        record('entry.scheme', category.get('scheme'))
        record('entry.keywords', group.find('media:keywords', NS).text or '')
        record('entry.private', 'yes' if group.find('yt:private', NS) is not None else 'no')
        if self.headers.get('Authorization') != 'GoogleLogin auth=' + TOKEN:
            self.answer(401)
            return
        scenario = self.options.scenario
        if scenario == 'url-fails':
            self.answer(500, b'no sessions today')
            return
        with lock:
            counters['sessions'] += 1
            session_id = 'session-%d' % counters['sessions']
            sessions[session_id] = {'data': bytearray(), 'done': False}
        port = self.server.server_address[1]
        location = 'upload here' if scenario == 'bad-location' else \
            'http://127.0.0.1:%d/upload/%s' % (port, session_id)
        self.answer(200, b'', [('Location', location)])

    def range_query(self, session):
        record('range.query', self.path)
        if session['done']:
            self.answer(201, self.entry())
        elif self.options.scenario == 'final-500':
            self.answer(500)
        elif session['data']:
            self.answer(308, b'', [('Range', 'bytes=0-%d' % (len(session['data']) - 1))])
        else:
            self.answer(308)

    def data_put(self, session_id, session):
        length = int(self.headers.get('Content-Length') or 0)
        content_range = self.headers.get('Content-Range', '')
        record('put.content-length', str(length))
        record('put.content-range', content_range)
        record('put.content-type', self.headers.get('Content-Type', ''))
        start, total = 0, length
        if content_range:
            spans, total = content_range[len('bytes '):].split('/')
            start = int(spans.split('-')[0])
            total = int(total)
        if start != len(session['data']):
            self.answer(400)
            return
        with lock:
            counters['data_puts'] += 1
            first = counters['data_puts'] == 1
        if self.options.scenario == 'break-once' and first:
            received = self.rfile.read(min(length, 40000))
            session['data'] += received[:KEPT_ON_BREAK]
            record('put.broken-after', str(len(received)))
            self.close_connection = True
            self.connection.close()
            return
        session['data'] += self.rfile.read(length)
        if self.options.scenario == 'lost-answer' and first and len(session['data']) == total:
            self.store(session_id, session)
            self.close_connection = True
            self.connection.close()
            return
        if len(session['data']) != total or self.options.scenario == 'final-500':
            self.answer(500)
            return
        self.store(session_id, session)
        self.answer(201, self.entry())

    def store(self, session_id, session):
        session['done'] = True
        with open(os.path.join(self.options.store, session_id + '.bin'), 'wb') as f:
            f.write(session['data'])
        record('put.stored', session_id)

    def entry(self):
        return ("<?xml version='1.0' encoding='UTF-8'?><entry xmlns='http://www.w3.org/2005/Atom' "
                "xmlns:media='http://search.yahoo.com/mrss/'><media:group>"
                "<media:player url='%s'/></media:group></entry>" % PLAYER_URL).encode()


def add_arguments(parser):
    parser.add_argument('--record', required=True)
    parser.add_argument('--store', required=True)
    parser.add_argument('--scenario', default='ok')
    parser.add_argument('--user', required=True)
    parser.add_argument('--password', required=True)


if __name__ == '__main__':
    sys.exit(tls_server.serve(Handler, add_arguments))
