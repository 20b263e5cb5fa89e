#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The page's development server (web/serve.py) on 127.0.0.1 at free ports: which paths it serves
and refuses (traversal, links out of the folder, NUL, bad encoding, listings, FIFOs), the headers,
types and compression of its answers, keep-alive and the timeouts, requests refused (a body on a
GET, two lengths, a header of 65 kB), ranges and HTTP versions as RFC 9110 has them, its command
line, that 1,000 idle connections neither take a thread each nor hold other requests back, and
five attacks (slow clients, floods of huge headers, smuggled requests, clients pipelining without
reading, long If-None-Match lists) with a GET timed beside each and the server's memory measured."""
import gzip
import http.client
import multiprocessing
import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in web/
sys.path.insert(0, os.path.join(HERE, '..', '..', 'web'))
import serve  # noqa: E402

CSP = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' data: blob:; "
       "worker-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'none'; "
       "form-action 'none'; frame-ancestors 'none'")
SCRIPT = os.path.join(HERE, '..', '..', 'web', 'serve.py')
SLACK = float(os.environ.get('FLAGSHOW_TEST_SLACK', '1'))
JS = b'// the script\n' + b'let x = 1;\n' * 400


def raw(port, request, timeout=10):
    """Sends the bytes as they are; returns (status, headers as a dict, body)."""
    with socket.create_connection(('127.0.0.1', port), timeout=timeout) as s:
        s.sendall(request)
        data = b''
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b'\r\n\r\n')
    lines = head.decode('latin-1').split('\r\n')
    headers = {k.lower(): v.strip() for k, _, v in (line.partition(':') for line in lines[1:])}
    if headers.get('transfer-encoding') == 'chunked':  # (a compressed file is sent as it is made)
        chunks, body = body, b''
        while (size := int(chunks.partition(b'\r\n')[0], 16)) > 0:
            body += chunks.partition(b'\r\n')[2][:size]
            chunks = chunks.partition(b'\r\n')[2][size + 2:]
    return int(lines[0].split()[1]), headers, body, lines[0]


def raw_bytes(port, request, timeout=10):
    """Sends the bytes as they are; returns all the server sends until it closes."""
    data = b''
    with socket.create_connection(('127.0.0.1', port), timeout=timeout) as s:
        try:
            s.sendall(request)
        except (BrokenPipeError, ConnectionResetError):  # refused before the end
            pass
        try:
            while chunk := s.recv(65536):
                data += chunk
        except ConnectionResetError:
            pass
    return data


def get(port, path, method='GET', extra=''):
    return raw(port, ('%s %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n%s\r\n' % (method, path, extra))
               .encode('latin-1'))


