#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The page's offline copy in headless Chromium: offline_test.py WEBFOLDER

Serves two copies of the build side by side on 127.0.0.1, in folders /a/ and /b/ of one site (/b/
as another build: its worker names another version):
- an interrupted upload: /a/ with its flagshow.wasm cut short but sent with status 200. The page
  says it could not be loaded, and nothing of the upload is kept (no worker, no cached wasm);
  once the file is mended the next visit plays the show and keeps a copy of the mended file;
- a file changed after the build (same size, other bytes): the show plays, and nothing is kept;
- builds side by side: after /a/ and then /b/ are visited, each folder has its own copy (and of
  the copies under earlier builds' unscoped names, only /b/'s is gone), and with the server gone
  both open and play;
- on the first visit of /b/ the server's log holds one download of each of its files: the worker
  took its copy from what the page had downloaded.
Exit status 0 when every check passed."""
import collections
import logging
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'web'))
from serve import serve  # noqa: E402

import chromium  # noqa: E402
from chromium import check, failures  # noqa: E402


class Log(logging.Handler):
    """The server's log of requests ('GET /b/ HTTP/1.1 200'), kept in lines instead of printed."""
    def __init__(self):
        super().__init__()
        self.lines = []
        access = logging.getLogger('aiohttp.access')
        access.setLevel(logging.INFO)
        access.propagate = False
        access.addHandler(self)

    def emit(self, record):
        self.lines.append(record.getMessage())


def wait(d, source, timeout=30):
    """Waits in the page until the JavaScript expression source (a promise or a value) is truthy;
    returns its last value."""
    return d.execute_async_script('''
        var source = arguments[0], end = Date.now() + arguments[1], done = arguments[2];
        (function poll() {
          Promise.resolve().then(function () { return (0, eval)(source); }).catch(function () { return null; })
            .then(function (v) { if (v || Date.now() > end) done(v); else setTimeout(poll, 50); });
        })();''', source, timeout * 1000)


# The page's state: the sentence of a failure, whether the show drew its dots, the service worker's
# states, and every cache with the size of the flagshow.wasm of this folder in it.
STATE = '''(async function () {
  var m = document.getElementById('message'), r = await navigator.serviceWorker.getRegistration();
  var kept = {};
  for (var n of await caches.keys()) {
    var w = await (await caches.open(n)).match(new URL('flagshow.wasm', location.href).href);
    kept[n] = w ? (await w.arrayBuffer()).byteLength : null;
  }
  return {failed: m.hidden ? null : m.textContent, plays: !!(window.flagshowProbe && flagshowProbe.firstDotsAt()),
          worker: r && r.active && r.active.state, caches: kept};
})()'''

# Once the page plays or has failed: the page's registration of its worker (the same again), and
# its outcome, installed or refused.
SETTLED = '''(async function () {
  var m = document.getElementById('message');
  if (m.hidden && !(window.flagshowProbe && flagshowProbe.firstDotsAt())) return null;
  var r = await navigator.serviceWorker.register('sw.js').catch(function () { return null; });
  var w = r && (r.installing || r.waiting);
  if (w) {
    await new Promise(function (done) {
      function settled() { if (w.state === 'activated' || w.state === 'redundant') done(); }
      w.addEventListener('statechange', settled);
      settled();
    });
  }
  return true;
})()'''


def visit(d, address):
    """Loads the page, waits until it plays or has failed and its worker is in or refused; returns
    the page's state."""
    d.get(address)
    wait(d, SETTLED)
    return wait(d, STATE, 1)


