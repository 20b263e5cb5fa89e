#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The page in a bare WebKitGTK view under Xvfb, read from the X screen: webkit_test.py WEBFOLDER FLAGSHOW-CARDS [SHOWS]

With WebKitGTK's default settings (its accelerated 2D canvas on, which on a machine without a GPU
draws through software OpenGL) the page plays the first minute of a show (the dots, the wave, the
title and the first flags) without its web process ending; with the accelerated canvas off, the
prompt is on the screen (the X screen, not the canvas) 2 s and 6 s after it was drawn, with the
pointer never moved; under the browser's zoom at 200 % the screen shows the prompt exactly twice
its size. Beside them, as figures, not checks: whether the smallest page that draws from a
worker's OffscreenCanvas (fixtures/worker_tiles.html) ends the web process here (WebKit's own
assertion, in its accelerated canvas), also on a CPU canvas (willReadFrequently, as the page's
presenter draws, which it never ended), and the CPU of all WebKit's processes during the dots. Given SHOWS, it plays that many whole shows (the
dedication, one pass of the flags, the closing card) with the default settings instead, and
nothing else. Exit status 0 when every check
passed."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'web'))
sys.path.insert(0, HERE)
from serve import serve  # noqa: E402

import webkit  # noqa: E402

W, H = 640, 480
failures = []


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what, flush=True)
    if not ok:
        failures.append(what)


def figure(what, value):
    print('figure: %s: %s (load %s)' % (what, value, ' '.join(open('/proc/loadavg').read().split()[:3])), flush=True)


def card(png, k=1):
    return subprocess.run(['convert', png, '-sample', '%dx%d!' % (W * k, H * k), '-depth', '8', 'rgb:-'],
                          check=True, capture_output=True).stdout


def differing(a, b):
    return sum(1 for i in range(0, min(len(a), len(b)), 3) if a[i:i + 3] != b[i:i + 3]) + abs(len(a) - len(b)) // 3


CALLS = 'return window.flagshowProbe ? flagshowProbe.calls() : null'


def at(kind, arg=0):
    return ("return window.flagshowProbe && flagshowProbe.calls().some(c => c.kind === '%s' && c.arg === %d) && "
            "flagshowProbe.calls()" % (kind, arg))


def key(view):
    # A key press as the page's listeners see it; the pointer stays where it is.
    view.js("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'x', code: 'KeyX'})); return 1")


def fixture_run(base):
    for query, name in (('', 'from a worker'), ('?cpu', 'from a worker on a CPU canvas (willReadFrequently)'),
                        ('?main', 'on the page\'s thread')):
        v = webkit.View(W, H)
        v.load(base + 'worker_tiles.html' + query)
        start = time.monotonic()
        v.run(12, lambda: (v.view.get_title() or '').startswith('done'))
        figure('default settings, 40 tiles a frame drawn %s for 10 s' % name,
               'web process ended after %.1f s (%s)' % (time.monotonic() - start, v.crashed) if v.crashed
               else 'no crash, ' + (v.view.get_title() or 'not done'))
        v.close()


