#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A development server for the web page: `serve.py FOLDER [PORT]` serves FOLDER on 127.0.0.1 (at
a free port unless PORT is given), prints the address and serves until interrupted (`make
web-serve`). The page's tests import serve() to do the same in a thread.

HTTP is aiohttp's (Debian's python3-aiohttp): its parser refuses malformed and oversized requests
(a header line over 8 kB, conflicting lengths) with 400, and every connection waits on one event
loop, so slow clients cost no thread. On top of it: the regular files inside FOLDER and nothing
else (no listings, no link that leads out of the folder, no FIFOs or devices); a path that is not
plain (a NUL, bad percent-encoding, a `..` segment) and a GET or HEAD with a body get 400, and
the connection is closed (a refused request is read no further, and what was read is let go); a
connection has TIMEOUT seconds for its first request and between requests. Every answer
carries nosniff, a strict Content-Security-Policy and Cache-Control (no-cache, with ETag and
Last-Modified to revalidate); text, scripts and WebAssembly go gzip-compressed to a browser that
accepts it. The allocator gives large reads back to the system as they are freed.

It is meant for trying the page on this machine, not for hosting it."""
import asyncio
import ctypes
import email.utils
import gzip
import logging
import os
import re
import resource
import socket
import stat
import sys
import threading
import urllib.parse
from http import HTTPStatus

from aiohttp import web, web_protocol
from aiohttp.http_parser import RawRequestMessage

USAGE = ('usage: serve.py FOLDER [PORT]\n'
         'A development server: serves FOLDER on 127.0.0.1 for trying the page on this machine,\n'
         'not for hosting it. Without PORT it takes a free one.')

# The policy the page also carries in its meta element, and frame-ancestors, which a meta cannot.
CONTENT_SECURITY_POLICY = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
                           "img-src 'self' data: blob:; worker-src 'self'; connect-src 'self'; "
                           "object-src 'none'; base-uri 'none'; form-action 'none'; "
                           "frame-ancestors 'none'")
HEADERS = {'X-Content-Type-Options': 'nosniff', 'Content-Security-Policy': CONTENT_SECURITY_POLICY,
           'Server': 'flagshow-serve'}
TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
         '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
         '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.wasm': 'application/wasm',
         '.png': 'image/png', '.svg': 'image/svg+xml', '.ico': 'image/x-icon', '.txt': 'text/plain; charset=utf-8',
         '.map': 'application/json'}
COMPRESSIBLE = ('text/', 'application/json', 'application/manifest+json', 'application/wasm', 'image/svg+xml')
BAD_PERCENT = re.compile(r'%(?![0-9A-Fa-f]{2})')
WHOLE = 16 << 20  # files up to this size are read at once (and compressed); aiohttp streams larger ones
QUIET = logging.getLogger('flagshow-serve')  # aiohttp's traces of malformed requests: the client's fault
QUIET.disabled = True


class Refused(Exception):
    pass


class Connection(web_protocol.RequestHandler):
    """aiohttp's connection, its keep-alive timeout (the wait between requests, a slow next
    request) also given to its first request, and our headers on the parser's 400s."""
    def connection_made(self, transport):
        super().connection_made(transport)
        self.answered = False
        self.deadline = self._loop.call_later(self.keepalive_timeout, lambda: self.answered or self.force_close())

    def connection_lost(self, exc):
        super().connection_lost(exc)
        self.deadline.cancel()  # which would keep the connection, and what it read, until then

    def data_received(self, data):
        super().data_received(data)
        if self.transport and self._messages and not isinstance(self._messages[-1][0], RawRequestMessage):
            self.transport.pause_reading()  # a refused request (queued as an error): no more to read

    def handle_error(self, request, status=500, exc=None, message=None):
        if exc is not None:  # its trace holds what the parser refused: let that go with the connection
            exc.__traceback__ = None
        response = super().handle_error(request, status, exc, message)
        response.headers.update(HEADERS, **{'Cache-Control': 'no-store'})
        return response


class Server(web.Server):
    def __call__(self):
        return Connection(self, loop=self._loop, **self._kwargs)


