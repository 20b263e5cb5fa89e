#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A development server for the web page: `serve.py FOLDER [PORT]` serves FOLDER on 127.0.0.1 (at
a free port unless PORT is given), prints the address and serves until interrupted (`make
web-serve`). The page test imports serve() to do the same in a thread.

It serves the regular files inside FOLDER and nothing else: no listings, no link that leads out
of the folder, no FIFOs or devices; a path that is not plain (a NUL, bad percent-encoding, a `..`
segment) is answered with 400. HTTP/1.1 with keep-alive: an idle connection waits in one
selector thread and costs no worker; requests are handled by a small pool of threads, each given
at most TIMEOUT seconds per read or write; connections are capped (the longest idle one gives way
to a new one). Every answer carries the headers a static site should send: nosniff, a strict
Content-Security-Policy, Cache-Control (no-cache, with ETag and Last-Modified to revalidate);
text, scripts and WebAssembly are sent gzip-compressed to a browser that accepts it.

It is meant for trying the page on this machine, not for hosting it."""
import collections
import concurrent.futures
import email.utils
import gzip
import http.server
import io
import os
import re
import resource
import selectors
import socket
import stat
import sys
import threading
import time
import urllib.parse

USAGE = ('usage: serve.py FOLDER [PORT]\n'
         'A development server: serves FOLDER on 127.0.0.1 for trying the page on this machine,\n'
         'not for hosting it. Without PORT it takes a free one.')

# The policy the page also carries in its meta element.
CONTENT_SECURITY_POLICY = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
                           "img-src 'self' data: blob:; worker-src 'self'; connect-src 'self'; "
                           "object-src 'none'; base-uri 'none'; form-action 'none'; "
                           "frame-ancestors 'none'")

TYPES = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
    '.json': 'application/json', '.webmanifest': 'application/manifest+json',
    '.wasm': 'application/wasm', '.png': 'image/png', '.svg': 'image/svg+xml', '.ico': 'image/x-icon',
    '.txt': 'text/plain; charset=utf-8', '.map': 'application/json',
}
COMPRESSIBLE = ('text/', 'application/json', 'application/manifest+json', 'application/wasm', 'image/svg+xml')
BAD_PERCENT = re.compile(r'%(?![0-9A-Fa-f]{2})')


class Handler(http.server.SimpleHTTPRequestHandler):
    """Answers GET and HEAD for the files of server.root. send_head() returns the body as an
    open file (or None after an error answer), as its base class does, so that a subclass can
    wrap it."""
    protocol_version = 'HTTP/1.1'
    server_version = 'flagshow-serve'
    sys_version = ''

    def end_headers(self):
        self.send_header('X-Content-Type-Options', 'nosniff')
        self.send_header('Content-Security-Policy', CONTENT_SECURITY_POLICY)
        if not getattr(self, '_cache_sent', False):
            self.send_header('Cache-Control', 'no-store')  # errors and redirects
        self._cache_sent = False
        super().end_headers()

    def log_message(self, *args):
        if not self.server.quiet:
            super().log_message(*args)

    def list_directory(self, path):
        self.send_error(404)
        return None

    # The request's path as a file under the folder, or an error answer and None.
    def file_path(self):
        target = self.path
        if target.startswith(('http://', 'https://')):  # absolute form
            target = urllib.parse.urlsplit(target).path or '/'
        target = target.split('?', 1)[0].split('#', 1)[0]
        if not target.startswith('/') or BAD_PERCENT.search(target):
            return self.refuse()
        try:
            decoded = urllib.parse.unquote_to_bytes(target).decode('utf-8')
        except UnicodeDecodeError:
            return self.refuse()
        parts = decoded.split('/')
        if '\0' in decoded or '..' in parts:
            return self.refuse()
        return os.path.join(self.server.root, *[p for p in parts if p not in ('', '.')]), decoded.endswith('/')

    def refuse(self):
        self.send_error(400, 'Malformed path')
        return None

    def inside(self, real):
        root = self.server.root
        return real == root or real.startswith(root.rstrip('/') + '/')

    def send_head(self):
        if '\0' in self.path:
            self.send_error(400, 'Malformed path')
            return None
        found = self.file_path()
        if found is None:
            return None
        path, slash = found
        if not self.inside(os.path.realpath(path)):
            self.send_error(403, 'Outside the served folder')
            return None
        if os.path.isdir(path):
            if not slash:
                self.send_response(301)
                self.send_header('Location', urllib.parse.quote(self.path.split('?', 1)[0]) + '/')
                self.send_header('Content-Length', '0')
                self.end_headers()
                return None
            path = os.path.join(path, 'index.html')
        try:
            fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
        except OSError:
            self.send_error(404)
            return None
        f = os.fdopen(fd, 'rb')
        try:
            st = os.fstat(fd)
            # What was opened, wherever the links led by then.
            real = os.readlink('/proc/self/fd/%d' % fd)
            if not stat.S_ISREG(st.st_mode) or not self.inside(real):
                f.close()
                self.send_error(404 if self.inside(real) else 403)
                return None
            return self.answer(f, st, path)
        except Exception:
            f.close()
            raise

    def answer(self, f, st, path):
        ctype = TYPES.get(os.path.splitext(path)[1].lower(), 'application/octet-stream')
        etag = '"%x-%x"' % (st.st_mtime_ns, st.st_size)
        compressible = ctype.startswith(COMPRESSIBLE)
        headers = [('Content-Type', ctype), ('ETag', etag),
                   ('Last-Modified', email.utils.formatdate(st.st_mtime, usegmt=True))]
        if compressible:
            headers.append(('Vary', 'Accept-Encoding'))
        if self.not_modified(etag, st):
            f.close()
            self.send_response(304)
            self.send_headers(headers)
            return None
        body = f
        length = st.st_size
        if compressible and self.accepts_gzip():
            body = self.server.compressed(f, st, real_path=path)
            length = len(body.getbuffer())
            headers.append(('Content-Encoding', 'gzip'))
            f.close()
        self.send_response(200)
        headers.append(('Content-Length', str(length)))
        self.send_headers(headers)
        return body

    def send_headers(self, headers):
        for k, v in headers:
            self.send_header(k, v)
        self.send_header('Cache-Control', 'no-cache')
        self._cache_sent = True
        self.end_headers()

    def not_modified(self, etag, st):
        match = self.headers.get('If-None-Match')
        if match is not None:
            return etag in [t.strip() for t in match.split(',')] or match.strip() == '*'
        since = self.headers.get('If-Modified-Since')
        if since:
            try:
                return int(st.st_mtime) <= email.utils.parsedate_to_datetime(since).timestamp()
            except (TypeError, ValueError, IndexError, OverflowError):
                return False
        return False

    def accepts_gzip(self):
        q = {}
        for item in self.headers.get('Accept-Encoding', '').split(','):
            name, _, params = item.strip().partition(';')
            weight = 1.0
            m = re.search(r'q\s*=\s*([0-9.]+)', params)
            if m:
                try:
                    weight = float(m.group(1))
                except ValueError:
                    weight = 0.0
            q[name.strip().lower()] = weight
        return q.get('gzip', q.get('*', 0.0)) > 0


class _Connection:
    def __init__(self, sock, handler):
        self.sock = sock
        self.handler = handler

    def buffered(self):
        """Whether a next request is already waiting (read ahead, or in the socket)."""
        timeout = self.sock.gettimeout()
        self.sock.setblocking(False)
        try:
            return bool(self.handler.rfile.peek(1))
        except OSError:
            return False
        finally:
            self.sock.settimeout(timeout)


class PageServer:
    """Serves `folder` on host:port. Idle keep-alive connections wait in the selector thread
    that runs serve_forever(); a request is handled on one of `workers` threads."""

    def __init__(self, folder, handler=Handler, host='127.0.0.1', port=0, quiet=True, timeout=15.0,
                 workers=16, max_connections=2000):
        self.root = os.path.realpath(folder)
        self.handler = handler
        self.quiet = quiet
        self.timeout = timeout
        # Room for the connections in the descriptor limit, as far as the hard limit allows.
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        want = max_connections + 64
        if soft != resource.RLIM_INFINITY and soft < want:
            soft = want if hard == resource.RLIM_INFINITY else min(hard, want)
            resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
        self.max_connections = max(1, min(max_connections, soft - 64))
        self.socket = socket.create_server((host, port), backlog=256)
        self.socket.setblocking(False)
        self.server_address = self.socket.getsockname()
        self._pool = concurrent.futures.ThreadPoolExecutor(max_workers=workers, thread_name_prefix='serve')
        self._selector = selectors.DefaultSelector()
        self._wake_r, self._wake_w = socket.socketpair()
        self._wake_r.setblocking(False)
        self._lock = threading.Lock()
        self._returned = []
        self._idle = collections.OrderedDict()  # connection -> when it went idle, oldest first
        self._open = set()
        self._stop = False
        self._stopped = threading.Event()
        self._gzip_cache = {}
        self._gzip_lock = threading.Lock()

    # --- The selector thread ---

    def serve_forever(self):
        sel = self._selector
        sel.register(self.socket, selectors.EVENT_READ, 'accept')
        sel.register(self._wake_r, selectors.EVENT_READ, 'wake')
        try:
            while not self._stop:
                for key, _ in sel.select(timeout=min(1.0, self.timeout)):
                    if key.data == 'accept':
                        self._accept()
                    elif key.data == 'wake':
                        self._take_returned()
                    else:
                        self._start(key.data)
                self._expire()
        finally:
            for conn in list(self._open):
                self._close(conn)
            sel.close()
            self.socket.close()
            self._wake_r.close()
            self._pool.shutdown(wait=False, cancel_futures=True)
            self._stopped.set()

    def _accept(self):
        while True:
            try:
                sock, address = self.socket.accept()
            except (BlockingIOError, InterruptedError):
                return
            except OSError:  # out of descriptors: try again later
                return
            if len(self._open) >= self.max_connections:
                if not self._idle:
                    sock.close()
                    continue
                oldest = next(iter(self._idle))
                self._selector.unregister(oldest.sock)
                del self._idle[oldest]
                self._close(oldest)
            sock.settimeout(self.timeout)
            handler = self.handler.__new__(self.handler)
            handler.request, handler.client_address, handler.server = sock, address, self
            handler.directory = self.root
            handler.timeout = self.timeout
            handler.setup()
            conn = _Connection(sock, handler)
            self._open.add(conn)
            self._wait(conn)

    def _wait(self, conn):
        self._idle[conn] = _now()
        self._selector.register(conn.sock, selectors.EVENT_READ, conn)

    def _start(self, conn):
        self._selector.unregister(conn.sock)
        del self._idle[conn]
        self._pool.submit(self._work, conn)

    def _take_returned(self):
        try:
            while self._wake_r.recv(4096):
                pass
        except BlockingIOError:
            pass
        with self._lock:
            returned, self._returned = self._returned, []
        for conn, keep in returned:
            if keep and not self._stop:
                self._wait(conn)
            else:
                self._close(conn)

    def _expire(self):
        limit = _now() - self.timeout
        while self._idle:
            conn, since = next(iter(self._idle.items()))
            if since > limit:
                break
            self._selector.unregister(conn.sock)
            del self._idle[conn]
            self._close(conn)

    def _close(self, conn):
        self._open.discard(conn)
        try:
            conn.handler.finish()
        except Exception:
            pass
        try:
            conn.sock.close()
        except OSError:
            pass

    # --- The workers ---

    def _work(self, conn):
        keep = False
        try:
            while True:
                conn.handler.handle_one_request()
                if conn.handler.close_connection:
                    break
                if not conn.buffered():
                    keep = True
                    break
        except Exception:  # a reset or broken connection, or a fault in a handler
            keep = False
        if self._stop:  # the selector thread has closed the rest
            conn.sock.close()
            return
        with self._lock:
            self._returned.append((conn, keep))
        try:
            self._wake_w.send(b'x')
        except OSError:
            pass

    def compressed(self, f, st, real_path):
        """The file's gzip form, made once per version of the file."""
        key = (real_path, st.st_mtime_ns, st.st_size, st.st_ino)
        with self._gzip_lock:
            data = self._gzip_cache.get(key)
        if data is None:
            data = gzip.compress(f.read(), compresslevel=6, mtime=0)
            with self._gzip_lock:
                if len(self._gzip_cache) > 64:
                    self._gzip_cache.clear()
                self._gzip_cache[key] = data
        return io.BytesIO(data)

    def shutdown(self):
        """Stops serve_forever() (from another thread) and waits until it has."""
        self._stop = True
        try:
            self._wake_w.send(b'x')
        except OSError:
            pass
        self._stopped.wait()


    def server_close(self):
        """Closes the listening socket (as socketserver's servers do); shutdown() does it too."""
        self.socket.close()


def _now():
    return time.monotonic()


def serve(folder, handler=Handler, quiet=True, port=0, **options):
    """Starts a server thread for folder; returns (server, base address)."""
    server = PageServer(folder, handler=handler, port=port, quiet=quiet, **options)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, 'http://127.0.0.1:%d/' % server.server_address[1]


def main(argv):
    if len(argv) == 2 and argv[1] in ('-h', '--help'):
        print(USAGE)
        return 0
    if len(argv) not in (2, 3) or argv[1].startswith('-') or (len(argv) == 3 and not argv[2].isdigit()):
        print(USAGE, file=sys.stderr)
        return 2
    if not os.path.isdir(argv[1]):
        print('serve.py: %s: not a folder' % argv[1], file=sys.stderr)
        return 1
    try:
        server, address = serve(argv[1], quiet=False, port=int(argv[2]) if len(argv) == 3 else 0)
    except OSError as e:
        print('serve.py: cannot listen: %s' % e.strerror, file=sys.stderr)
        return 1
    print('flagshow: serving %s at %s (a development server; Ctrl+C to stop)' % (argv[1], address), flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        server.shutdown()
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