def shows_run(base, shows):
    """Default settings: whole shows, each a key at the prompt, one pass of the 38 flags and a key
    in the last flag's pause, to the closing card's end (or, with none asked for, the first minute
    of one, a key at the prompt and none after); the web process lives."""
    for n in range(max(1, shows)):
        v = webkit.View(W, H)
        v.load(base)
        prompt = v.wait_for(at('getch'), 60)
        if n == 0 and prompt:
            t0 = time.monotonic()
        key(v)
        dots = v.wait_for(at('delay', 10), 10)
        if shows:
            # The 38th flag's pause has begun (37 polls of the keyboard, then the caption's pause
            # and that flag's, one run of two equal calls): a key now is waiting at its poll, and
            # the closing card follows the first pass.
            last = v.wait_for("var c = window.flagshowProbe && flagshowProbe.calls(), e = c && c[c.length - 1];"
                              "return c && c.filter(x => x.kind === 'kbhit').length === 37 && e.kind === 'sleep' && "
                              "e.n === 2 && c", 600)
            if last:
                key(v)
            end = last and v.wait_for("return window.flagshowProbe && flagshowProbe.finishedAt() !== null && "
                                      "flagshowProbe.calls()", 120)
        else:
            v.run(60)
            end = not v.crashed and v.js(at('sleep', 3))
        last = (v.js(CALLS) or [{}])[-1] if not v.crashed else {}
        check(prompt and dots and end and not v.crashed,
              'default settings, show %d of %d: %s, the web process alive (%s)'
              % (n + 1, max(1, shows), 'played to its end' if shows else 'a minute from the prompt on',
                 'ended: %s; the page draws on CPU canvases, on which WebKitGTK was never seen to end '
                 'it: see the figures above' % v.crashed if v.crashed else 'last call %s' % last))
        if n == 0 and end and shows:
            figure('default settings, one whole show (s)', round(time.monotonic() - t0, 1))
        v.close()


def prompt_run(base, cards):
    """Accelerated canvas off: the prompt reaches the X screen without the pointer moving."""
    v = webkit.View(W, H, accelerated_canvas=False)
    v.load(base)
    v.wait_for("return window.flagshowProbe && flagshowProbe.firstDotsAt() !== null", 30)
    ticks, t0 = webkit.cpu_ticks(os.getpid()), time.monotonic()
    v.run(6)
    figure('accelerated canvas off, CPU during the dots (cores, all processes)',
           round((webkit.cpu_ticks(os.getpid()) - ticks) / 100 / (time.monotonic() - t0), 3))
    cs = v.wait_for(at('getch'), 30)
    want = card(os.path.join(cards, 'dedication.png'))
    # Nothing asked of the page from here on: what reaches the screen must get there by itself.
    for wait, after in ((2, 2), (4, 6)):
        v.run(wait)
        bad = differing(webkit.screen(W, H), want)
        check(cs and bad == 0 and not v.crashed,
              'accelerated canvas off: %d s after the prompt was drawn the screen shows it (%d pixels differ)'
              % (after, bad))
    v.close()


def zoom_run(base, cards):
    v = webkit.View(2 * W, 2 * H, accelerated_canvas=False)
    v.view.set_zoom_level(2.0)
    v.load(base)
    cs = v.wait_for(at('getch'), 30)
    v.run(0.5)
    bad = differing(webkit.screen(2 * W, 2 * H), card(os.path.join(cards, 'dedication.png'), 2))
    inner = v.js('return [innerWidth, innerHeight, devicePixelRatio]')
    check(cs and bad == 0, 'zoomed to 200 %% (CSS viewport %s): the screen shows the prompt at 2x exactly '
          '(%d pixels differ)' % (inner, bad))
    v.close()


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit('usage: webkit_test.py WEBFOLDER FLAGSHOW-CARDS [SHOWS]')
    folder, tool = sys.argv[1], sys.argv[2]
    shows = int(sys.argv[3]) if len(sys.argv) == 4 else 0
    scratch = tempfile.mkdtemp(prefix='flagshow-webkit-')
    x = webkit.xvfb(2 * W, 2 * H)
    servers = []
    try:
        cards = os.path.join(scratch, 'cards')
        os.mkdir(cards)
        subprocess.run([tool, cards], check=True, stdout=subprocess.DEVNULL)
        server, base = serve(folder)
        fixtures, fixture_base = serve(os.path.join(HERE, 'fixtures'))
        servers = [server, fixtures]
        if not shows:
            fixture_run(fixture_base)
            prompt_run(base, cards)
            zoom_run(base, cards)
        shows_run(base, shows)
    finally:
        for s in servers:
            s.shutdown()
        x.terminate()
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print('%d WebKitGTK check(s) failed' % len(failures))
        sys.exit(1)


if __name__ == '__main__':
    main()
