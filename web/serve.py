#!/usr/bin/python3
"""Serves a folder on 127.0.0.1 at a free port: `serve.py FOLDER` prints the address and serves
until interrupted (`make web-serve`). The page test imports serve() to do the same in a thread."""
import functools
import http.server
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript', '.html': 'text/html'}

    def log_message(self, *args):
        if not self.server.quiet:
            super().log_message(*args)


def serve(folder, handler=Handler, quiet=True):
    """Starts a server thread for folder; returns (server, base address)."""
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(handler, directory=folder))
    server.quiet = quiet
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, 'http://127.0.0.1:%d/' % server.server_address[1]


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: serve.py FOLDER')
    server, address = serve(sys.argv[1], quiet=False)
    print('flagshow: serving %s at %s (Ctrl+C to stop)' % (sys.argv[1], address), flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        server.shutdown()
