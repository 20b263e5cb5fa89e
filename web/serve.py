#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A development server for the web page: `serve.py FOLDER [PORT]` serves FOLDER on 127.0.0.1 (at
a free port unless PORT is given), prints the address and serves until interrupted (`make
web-serve`). The page's tests import serve() to do the same in a thread.

HTTP is aiohttp's (Debian's python3-aiohttp): its parser refuses malformed and oversized requests
(a header line over 8 kB, conflicting lengths) with 400, every connection waits on one event loop,
so slow clients cost no thread, and its FileResponse streams each file (with ETag, ranges and
304s). On top of it: the
regular files inside FOLDER and nothing else (no listings, no link that leads out of the folder,
no FIFOs or devices); a path that is not plain (a NUL, bad percent-encoding, a `..` segment) and a
GET or HEAD with a body get 400, and the connection is closed (a refused request is read no
further, and what was read is let go); a connection has TIMEOUT seconds for its first request and
between requests, and at most QUEUE requests are read ahead of their answers (a client that
pipelines and never reads holds no more). Ranges and versions are as RFC 9110 has them: one byte
range answered with that part of the file as it is (never compressed), several or an invalid one
ignored (the whole file), HTTP other than 1.x refused with 505. Every answer carries nosniff, a strict Content-Security-Policy and
Cache-Control (no-cache, with ETag and Last-Modified to revalidate); text, scripts and WebAssembly
go gzip-compressed, as they stream, to a browser that accepts it. The allocator gives large reads
back to the system as they are freed. By hand, it logs a line for each request on stderr.