class Server(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix='flagshow-serve-')
        root = cls.root = os.path.join(cls.scratch, 'site')
        os.makedirs(os.path.join(root, 'sub'))
        files = {'index.html': b'<!doctype html><title>page</title>', 'flagshow.js': JS,
                 'flagshow.wasm': b'\0asm\1\0\0\0' + bytes(range(256)) * 8, 'app.webmanifest': b'{"name": "x"}',
                 'sub/a.txt': b'a', 'noext': b'plain'}
        for name, data in files.items():
            with open(os.path.join(root, name), 'wb') as f:
                f.write(data)
        with open(os.path.join(cls.scratch, 'secret.txt'), 'w') as f:
            f.write('secret')
        os.symlink('/etc/passwd', os.path.join(root, 'pw.txt'))
        os.symlink('/etc', os.path.join(root, 'etc'))
        os.symlink('../secret.txt', os.path.join(root, 'up.txt'))
        os.symlink('index.html', os.path.join(root, 'inner.html'))
        os.symlink('sub', os.path.join(root, 'subdir'))
        os.mkfifo(os.path.join(root, 'pipe'))
        cls.server, base = serve.serve(root)
        cls.port = cls.server.server_address[1]

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.shutdown()  # as socketserver's servers have it
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_paths(self):
        cases = [
            ('/index.html', 200), ('/', 200), ('/?q=1', 200), ('/sub/a.txt', 200), ('/inner.html', 200),
            ('/subdir/a.txt', 200), ('/%73ub/a.txt', 200), ('//sub//a.txt', 200),
            ('http://127.0.0.1/index.html', 200),
            ('/sub', 301), ('//sub', 301), ('/./sub', 301),  # (to /sub/, never //sub/: another host)
            ('/noext/', 404), ('/sub/a.txt/', 404), ('/sub/a.txt/.', 404),  # a file is no folder
            ('/sub/', 404), ('/missing', 404), ('/pipe', 404),  # no listing; no FIFO
            ('/pw.txt', 403), ('/etc/', 403), ('/etc/passwd', 403), ('/up.txt', 403),
            ('/../secret.txt', 400), ('/sub/../../secret.txt', 400), ('/%2e%2e/secret.txt', 400),
            ('/sub/..%2f..%2fsecret.txt', 400), ('/a%00b', 400), ('/a\0b', 400), ('/%zz', 400), ('/%4', 400),
            ('/%c3', 400), ('index.html', 400),
        ]
        for path, want in cases:
            with self.subTest(path=path):
                status, headers, body, _ = get(self.port, path)
                self.assertEqual(status, want)
                self.assertNotIn(b'root:', body)
                self.assertNotIn(b'secret', body)
                if want == 301:
                    self.assertEqual(headers.get('location'), '/sub/')

    def test_headers_and_types(self):
        cases = [('/index.html', 'text/html; charset=utf-8'), ('/flagshow.js', 'text/javascript; charset=utf-8'),
                 ('/flagshow.wasm', 'application/wasm'), ('/app.webmanifest', 'application/manifest+json'),
                 ('/noext', 'application/octet-stream'), ('/missing', None), ('/pw.txt', None),
                 ('/%zz', None)]
        for path, ctype in cases:
            with self.subTest(path=path):
                status, headers, body, line = get(self.port, path)
                self.assertTrue(line.startswith('HTTP/1.1 '))
                self.assertEqual(headers.get('x-content-type-options'), 'nosniff')
                self.assertEqual(headers.get('content-security-policy'), CSP)
                self.assertIn(headers.get('cache-control'), ('no-cache', 'no-store'))
                self.assertEqual(int(headers.get('content-length')), len(body))
                if ctype:
                    self.assertEqual(headers.get('content-type'), ctype)
                    self.assertEqual(headers.get('cache-control'), 'no-cache')
        status, headers, body, _ = get(self.port, '/flagshow.js', method='HEAD')
        self.assertEqual((status, body, headers.get('content-length')), (200, b'', str(len(JS))))
        self.assertEqual(get(self.port, '/index.html', method='POST')[0], 501)

    def test_compression_and_revalidation(self):
        with open(os.path.join(self.root, 'flagshow.wasm'), 'rb') as f:
            wasm = f.read()
        cases = [('/flagshow.js', 'gzip, deflate, br', JS, True), ('/flagshow.wasm', 'gzip', wasm, True),
                 ('/flagshow.js', '', JS, False), ('/flagshow.js', 'gzip;q=0', JS, False),
                 ('/flagshow.js', 'br', JS, False), ('/flagshow.js', '*', JS, True)]
        for path, accept, data, zipped in cases:
            with self.subTest(path=path, accept=accept):
                extra = 'Accept-Encoding: %s\r\n' % accept if accept else ''
                status, headers, body, _ = get(self.port, path, extra=extra)
                self.assertEqual(status, 200)
                self.assertEqual(headers.get('content-encoding'), 'gzip' if zipped else None)
                self.assertEqual(headers.get('vary'), 'Accept-Encoding')
                self.assertEqual(gzip.decompress(body) if zipped else body, data)
                if zipped and path.endswith('.js'):
                    self.assertLess(len(body), len(data) // 4)
        etag = get(self.port, '/index.html')[1]['etag']
        self.assertEqual(get(self.port, '/index.html', extra='If-None-Match: %s\r\n' % etag)[0], 304)
        self.assertEqual(get(self.port, '/index.html', extra='If-None-Match: "other"\r\n')[0], 200)

    def test_ranges(self):
        """One range, compressed or not, is of the file as it is (and sent as it is); what RFC 9110
        lets a server ignore (several ranges, an invalid one, another unit) gets the whole file."""
        n = len(JS)
        cases = [('bytes=0-99', 206, 0, 100), ('bytes=100-105', 206, 100, 106), ('bytes=-10', 206, n - 10, n),
                 ('bytes=%d-' % (n - 3), 206, n - 3, n), ('bytes=5-999999', 206, 5, n), ('BYTES = 0-0', 206, 0, 1),
                 ('bytes=0-10,5-15', 200, 0, n), ('bytes=abc', 200, 0, n), ('bytes=10-5', 200, 0, n),
                 ('bytes=-', 200, 0, n), ('items=0-5', 200, 0, n), ('bytes=', 200, 0, n),
                 ('bytes=-0', 416, 0, 0), ('bytes=%d-' % n, 416, 0, 0)]
        for spec, want, start, end in cases:
            for accept in ('', 'Accept-Encoding: gzip\r\n'):
                with self.subTest(range=spec, accept=accept):
                    status, headers, body, _ = get(self.port, '/flagshow.js', extra='Range: %s\r\n%s' % (spec, accept))
                    self.assertEqual(status, want)
                    if want == 416:
                        self.assertEqual(headers.get('content-range'), 'bytes */%d' % n)
                        continue
                    if headers.get('content-encoding') == 'gzip':
                        self.assertEqual((want, accept != ''), (200, True))  # a whole file may go compressed
                        body = gzip.decompress(body)
                    self.assertEqual(body, JS[start:end])
                    self.assertEqual(headers.get('content-range'),
                                     'bytes %d-%d/%d' % (start, end - 1, n) if want == 206 else None)

    def test_versions(self):
        """HTTP/1.0 answered in 1.0, any later 1.x as 1.1; other versions in HTTP/1 framing get 505."""
        cases = [('HTTP/1.0', 'HTTP/1.0 200'), ('HTTP/1.1', 'HTTP/1.1 200'), ('HTTP/1.2', 'HTTP/1.1 200'),
                 ('HTTP/2.0', 'HTTP/1.1 505'), ('HTTP/3.0', 'HTTP/1.1 505'), ('HTTP/0.9', 'HTTP/1.1 505')]
        for version, want in cases:
            with self.subTest(version=version):
                data = raw_bytes(self.port, b'GET /index.html %s\r\nHost: x\r\nConnection: close\r\n\r\n'
                                 % version.encode())
                self.assertTrue(data.startswith(want.encode()), data[:100])

    def test_keep_alive(self):
        c = http.client.HTTPConnection('127.0.0.1', self.port, timeout=10)
        for path in ('/index.html', '/flagshow.js', '/missing', '/index.html'):
            c.request('GET', path)
            r = c.getresponse()
            r.read()
            if r.status == 404:  # an error answer closes the connection
                self.assertTrue(r.will_close)
                continue
            self.assertEqual((r.status, r.version, r.will_close), (200, 11, False))
        c.close()
        # Two requests sent at once on one connection: both answered in order.
        status, _, body, _ = raw(self.port, b'GET /sub/a.txt HTTP/1.1\r\nHost: x\r\n\r\n'
                                 b'GET /noext HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n')
        self.assertEqual(status, 200)
        self.assertTrue(body.startswith(b'a') and body.endswith(b'plain'), body)

    def test_idle_timeout(self):
        """A connection that sends nothing, and one whose request dribbles in, are closed after the timeout."""
        server, _ = serve.serve(self.root, timeout=0.5)
        try:
            for dribble in (b'', b'GET /index.html HTTP/1.1\r\nHost: x\r\n'):
                with self.subTest(dribble=dribble):
                    with socket.create_connection(('127.0.0.1', server.server_address[1]), timeout=10) as s:
                        t0 = time.monotonic()
                        for i in range(len(dribble)):
                            try:
                                s.send(dribble[i:i + 1])
                            except OSError:
                                break
                            time.sleep(0.1)
                        self.assertIn(s.recv(1), (b'', b'H'))  # closed by the server (after a 400 at most)
                        self.assertLess(time.monotonic() - t0, 5)
        finally:
            server.shutdown()

    def test_refused_requests(self):
        """Requests that a parser to the standard refuses, each answered once with 400 and closed."""
        smuggled = b'GET /noext HTTP/1.1\r\nHost: x\r\n\r\n'
        cases = [('a body on a GET', b'Content-Length: %d\r\n\r\n%s' % (len(smuggled), smuggled)),
                 ('a body on a HEAD', b'Content-Length: %d\r\n\r\n%s' % (len(smuggled), smuggled)),
                 ('two lengths', b'Content-Length: 0\r\nContent-Length: %d\r\n\r\n%s' % (len(smuggled), smuggled)),
                 ('chunked', b'Transfer-Encoding: chunked\r\n\r\n%x\r\n%s\r\n0\r\n\r\n' % (len(smuggled), smuggled)),
                 ('a length and chunked',
                  b'Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n' + smuggled),
                 ('a header of 65 kB', b'X-Big: ' + b'a' * 65000 + b'\r\n\r\n')]
        for what, rest in cases:
            with self.subTest(what):
                method = b'HEAD' if 'HEAD' in what else b'GET'
                data = raw_bytes(self.port, method + b' /index.html HTTP/1.1\r\nHost: x\r\n' + rest)
                self.assertEqual(data.count(b'HTTP/1.'), 1, data)
                self.assertTrue(data.startswith(b'HTTP/1.') and data.split()[1] == b'400', data)
                self.assertFalse(data.endswith(b'plain'), data)  # /noext's body
        self.assertEqual(get(self.port, '/index.html', extra='Content-Length: 0\r\n')[0], 200)

    def test_idle_connections_cost_no_thread_and_hold_nobody_back(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if soft < 2600 and (hard == resource.RLIM_INFINITY or hard >= 2600):
            resource.setrlimit(resource.RLIMIT_NOFILE, (2600, hard))
        server, _ = serve.serve(self.root)
        port = server.server_address[1]
        idle = []
        try:
            threads_before = threading.active_count()
            for _ in range(1000):
                idle.append(socket.create_connection(('127.0.0.1', port), timeout=10))
            idle[0].sendall(b'GET /index')  # half a request
            t0 = time.monotonic()
            for _ in range(20):
                self.assertEqual(get(port, '/index.html')[0], 200)
            took = time.monotonic() - t0
            print('figure: 20 requests beside 1,000 idle connections: %.3f s (load %.2f)'
                  % (took, os.getloadavg()[0]), file=sys.stderr)
            self.assertLess(took, 15)  # before: about 1 s each
            self.assertLessEqual(threading.active_count() - threads_before, 17)
        finally:
            for s in idle:
                s.close()
            server.shutdown()

    def test_usage(self):
        """Help, usage, and one line of ours for each way it cannot start; bound to 127.0.0.1."""
        self.assertEqual(self.server.server_address[0], '127.0.0.1')
        r = subprocess.run([sys.executable, SCRIPT, '--help'], capture_output=True, text=True, timeout=20)
        self.assertEqual(r.returncode, 0)
        self.assertIn('development server', r.stdout)
        with socket.create_server(('127.0.0.1', 0)) as busy:
            cases = [([], 2, 'usage: serve.py FOLDER [PORT]'), ([self.root, 'x'], 2, 'serve.py: x is not a port'),
                     ([self.root, '99999'], 2, 'serve.py: 99999 is not a port'),
                     ([self.root, '\u00b2'], 2, 'serve.py: \u00b2 is not a port'),  # a digit to str.isdigit()
                     ([self.root, '9' * 5000], 2, 'serve.py: 99999999999999999999... is not a port'),
                     ([self.root, '-1'], 2, 'serve.py: -1 is not a port'),
                     ([os.path.join(self.root, 'missing')], 1, 'serve.py: '),
                     ([self.root, str(busy.getsockname()[1])], 1, 'serve.py: cannot listen on 127.0.0.1:')]
            for args, status, start in cases:
                with self.subTest(args=args):
                    r = subprocess.run([sys.executable, SCRIPT] + args, capture_output=True, text=True, timeout=20)
                    self.assertEqual(r.returncode, status)
                    self.assertTrue(r.stderr.startswith(start), r.stderr)
                    self.assertTrue(status == 2 or r.stderr.count('\n') == 1, r.stderr)
                    self.assertTrue(status == 1 or 'usage: serve.py FOLDER [PORT]' in r.stderr, r.stderr)
                    self.assertNotIn('Traceback', r.stderr)
        # Without aiohttp (-S: no site packages), one line naming it.
        r = subprocess.run([sys.executable, '-S', SCRIPT, self.root], capture_output=True, text=True, timeout=20)
        self.assertEqual((r.returncode, r.stderr.count('\n')), (1, 1), r.stderr)
        self.assertIn('python3-aiohttp', r.stderr)


class Attacks(unittest.TestCase):
    """Each attack, bounded in count and time, on `serve.py FOLDER` in a process of its own (its
    memory is measured), with a normal GET timed beside it: at most 50 ms, the median."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix='flagshow-serve-')
        with open(os.path.join(cls.scratch, 'index.html'), 'wb') as f:
            f.write(b'<!doctype html><title>page</title>' + b'x' * 20000)
        with open(os.path.join(cls.scratch, 'small.txt'), 'wb') as f:
            f.write(b'small')  # sent at once, however full the connection (no wait in sendfile)
        cls.process = subprocess.Popen([sys.executable, SCRIPT, cls.scratch], stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True)
        line = cls.process.stdout.readline()
        cls.port = int(line.split('http://127.0.0.1:')[1].split('/')[0])

    @classmethod
    def tearDownClass(cls):
        cls.process.terminate()
        cls.process.wait(10)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def rss(self):
        """The server's resident memory in MB."""
        with open('/proc/%d/status' % self.process.pid) as f:
            return int(next(line for line in f if line.startswith('VmRSS:')).split()[1]) / 1024

    def beside(self, name, attack, count, seconds, most=150):
        """Runs attack(i, stop) in count threads of another process for the seconds given, and
        meanwhile GETs one after another. Checks their times, that every attacker was answered as
        it should be, that the server held at most `most` MB and that it gives its memory back."""
        before = self.rss()
        stop = multiprocessing.Event()

        def attackers():
            failed = []

            def run(i):
                try:
                    attack(i, stop)
                except Exception as e:
                    failed.append(e)
            threads = [threading.Thread(target=run, args=(i,)) for i in range(count)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            if failed:
                print('%d attackers failed: %r' % (len(failed), failed[0]), file=sys.stderr)
            os._exit(1 if failed else 0)
        process = multiprocessing.get_context('fork').Process(target=attackers)
        process.start()
        times, peak = [], before
        try:
            time.sleep(0.5)  # the attack under way
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                t0 = time.monotonic()
                status = get(self.port, '/index.html')[0]
                times.append(time.monotonic() - t0)
                self.assertEqual(status, 200)
                peak = max(peak, self.rss())
                time.sleep(0.02)
        finally:
            stop.set()
            process.join(60)
        time.sleep(0.5)
        after = self.rss()
        times.sort()
        median, worst = times[len(times) // 2], times[-1]
        print('figure: %s: %d GETs beside it, median %.1f ms, slowest %.1f ms; server memory %.1f MB before, '
              'at most %.1f during, %.1f after (load %s)' % (name, len(times), 1000 * median, 1000 * worst, before,
                                                           peak, after, ' '.join('%.2f' % v for v in os.getloadavg())),
              file=sys.stderr)
        self.assertEqual(process.exitcode, 0)
        self.assertGreaterEqual(len(times), 5)
        # The figure above is what a quiet machine is measured by (about 2 ms); the bound holds on a
        # machine loaded to twice its cores, and still tells a server that a few clients can stall
        # (seconds per GET) from one that holds.
        self.assertLess(median, 0.5 * SLACK)
        self.assertLess(worst, 2.0 * SLACK)
        self.assertLess(peak, most)
        self.assertLess(after - before, 20)

    def test_slow_clients(self):
        """64 connections, each sending a request one byte a second (for 6 s)."""
        def attack(i, stop):
            with socket.create_connection(('127.0.0.1', self.port), timeout=10) as s:
                for c in b'GET /index.html HTTP/1.1\r\n'[:6]:
                    s.send(bytes([c]))
                    if stop.wait(1.0):
                        return
        self.beside('64 connections sending a byte a second', attack, 64, 5)

    def test_header_flood(self):
        """32 clients each sending 98 headers of 65 kB, ten times a second each for 3 s."""
        flood = b'GET /index.html HTTP/1.1\r\nHost: x\r\n' + (b'X-Flood: ' + b'a' * 65000 + b'\r\n') * 98 + b'\r\n'

        def attack(i, stop):
            while not stop.wait(0.1):
                data = raw_bytes(self.port, flood)
                self.assertTrue(data.startswith(b'HTTP/1.0 400') or not data, data[:100])
        self.beside('32 clients sending 98 headers of 65 kB', attack, 32, 3)

    def test_smuggled_requests(self):
        """A GET with a body and one with two lengths, from 8 clients again and again for 3 s."""
        smuggled = b'GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n'
        requests = [b'GET /index.html HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n%s' % (len(smuggled), smuggled),
                    b'GET /index.html HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: %d\r\n\r\n%s'
                    % (len(smuggled), smuggled)]

        def attack(i, stop):
            n = 0
            while not stop.is_set():
                n += 1
                data = raw_bytes(self.port, requests[n % 2])
                self.assertEqual((data.count(b'HTTP/1.'), data.split()[1]), (1, b'400'))
        self.beside('8 clients smuggling requests', attack, 8, 3)

    def test_pipelining_clients(self):
        """16 clients each pipelining GETs as fast as they can for 3 s and never reading an answer."""
        requests = b'GET /small.txt HTTP/1.1\r\nHost: x\r\n\r\n' * 1000

        def attack(i, stop):
            with socket.create_connection(('127.0.0.1', self.port), timeout=0.2) as s:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                while not stop.is_set():
                    try:
                        s.send(requests)
                    except TimeoutError:  # the server reads no further until its answers are taken
                        pass
        self.beside('16 clients pipelining GETs unread', attack, 16, 3)

    def test_long_if_none_match(self):
        """16 clients each asking again and again with 800 ETags, none of them the file's."""
        tags = ','.join('"%x"' % i for i in range(800))  # (a header line of 4 kB: within the 8 kB allowed)
        request = ('GET /index.html HTTP/1.1\r\nHost: x\r\nIf-None-Match: %s\r\n\r\n' % tags).encode()

        def attack(i, stop):
            with socket.create_connection(('127.0.0.1', self.port), timeout=10) as s:
                while not stop.is_set():
                    s.sendall(request)
                    data = b''
                    while not data.endswith(b'x' * 100):
                        chunk = s.recv(65536)
                        self.assertTrue(chunk, data[:100])
                        data += chunk
                    self.assertTrue(data.startswith(b'HTTP/1.1 200'), data[:100])
        self.beside('16 clients sending 800 ETags each', attack, 16, 3)


if __name__ == '__main__':
    unittest.main(verbosity=2)