class PageServer:
    """Serves folder on host:port from an event loop in a thread of its own."""
    def __init__(self, folder, host='127.0.0.1', port=0, quiet=True, timeout=15.0):
        self.root, self.quiet, self.gzipped = os.path.realpath(folder), quiet, {}
        ctypes.CDLL(None).mallopt(-3, 128 << 10)  # M_MMAP_THRESHOLD fixed: big reads go back when freed
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)  # room for many connections
        want = 65536 if hard == resource.RLIM_INFINITY else min(hard, 65536)
        if soft != resource.RLIM_INFINITY and soft < want:
            resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))
        self.socket = socket.create_server((host, port), backlog=1024)
        self.server_address = self.socket.getsockname()
        self.loop, self.stopped = asyncio.new_event_loop(), threading.Event()
        self.loop.run_until_complete(self.start(timeout))
        threading.Thread(target=self.run, daemon=True).start()

    async def start(self, timeout):
        server = Server(self.handle, keepalive_timeout=timeout, lingering_time=0, access_log=None, logger=QUIET)
        self.runner = web.ServerRunner(server, handle_signals=False)
        await self.runner.setup()
        await web.SockSite(self.runner, self.socket).start()

    def run(self):
        asyncio.set_event_loop(self.loop)
        self.loop.run_forever()
        self.loop.run_until_complete(self.runner.cleanup())
        self.loop.close()
        self.stopped.set()

    def shutdown(self):
        """Stops the server (from another thread) and waits until it has; server_close() too."""
        if not self.stopped.is_set():
            self.loop.call_soon_threadsafe(self.loop.stop)
            self.stopped.wait()

    server_close = shutdown

    async def handle(self, request):
        request.protocol.answered = True
        try:
            response = self.answer(request)
        except Refused as e:
            status = e.args[0]
            response = web.Response(status=status, text='%d %s\n' % (status, HTTPStatus(status).phrase),
                                    headers={'Cache-Control': 'no-store'})
            response.force_close()
        response.headers.update(HEADERS)
        if not self.quiet:
            print('%s %s %d' % (request.method, request.raw_path, response.status), file=sys.stderr, flush=True)
        return response

    def answer(self, request):
        if request.method not in ('GET', 'HEAD'):
            raise Refused(501)
        if request.body_exists or 'Transfer-Encoding' in request.headers:
            raise Refused(400)  # a body no GET needs: perhaps a second request in disguise
        path, slash = self.file_path(request.raw_path)
        if not self.inside(os.path.realpath(path)):
            raise Refused(403)
        if os.path.isdir(path):
            if not slash:
                location = urllib.parse.quote(request.raw_path.split('?', 1)[0]) + '/'
                return web.Response(status=301, headers={'Location': location, 'Cache-Control': 'no-store'})
            path = os.path.join(path, 'index.html')
        try:
            f = os.fdopen(os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC), 'rb')
        except OSError:
            raise Refused(404)
        with f:
            st = os.fstat(f.fileno())
            real = os.readlink('/proc/self/fd/%d' % f.fileno())  # what was opened, wherever links led by then
            if not stat.S_ISREG(st.st_mode) or not self.inside(real):
                raise Refused(404 if self.inside(real) else 403)
            return self.file_answer(request, f, st, path, real)

    def file_path(self, target):
        """The request's path as a file under the folder, and whether it ends in a slash."""
        if target.startswith(('http://', 'https://')):  # absolute form
            target = urllib.parse.urlsplit(target).path or '/'
        target = target.split('?', 1)[0].split('#', 1)[0]
        if not target.startswith('/') or BAD_PERCENT.search(target):
            raise Refused(400)
        try:
            decoded = urllib.parse.unquote_to_bytes(target).decode('utf-8')
        except UnicodeDecodeError:
            raise Refused(400)
        parts = decoded.split('/')
        if '\0' in decoded or '..' in parts:
            raise Refused(400)
        return os.path.join(self.root, *[p for p in parts if p not in ('', '.')]), decoded.endswith('/')

    def inside(self, real):
        return real == self.root or real.startswith(self.root.rstrip('/') + '/')

    def file_answer(self, request, f, st, path, real):
        ctype = TYPES.get(os.path.splitext(path)[1].lower(), 'application/octet-stream')
        etag = '"%x-%x"' % (st.st_mtime_ns, st.st_size)
        headers = {'Content-Type': ctype, 'ETag': etag, 'Cache-Control': 'no-cache',
                   'Last-Modified': email.utils.formatdate(st.st_mtime, usegmt=True)}
        compressible = ctype.startswith(COMPRESSIBLE) and st.st_size <= WHOLE
        if compressible:
            headers['Vary'] = 'Accept-Encoding'
        if not_modified(request.headers, etag, st):
            return web.Response(status=304, headers=headers)
        if st.st_size > WHOLE:  # sent by aiohttp, from the file checked
            return web.FileResponse(real, headers={'Content-Type': ctype, 'Cache-Control': 'no-cache'})
        body = f.read()
        if compressible and accepts_gzip(request.headers.get('Accept-Encoding', '')):
            key = (path, st.st_mtime_ns, st.st_size, st.st_ino)
            if key not in self.gzipped:
                if len(self.gzipped) > 64:
                    self.gzipped.clear()
                self.gzipped[key] = gzip.compress(body, compresslevel=6, mtime=0)
            body, headers['Content-Encoding'] = self.gzipped[key], 'gzip'
        return web.Response(body=body, headers=headers)


def not_modified(headers, etag, st):
    if 'If-None-Match' in headers:
        match = headers['If-None-Match']
        return etag in [t.strip() for t in match.split(',')] or match.strip() == '*'
    try:
        return int(st.st_mtime) <= email.utils.parsedate_to_datetime(headers['If-Modified-Since']).timestamp()
    except (KeyError, TypeError, ValueError, IndexError, OverflowError):
        return False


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
    if len(argv) not in (2, 3) or argv[1].startswith('-') or not port.isdigit():
        return fail(USAGE, 2)
    if int(port) > 65535:
        return fail('serve.py: %s is not a port (1 to 65535; none for a free one)' % port, 2)
    if not os.path.isdir(argv[1]):
        return fail('serve.py: %s: not a folder' % argv[1], 1)
    try:
        server, address = serve(argv[1], quiet=False, port=int(port))
    except OSError as e:
        return fail('serve.py: cannot listen on 127.0.0.1:%s: %s' % (port, e.strerror), 1)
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