It is meant for trying the page on this machine, not for hosting it."""
import asyncio
import ctypes
import logging
import os
import re
import resource
import socket
import sys
import threading
import urllib.parse

try:
    from aiohttp import log, web, web_protocol
    from aiohttp.http import HttpVersion10, HttpVersion11
    from aiohttp.http_parser import RawRequestMessage
except ImportError:
    if __name__ != '__main__':
        raise
    sys.exit('serve.py: needs the Python package aiohttp (Debian: apt-get install python3-aiohttp)')

USAGE = ('usage: serve.py FOLDER [PORT]\n'
         'A development server: serves FOLDER on 127.0.0.1 for trying the page on this machine,\n'
         'not for hosting it. Without PORT it takes a free one.')

# The policy the page also carries in its meta element, and frame-ancestors, which a meta cannot.
CONTENT_SECURITY_POLICY = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
                           "img-src 'self' data: blob:; worker-src 'self'; connect-src 'self'; object-src 'none'; "
                           "base-uri 'none'; form-action 'none'; frame-ancestors 'none'")
HEADERS = {'X-Content-Type-Options': 'nosniff', 'Content-Security-Policy': CONTENT_SECURITY_POLICY,
           'Server': 'flagshow-serve'}
TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
         '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
         '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.wasm': 'application/wasm',
         '.png': 'image/png', '.svg': 'image/svg+xml', '.ico': 'image/x-icon', '.txt': 'text/plain; charset=utf-8',
         '.map': 'application/json'}
COMPRESSIBLE = ('text/', 'application/json', 'application/manifest+json', 'application/wasm', 'image/svg+xml')
BAD_PERCENT = re.compile(r'%(?![0-9A-Fa-f]{2})')
PORT = re.compile(r'[0-9]{1,5}', re.ASCII)
ONE_RANGE = re.compile(r'bytes[ \t]*=[ \t]*([0-9]*)-([0-9]*)[ \t]*', re.ASCII | re.IGNORECASE)
QUEUE, PIECE = 4, 1024  # requests read ahead of their answers on one connection; bytes parsed at a time
QUIET = logging.getLogger('flagshow-serve')  # aiohttp's traces of malformed requests: the client's fault
QUIET.disabled = True


class Connection(web_protocol.RequestHandler):
    """aiohttp's connection, its keep-alive timeout (the wait between requests, a slow next
    request) also given to its first request, a refused request read no further, at most QUEUE
    requests read ahead of their answers (a client that pipelines and never reads its answers
    holds no more), 1.x above 1.1 answered as 1.1, and our headers on every answer."""
    def connection_made(self, transport):
        super().connection_made(transport)
        self._keepalive, self._keepalive_time = True, self._loop.time()  # as if a request had just ended
        self._keepalive_handle = self._loop.call_later(self.keepalive_timeout, self._process_keepalive)
        self.unread, self.refused = b'', False
        self.other_versions = set()  # the ids of requests in HTTP 0.9, 2.0, ...: 505

    def data_received(self, data):
        self.unread = memoryview(data)
        self.feed()

    def feed(self):
        """Parses what was read a little at a time while fewer than QUEUE requests wait; what is
        left waits, and reading with it, until the answers are on their way."""
        while self.unread and len(self._messages) < QUEUE and self.transport and not self.refused:
            queued = len(self._messages)
            super().data_received(bytes(self.unread[:PIECE]))
            self.unread = self.unread[PIECE:]
            for i in range(queued, len(self._messages)):
                message, payload = self._messages[i]
                if not isinstance(message, RawRequestMessage):
                    message.exc.__traceback__ = None  # the parser's error: its trace holds what was read
                    self.refused = True  # and no more is read
                elif message.version != HttpVersion10:
                    if message.version.major == 1:  # 1.1 and any later 1.x
                        message = message._replace(version=HttpVersion11)
                    else:  # 0.9, 2.0 and others in HTTP/1 framing
                        message = message._replace(version=HttpVersion11, should_close=True)
                        self.other_versions.add(id(message))
                    self._messages[i] = message, payload
        if self.refused:
            self.unread = b''
        wait = self.refused or bool(self.unread) or len(self._messages) >= QUEUE
        if self.transport and wait == self.transport.is_reading():
            (self.transport.pause_reading if wait else self.transport.resume_reading)()

    async def finish_response(self, request, response, start_time):
        response.headers.update(HEADERS)
        response.headers.setdefault('Cache-Control', 'no-store')  # all but files: redirects, refusals
        if response.status >= 400:
            response.force_close()
        reset = await super().finish_response(request, response, start_time)
        self.feed()
        return reset


class Server(web.Server):
    def __call__(self):
        return Connection(self, loop=self._loop, **self._kwargs)


class PageServer:
    """Serves folder on 127.0.0.1:port from an event loop in a thread of its own."""
    def __init__(self, folder, port=0, quiet=True, timeout=15.0):
        self.root = os.path.realpath(folder)
        ctypes.CDLL(None).mallopt(-3, 128 << 10)  # M_MMAP_THRESHOLD fixed: big reads go back when freed
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)  # room for many connections
        if 0 <= soft < 65536:  # (RLIM_INFINITY is -1)
            resource.setrlimit(resource.RLIMIT_NOFILE, (65536 if hard < 0 else min(hard, 65536), hard))
        self.socket = socket.create_server(('127.0.0.1', port), backlog=1024)
        self.server_address = self.socket.getsockname()
        self.loop = asyncio.new_event_loop()
        self.loop.run_until_complete(self.start(timeout, None if quiet else log.access_logger))
        self.thread = threading.Thread(target=self.loop.run_forever, daemon=True)
        self.thread.start()

    async def start(self, timeout, access_log):
        server = Server(self.answer, keepalive_timeout=timeout, lingering_time=0, logger=QUIET,
                        access_log=access_log, access_log_format='%r %s')
        self.runner = web.ServerRunner(server, handle_signals=False)
        await self.runner.setup()
        await web.SockSite(self.runner, self.socket).start()

    def shutdown(self):
        """Stops the server (from another thread) and waits until it has; server_close() too."""
        if self.thread.is_alive():
            asyncio.run_coroutine_threadsafe(self.runner.cleanup(), self.loop).result()
            self.loop.call_soon_threadsafe(self.loop.stop)
            self.thread.join()
            self.loop.close()

    async def answer(self, request):
        if request.method not in ('GET', 'HEAD'):
            raise web.HTTPNotImplemented()
        if id(request._message) in request.protocol.other_versions:
            raise web.HTTPVersionNotSupported()  # (answered in HTTP/1.1, and closed)
        if request.body_exists:
            raise web.HTTPBadRequest()  # a body no GET needs: perhaps a second request in disguise
        path, parts, folder = self.file_path(request.rel_url.raw_path or '/')  # (no query; absolute form too)
        if not self.inside(os.path.realpath(path)):
            raise web.HTTPForbidden()
        if os.path.isdir(path):
            if not folder:  # to the folder's own path on this site, never //host/
                raise web.HTTPMovedPermanently(''.join('/' + urllib.parse.quote(p) for p in parts) + '/')
            path = os.path.join(path, 'index.html')
        elif folder:
            raise web.HTTPNotFound()  # a file is no folder
        try:
            f = os.fdopen(os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC), 'rb')
        except OSError:
            raise web.HTTPNotFound()
        with f:  # what was opened is what is checked and sent, wherever links led by then
            opened = '/proc/self/fd/%d' % f.fileno()
            if not os.path.isfile(opened) or not self.inside(os.readlink(opened)):
                raise (web.HTTPNotFound if self.inside(os.readlink(opened)) else web.HTTPForbidden)()
            ctype = TYPES.get(os.path.splitext(path)[1].lower(), 'application/octet-stream')
            response = OpenFile(open(opened, 'rb'), plain_conditions(request, os.fstat(f.fileno())),
                                headers={'Content-Type': ctype, 'Cache-Control': 'no-cache'})
        if ctype.startswith(COMPRESSIBLE):
            response.headers['Vary'] = 'Accept-Encoding'
            if 'Range' not in response.request.headers and accepts_gzip(request.headers.get('Accept-Encoding', '')):
                response.enable_compression(web.ContentCoding.gzip)  # (a range is of the file as it is)
        return response

    def file_path(self, target):
        """The request's path as a file under the folder, its decoded segments, and whether it
        names a folder (ends in a slash); 400 unless it is plain."""
        try:
            decoded = urllib.parse.unquote(target, errors='strict')
        except UnicodeDecodeError:
            raise web.HTTPBadRequest()
        if not target.startswith('/') or BAD_PERCENT.search(target) or '\0' in decoded or '..' in decoded.split('/'):
            raise web.HTTPBadRequest()
        parts = [p for p in decoded.split('/') if p not in ('', '.')]
        return os.path.join(self.root, *parts), parts, decoded.split('/')[-1] in ('', '.')

    def inside(self, real):
        return real == self.root or real.startswith(self.root.rstrip('/') + '/')


class OpenFile(web.FileResponse):
    """aiohttp's FileResponse (streamed, compressed as it goes; ETag, ranges, conditions, 304), from
    a file already open, for the request as plain_conditions() made it."""
    def __init__(self, f, request, headers):
        super().__init__('/proc/self/fd/%d' % f.fileno(), headers=headers)
        self.file, self.request = f, request

    async def prepare(self, request):
        with self.file:
            return await super().prepare(self.request)


def plain_conditions(request, st):
    """The request with what FileResponse would misread made plain. A Range of one range is kept
    (`bytes=-0`, which no file satisfies, as one of none); any other (several ranges, another
    unit, a last byte before the first, no numbers) is ignored, and the whole file is sent. An
    If-None-Match that cannot name this file (a long list of others) is not parsed tag by tag."""
    headers, changed = request.headers.copy(), False
    if 'Range' in headers:
        m = ONE_RANGE.fullmatch(headers['Range'])
        first, last = m.groups() if m else ('', '')
        del headers['Range']
        if first and (not last or int(first) <= int(last)) or not first and last:
            headers['Range'] = 'bytes=%s-%s' % (first, last) if first or int(last) else 'bytes=%d-' % (1 << 62)
        changed = True
    tags = headers.get('If-None-Match', '*').strip()
    if tags != '*' and '"%x-%x"' % (st.st_mtime_ns, st.st_size) not in tags:  # FileResponse's ETag
        headers['If-None-Match'], changed = '"-"', True  # none of them, read as one
    return request.clone(headers=headers) if changed else request


def accepts_gzip(accept):
    q = {}
    for name, _, params in (item.partition(';') for item in accept.lower().split(',')):
        m = re.search(r'q\s*=\s*(\d+\.?\d*|\.\d+)', params)
        q[name.strip()] = float(m.group(1)) if m else 1.0
    return q.get('gzip', q.get('*', 0.0)) > 0


def serve(folder, quiet=True, port=0, **options):
    """Starts a server thread for folder; returns (server, base address)."""
    server = PageServer(folder, port=port, quiet=quiet, **options)
    return server, 'http://127.0.0.1:%d/' % server.server_address[1]


def main(argv):
    if argv[1:] in (['-h'], ['--help']):
        print(USAGE)
        return 0
    port = argv[2] if len(argv) == 3 else '0'
    if len(argv) not in (2, 3) or argv[1].startswith('-'):
        return fail(USAGE, 2)
    if not PORT.fullmatch(port) or int(port) > 65535:
        shown = port if len(port) <= 20 else port[:20] + '...'
        return fail('serve.py: %s is not a port (1 to 65535; 0 or none for a free one)\n%s'
                    % (shown, USAGE.partition('\n')[0]), 2)
    if not os.path.isdir(argv[1]):
        return fail('serve.py: %s: not a folder' % argv[1], 1)
    try:
        server, address = serve(argv[1], quiet=False, port=int(port))
    except OSError as e:
        return fail('serve.py: cannot listen on 127.0.0.1:%s: %s' % (port, e.strerror), 1)
    logging.basicConfig(level=logging.INFO, format='%(message)s')  # a line for each request
    print('flagshow: serving %s at %s (a development server; Ctrl+C to stop)' % (argv[1], address), flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        server.shutdown()
    return 0


def fail(message, status):
    print(message, file=sys.stderr)
    return status


if __name__ == '__main__':
    sys.exit(main(sys.argv))