def run(d, base, site, build, scratch, log):
    a = os.path.join(site, 'a')
    wasm = os.path.join(a, 'flagshow.wasm')
    size = os.path.getsize(wasm)
    with open(wasm, 'r+b') as f:
        f.truncate(90000)
    s = visit(d, base + 'a/')
    check(s['failed'] and 'could not be loaded' in s['failed'] and not s['plays'],
          'a flagshow.wasm cut short: the page says "%s"' % s['failed'])
    check(not s['worker'] and all(v is None for v in s['caches'].values()),
          'nothing of the upload is kept (worker %s, caches %s)' % (s['worker'], s['caches']))
    shutil.copy(os.path.join(build, 'flagshow.wasm'), wasm)
    s = visit(d, base + 'a/')
    check(s['plays'] and s['worker'] == 'activated' and size in s['caches'].values(),
          'mended on the server: the next visit plays, and keeps the whole file (caches %s)' % s['caches'])

    # A file changed after the build, the same size: served and played, never kept.
    c = os.path.join(site, 'c')
    shutil.copytree(build, c)
    with open(os.path.join(c, 'page.css'), 'r+b') as f:
        f.seek(-2, os.SEEK_END)
        f.write(b' \n')
    s = visit(d, base + 'c/')
    check(s['plays'] and not s['worker'] and len(s['caches']) == 1,
          'page.css changed after the build: the show plays, and nothing is kept (worker %s, caches %s)'
          % (s['worker'], list(s['caches'])))

    # Copies under the unscoped names of earlier builds: /b/'s worker deletes the one that holds only
    # files of /b/, and keeps one of /a/'s.
    d.execute_async_script('''
        var done = arguments[arguments.length - 1], base = arguments[0];
        Promise.all([['flagshow-00000000000000aa', 'a/index.html'], ['flagshow-00000000000000bb', 'b/index.html']]
                      .map(function (c) {
          return caches.open(c[0]).then(function (cache) { return cache.put(base + c[1], new Response('old')); });
        })).then(done);''', base)
    log.clear()
    s = visit(d, base + 'b/')
    got = collections.Counter(line for line in log if line.startswith('GET /b/'))
    files = sorted(f for f in os.listdir(os.path.join(site, 'b')) if f != 'NOTICE.txt')
    want = ['GET /b/ HTTP/1.1 200'] + ['GET /b/%s HTTP/1.1 200' % f for f in files if f != 'index.html']
    # Chromium revalidates the icon it shows for the page a second time ("not modified": nothing
    # downloaded), with or without the worker.
    downloads = {k: n for k, n in got.items() if not k.endswith(' 304')}
    check(downloads == dict.fromkeys(want, 1),
          "the first visit of /b/: each file downloaded once, the worker's copy included (the log: %s)"
          % dict(sorted(got.items())))
    names = sorted(s['caches'])
    check(len(names) == 3 and base + 'a/' in names[0] and base + 'b/' in names[1] and
          names[2] == 'flagshow-00000000000000aa',
          "after /a/ and /b/, a copy for each, and the earlier build's copy of /a/ only: %s" % names)


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: offline_test.py WEBFOLDER')
    build = sys.argv[1]
    scratch = tempfile.mkdtemp(prefix='flagshow-offline-')
    try:
        site = os.path.join(scratch, 'site')
        for name in ('a', 'b'):
            shutil.copytree(build, os.path.join(site, name))
        with open(os.path.join(site, 'b', 'sw.js')) as f:
            sw = f.read()
        with open(os.path.join(site, 'b', 'sw.js'), 'w') as f:
            f.write(re.sub(r"(var CACHE = .*)[0-9a-f]{16}';", r"\g<1>0123456789abcdef';", sw))
        log = Log()
        server, base = serve(site, quiet=False)
        d = chromium.start_browser(os.path.join(scratch, 'profile'), 60)
        try:
            chromium.run_checked(lambda: run(d, base, site, build, scratch, log.lines))
            server.shutdown()
            for name in ('a', 'b'):
                chromium.run_checked(lambda: check((visit(d, base + name + '/') or {}).get('plays'),
                                                   'with the server gone, /%s/ plays' % name))
        finally:
            d.quit()
            server.shutdown()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print('%d offline check(s) failed' % len(failures))
        sys.exit(1)


if __name__ == '__main__':
    main()
