#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The page's development server (web/serve.py) on 127.0.0.1 at free ports: which paths it serves
and refuses (traversal, links out of the folder, NUL, bad encoding, listings, FIFOs), the headers,
types and compression of its answers, keep-alive and the idle timeout, and that 1,000 idle
connections neither take a thread each nor hold other requests back."""
import gzip
import http.client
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
SCRIPT = b'// the script\n' + b'let x = 1;\n' * 400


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
    return int(lines[0].split()[1]), headers, body, lines[0]


def get(port, path, method='GET', extra=''):
    return raw(port, ('%s %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n%s\r\n' % (method, path, extra))
               .encode('latin-1'))


class Server(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix='flagshow-serve-')
        root = cls.root = os.path.join(cls.scratch, 'site')
        os.makedirs(os.path.join(root, 'sub'))
        files = {'index.html': b'<!doctype html><title>page</title>', 'flagshow.js': SCRIPT,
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
        cls.server.server_close()  # as socketserver's servers have it
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_paths(self):
        cases = [
            ('/index.html', 200), ('/', 200), ('/?q=1', 200), ('/sub/a.txt', 200), ('/inner.html', 200),
            ('/subdir/a.txt', 200), ('/%73ub/a.txt', 200), ('//sub//a.txt', 200),
            ('http://127.0.0.1/index.html', 200),
            ('/sub', 301),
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
        self.assertEqual((status, body, headers.get('content-length')), (200, b'', str(len(SCRIPT))))
        self.assertEqual(get(self.port, '/index.html', method='POST')[0], 501)

    def test_compression_and_revalidation(self):
        with open(os.path.join(self.root, 'flagshow.wasm'), 'rb') as f:
            wasm = f.read()
        cases = [('/flagshow.js', 'gzip, deflate, br', SCRIPT, True), ('/flagshow.wasm', 'gzip', wasm, True),
                 ('/flagshow.js', '', SCRIPT, False), ('/flagshow.js', 'gzip;q=0', SCRIPT, False),
                 ('/flagshow.js', 'br', SCRIPT, False), ('/flagshow.js', '*', SCRIPT, True)]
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
        server, _ = serve.serve(self.root, timeout=0.5)
        try:
            with socket.create_connection(('127.0.0.1', server.server_address[1]), timeout=10) as s:
                t0 = time.monotonic()
                self.assertEqual(s.recv(1), b'')  # closed by the server
                self.assertLess(time.monotonic() - t0, 5)
        finally:
            server.shutdown()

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

    def test_connection_cap(self):
        server, _ = serve.serve(self.root, max_connections=20)
        port = server.server_address[1]
        idle = [socket.create_connection(('127.0.0.1', port), timeout=10) for _ in range(40)]
        try:
            self.assertEqual(get(port, '/index.html')[0], 200)
            time.sleep(0.2)
            self.assertLessEqual(len(server._open), 20)
        finally:
            for s in idle:
                s.close()
            server.shutdown()

    def test_usage(self):
        script = os.path.join(HERE, '..', '..', 'web', 'serve.py')
        r = subprocess.run([sys.executable, script, '--help'], capture_output=True, text=True, timeout=20)
        self.assertEqual(r.returncode, 0)
        self.assertIn('development server', r.stdout)
        r = subprocess.run([sys.executable, script], capture_output=True, text=True, timeout=20)
        self.assertEqual(r.returncode, 2)
        self.assertTrue(r.stderr.startswith('usage: serve.py FOLDER [PORT]'))


if __name__ == '__main__':
    unittest.main(verbosity=2)
