#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The web page on phones, laptops and odd screens, in headless Chromium: device_test.py WEBFOLDER FLAGSHOW-CARDS

Emulates devices through Chromium's DevTools protocol (metrics, touch) and checks what is on the
screen in device pixels (screenshots):
- touch only, on a phone in portrait and landscape: a tap starts the show and a tap stops it after
  the flag it was made on, one key per tap; the fullscreen control and a double tap on it are no
  keys; the picture fills the width or the height;
- one table of viewports and pixel ratios at the prompt: exact at whole multiples, filled at 4:3
  otherwise; below 1x the caption card keeps its veil (its share of grey within 1 % of the card's);
- a mouse: moving it shows the control, a double click on it is no key;
- the live region says the prompt and "INDIA" as they appear; the canvas's label follows;
- offline: after one visit, with the server gone, a reload plays the show, cards exact;
- installable (Chromium's own check), the page's weight, and the sentence from file://;
- Lighthouse on the served page, desktop and mobile (tests/web/lighthouse.sh).
Prints the figures. Exit status 0 when every check passed."""
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'web'))
from serve import serve  # noqa: E402

import chromium  # noqa: E402
from chromium import check, failures  # noqa: E402

W, H = 640, 480
GREY = (170, 170, 170)  # colour 7, the veil
WEIGHT_LIMIT = 300 * 1000
SCORE_LIMIT = 0.95
figures = {}


def device(d, w, h, dpr, touch):
    d.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                      {'width': w, 'height': h, 'deviceScaleFactor': dpr, 'mobile': touch})
    d.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': touch, 'maxTouchPoints': 5 if touch else 1})


def calls(d):
    return d.execute_script('return flagshowProbe.calls()')


def until(d, predicate, timeout=60):
    """Waits in the page until predicate(calls) (JavaScript source of a function) holds; returns calls."""
    d.set_script_timeout(timeout)
    return d.execute_async_script('''
        var done = arguments[1], test = eval('(' + arguments[0] + ')');
        (function poll() {
          if (window.flagshowProbe && test(flagshowProbe.calls())) return done(flagshowProbe.calls());
          setTimeout(poll, 20);
        })();''', predicate)


AT_PROMPT = 'function (c) { return c.length && c[c.length - 1].kind === "getch"; }'
IN_INDIA = 'function (c) { return c.length && c[c.length - 1].kind === "sleep" && c[c.length - 1].arg === 3; }'
ENDED = 'function () { return flagshowProbe.finishedAt() !== null; }'


def in_caption(n):
    """The n-th caption card's pause (1-based): a 2-s sleep right after the n-th key poll."""
    return '''function (c) {
      var polls = 0;
      for (var i = 0; i < c.length; i++) {
        if (c[i].kind === "kbhit") polls += c[i].n;
        if (polls === %d && c[i].kind === "sleep" && c[i].arg === 2 && c[i - 1].kind === "kbhit") return true;
      }
      return false;
    }''' % n


def kinds(cs):
    return [(c['kind'], c['arg'], c['n']) for c in cs]


def tap(d, x, y):
    d.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': [{'x': x, 'y': y}]})
    d.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})


def mouse(d, kind, x, y, clicks=0):
    d.execute_cdp_cmd('Input.dispatchMouseEvent', {'type': kind, 'x': x, 'y': y, 'button': 'left' if clicks else 'none',
                                                    'clickCount': clicks})


def double_click(d, x, y):
    for n in (1, 2):
        mouse(d, 'mousePressed', x, y, n)
        mouse(d, 'mouseReleased', x, y, n)


def rect(d, selector):
    return d.execute_script('var r = document.querySelector(arguments[0]).getBoundingClientRect();'
                            'return [r.left, r.top, r.width, r.height];', selector)


def centre(d, selector):
    r = rect(d, selector)
    return r[0] + r[2] / 2, r[1] + r[3] / 2


def said(d):
    return d.execute_script("return document.getElementById('said').textContent")


def label(d):
    return d.execute_script("return document.getElementById('canvas').getAttribute('aria-label')")


def screenshot(d):
    """The viewport as (width, height, RGB bytes) in device pixels."""
    png = base64.b64decode(d.execute_cdp_cmd('Page.captureScreenshot', {'format': 'png'})['data'])
    size = subprocess.run(['identify', '-format', '%w %h', 'png:-'], input=png, check=True,
                          capture_output=True).stdout.split()
    rgb = subprocess.run(['convert', 'png:-', '-depth', '8', 'rgb:-'], input=png, check=True,
                         capture_output=True).stdout
    return int(size[0]), int(size[1]), rgb


def crop(shot, x, y, w, h):
    sw, _, rgb = shot
    return b''.join(rgb[((y + r) * sw + x) * 3:((y + r) * sw + x + w) * 3] for r in range(h))


def card_rgb(png, k=1):
    return subprocess.run(['convert', png, '-sample', '%dx%d!' % (W * k, H * k), '-depth', '8', 'rgb:-'],
                          check=True, capture_output=True).stdout


def mean(rgb):
    n = len(rgb) // 3
    return [sum(rgb[c::3]) / n for c in range(3)]


def grey_share(rgb, flag):
    """How much of the veil's grey a picture of the caption card holds, from its mean colour against
    the bare flag's: a filter that keeps the veil keeps the mean, one that drops rows loses it."""
    m, f = mean(rgb), mean(flag)
    g = [GREY[c] - f[c] for c in range(3)]
    return sum((m[c] - f[c]) * g[c] for c in range(3)) / sum(v * v for v in g)


def picture_box(d):
    """Where the picture is on the screen, in device pixels, as the page placed it in its canvas (which
    covers the viewport; the screenshot shows whether the picture is there)."""
    return [int(v) for v in d.execute_script("return document.getElementById('canvas').dataset.picture").split()]


def save(scratch, name, w, h, rgb):
    out = os.path.join(scratch, name + '.png')
    subprocess.run(['convert', '-size', '%dx%d' % (w, h), '-depth', '8', 'rgb:-', out], input=rgb)
    return out


# One table of screens. 'exact': at the prompt, the picture is the card scaled k times, pixel for
# pixel; 'fill': the picture fills the width or height at 4:3 (the fill share is printed);
# 'grey': below 1x, on caption card n, the veil's share within 1 % of the card's.
SCREENS = [
    # (css width, css height, pixel ratio, what, k or caption)
    (640, 480, 1, 'exact', 1), (1280, 970, 1, 'exact', 2), (1024, 778, 1.25, 'exact', 2),
    (854, 651, 1.5, 'exact', 2), (732, 559, 1.75, 'exact', 2), (320, 251, 2, 'exact', 1),
    (427, 331, 3, 'exact', 2), (214, 170, 3, 'exact', 1),
    (1366, 768, 1, 'fill', None), (1920, 1080, 1, 'fill', None), (1000, 700, 1.5, 'fill', None),
    (320, 240, 1, 'grey', 1), (400, 300, 1, 'grey', 2),
]
PHONES = [
    # (css width, css height, tap in): a tap at the prompt, then one in India's pause or caption
    (390, 844, 'india'), (844, 390, 'caption'),
]


def settled(d, w, h, dpr, timeout=5):
    """Waits until the page has placed the picture for this viewport."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if d.execute_script('return [innerWidth, innerHeight, devicePixelRatio]') == [w, h, dpr]:
            x, y, pw, ph = picture_box(d)
            vw, vh = int(round(w * dpr)), int(round(h * dpr))
            if pw <= vw and ph <= vh and (pw >= vw - 2 * dpr or ph >= vh - 2 * dpr):
                return
        time.sleep(0.05)


def fill_check(d, w, h, dpr, name):
    x, y, pw, ph = picture_box(d)
    vw, vh = int(round(w * dpr)), int(round(h * dpr))
    share = pw * ph / (vw * vh)
    figures['fill share, %s' % name] = round(share, 3)
    full = (pw >= vw - 1 and x <= 0) if vw * 3 <= vh * 4 else (ph >= vh - 1 and y <= 0)
    check(full and abs(pw * 3 - ph * 4) <= 4 and abs(2 * x + pw - vw) <= 1 and abs(2 * y + ph - vh) <= 1,
          '%s: the picture %dx%d at (%d, %d) fills the %s of %dx%d device pixels at 4:3, centred (%.1f %%)'
          % (name, pw, ph, x, y, 'width' if vw * 3 <= vh * 4 else 'height', vw, vh, 100 * share))


# Records every line added to the live region, as a screen reader hears them, and the screen wake
# locks the page takes: [held, released] for each.
HEARD = """window.locks = [];
if (navigator.wakeLock) {
  var request = navigator.wakeLock.request.bind(navigator.wakeLock);
  navigator.wakeLock.request = function (type) {
    return request(type).then(function (l) {
      var rec = [true, false];
      locks.push(rec);
      l.addEventListener('release', function () { rec[1] = true; });
      return l;
    });
  };
}
document.addEventListener('DOMContentLoaded', function () {
  window.heard = [];
  new MutationObserver(function (ms) {
    ms.forEach(function (m) { m.addedNodes.forEach(function (n) { if (n.nodeType === 1) heard.push(n.textContent); }); });
  }).observe(document.getElementById('said'), {childList: true});
});"""
DEDICATION = 'This program is dedicated to my mother nation INDIA Which is my inspiration'
CREDITS = 'Programmed by: ZEMBORATHIL & QUENDRO'


def phone_run(d, base, w, h, tap_in):
    name = 'phone %dx%d at 3x' % (w, h)
    device(d, w, h, 3, True)
    d.execute_cdp_cmd('Browser.setPermission', {'permission': {'name': 'screen-wake-lock'}, 'setting': 'granted',
                                                'origin': base.rstrip('/')})
    script = d.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': HEARD})
    d.get(base)
    d.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': script['identifier']})
    until(d, AT_PROMPT)
    settled(d, w, h, 3)
    time.sleep(0.3)
    check('Press any key to start' in said(d), '%s: the live region says the prompt: "%s"' % (name, said(d)))
    fill_check(d, w, h, 3, name)
    # The control, tapped twice (the first tap brings the faded control back), is no key.
    cx, cy = centre(d, '#fullscreen')
    tap(d, cx, cy)
    tap(d, cx, cy)
    time.sleep(0.5)
    fullscreen = d.execute_script('return document.fullscreenElement !== null')
    check(fullscreen and kinds(calls(d))[-1][0] == 'getch',
          '%s: a double tap on the fullscreen control enters full screen, and the prompt still waits' % name)
    d.execute_script('if (document.fullscreenElement) document.exitFullscreen();')
    time.sleep(0.3)
    locks_at_prompt = d.execute_script('return locks.length')
    tap(d, w / 2, h / 2)
    time.sleep(0.3)
    locks_running = d.execute_script('return locks')
    check(locks_at_prompt == 0 and locks_running == [[True, False]],
          '%s: the screen is kept awake once the show starts (wake locks %s)' % (name, locks_running))
    if tap_in == 'india':
        until(d, IN_INDIA)
        tap(d, w / 2, h / 2)
        cs = until(d, ENDED)
        k = kinds(cs)
        i = k.index(('sleep', 3, 1))
        check(k[i + 1:] == [('kbhit', 0, 1), ('delay', 100, 64), ('sleep', 2, 1)],
              '%s: a tap at the prompt starts the show, a tap in India\'s pause ends it after India' % name)
    else:
        until(d, in_caption(1))
        tap(d, w / 2, h / 2)
        cs = until(d, ENDED)
        polls = sum(c['n'] for c in cs if c['kind'] == 'kbhit')
        check(polls == 2 and kinds(cs)[-2:] == [('delay', 100, 64), ('sleep', 2, 1)],
              '%s: one key per tap: India\'s caption came, a tap in it ends the show after Italy (%d polls)'
              % (name, polls))
    time.sleep(0.2)
    locks_ended = d.execute_script('return locks')
    check(locks_ended == [[True, True]], '%s: and let go when it ends (%s)' % (name, locks_ended))
    heard = d.execute_script('return heard')
    figures['heard, %s' % name] = heard
    want = [DEDICATION, 'Press any key to start', 'WELCOME TO QUILVANTE'] + (['INDIA'] if tap_in == 'caption' else [])
    check(heard == want + [CREDITS], '%s: a screen reader hears %s' % (name, heard))


def screens_run(d, base, cards, scratch):
    device(d, 640, 480, 1, False)
    d.get(base)
    until(d, AT_PROMPT)
    # A mouse that moves shows the control; a double click on it is no key.
    mouse(d, 'mouseMoved', 300, 200)
    time.sleep(0.2)
    shown = d.execute_script("return getComputedStyle(document.getElementById('fullscreen')).opacity")
    cx, cy = centre(d, '#fullscreen')
    double_click(d, cx, cy)
    time.sleep(0.5)
    check(float(shown) > 0.5 and kinds(calls(d))[-1][0] == 'getch',
          'a mouse that moves shows the control (opacity %s); a double click on it: the prompt still waits' % shown)
    # In full screen, Esc is the browser's way out, never a key for the show.
    if not d.execute_script('return document.fullscreenElement !== null'):
        mouse(d, 'mousePressed', cx, cy, 1)
        mouse(d, 'mouseReleased', cx, cy, 1)
        time.sleep(0.3)
    entered = d.execute_script('return document.fullscreenElement !== null')
    for kind in ('rawKeyDown', 'keyUp'):
        d.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': kind, 'key': 'Escape', 'code': 'Escape',
                                                     'windowsVirtualKeyCode': 27})
    time.sleep(0.5)
    check(entered and kinds(calls(d))[-1][0] == 'getch', 'a click on the control enters full screen; Esc there is no key')
    d.execute_script('if (document.fullscreenElement) document.exitFullscreen();')
    time.sleep(2.5)
    hidden = d.execute_script("return getComputedStyle(document.getElementById('fullscreen')).opacity")
    check(float(hidden) == 0, 'the control fades when the mouse rests (opacity %s)' % hidden)

    dedication = os.path.join(cards, 'dedication.png')
    for w, h, dpr, what, k in [s for s in SCREENS if s[3] != 'grey']:
        name = '%dx%d at %gx' % (w, h, dpr)
        device(d, w, h, dpr, False)
        settled(d, w, h, dpr)
        if what == 'fill':
            fill_check(d, w, h, dpr, name)
            continue
        want = card_rgb(dedication, k)
        for attempt in range(5):  # the presenter's new frame may still be on its way to the screen
            x, y, pw, ph = picture_box(d)
            shot = screenshot(d)
            got = crop(shot, x, y, W * k, H * k) if (pw, ph) == (W * k, H * k) else b''
            bad = 0 if got == want else sum(1 for i in range(0, min(len(got), len(want)), 3)
                                            if got[i:i + 3] != want[i:i + 3]) or -1
            if not bad:
                break
            time.sleep(0.5)
        if bad:
            save(scratch, 'screen-%dx%d-%g' % (w, h, dpr), shot[0], shot[1], shot[2])
        check(bad == 0, '%s: the picture (%dx%d at %d, %d) is the card %dx exactly%s'
              % (name, pw, ph, x, y, k, '' if not bad else ' - %s device pixels differ' % bad))

    # Below 1x the veil of the caption cards stays: the show runs on into India's and Italy's.
    device(d, 640, 480, 1, False)
    time.sleep(0.2)
    mouse(d, 'mousePressed', 320, 240, 1)
    mouse(d, 'mouseReleased', 320, 240, 1)
    for w, h, dpr, what, n in [s for s in SCREENS if s[3] == 'grey']:
        slug = ['india', 'italy'][n - 1]
        device(d, w, h, dpr, False)
        until(d, in_caption(n))
        flag = card_rgb(os.path.join(cards, 'flag-%02d-%s.png' % (n, slug)))
        want = grey_share(card_rgb(os.path.join(cards, 'caption-%02d-%s.png' % (n, slug))), flag)
        for attempt in range(3):  # within the card's 2 s, once its frame is on the screen
            time.sleep(0.3)
            x, y, pw, ph = picture_box(d)
            got = grey_share(crop(screenshot(d), x, y, pw, ph), flag)
            if abs(got - want) <= 0.01:
                break
        figures['grey share of caption %d at %dx%d (card %.3f)' % (n, w, h, want)] = round(got, 4)
        check(abs(got - want) <= 0.01, '%dx%d at %gx: caption %d\'s veil holds %.1f %% grey, the card %.1f %%'
              % (w, h, dpr, n, 100 * got, 100 * want))


def offline_run(d, base, server, cards, scratch):
    device(d, 640, 480, 1, False)
    d.get(base)
    ready = d.execute_async_script('''
        var done = arguments[0];
        navigator.serviceWorker.ready.then(function (r) { done(!!r.active); });''')
    until(d, AT_PROMPT)
    errors = d.execute_cdp_cmd('Page.getInstallabilityErrors', {})
    check(not errors.get('installabilityErrors'), 'Chromium finds the page installable: %s' % errors)
    manifest = d.execute_cdp_cmd('Page.getAppManifest', {})
    check(not manifest.get('errors'), 'the manifest parses without errors: %s' % manifest.get('errors'))
    server.shutdown()
    server.shutdown()
    d.refresh()
    cs = until(d, AT_PROMPT)
    check(ready and cs[0]['kind'] == 'delay', 'offline: a reload plays the show from the service worker\'s copy')
    time.sleep(0.3)
    same = d.execute_async_script('''
        var done = arguments[0];
        flagshowProbe.pixels().then(function (b) {
          var s = '';
          for (var i = 0; i < b.length; i += 4) s += String.fromCharCode(b[i], b[i + 1], b[i + 2]);
          done(btoa(s));
        });''')
    check(base64.b64decode(same) == card_rgb(os.path.join(cards, 'dedication.png')), 'offline: the prompt is exact')
    mouse(d, 'mousePressed', 320, 240, 1)
    mouse(d, 'mouseReleased', 320, 240, 1)
    until(d, in_caption(1))
    time.sleep(0.3)
    shot = screenshot(d)
    check(shot[2] == card_rgb(os.path.join(cards, 'caption-01-india.png')), 'offline: India\'s caption card is exact')
    check('INDIA' in said(d) and 'INDIA' in label(d),
          'the live region says "%s" as the caption appears; the canvas reads "%s"' % (said(d), label(d)))


def file_run(d, folder):
    d.get('file://' + os.path.abspath(os.path.join(folder, 'index.html')))
    time.sleep(0.5)
    s = d.execute_script("var m = document.getElementById('message'); return !m.hidden && m.textContent")
    check(bool(s) and 'http' in s and 'make web-serve' in s, 'from file://: "%s"' % s)


def lighthouse(base, scratch):
    for preset in ('desktop', 'mobile'):
        out = os.path.join(scratch, 'lighthouse-%s.json' % preset)
        r = subprocess.run(['bash', os.path.join(HERE, 'lighthouse.sh'), base, preset, out],
                           capture_output=True, text=True)
        if not check(r.returncode == 0 and os.path.exists(out), 'Lighthouse %s ran%s' % (
                preset, '' if r.returncode == 0 else ': ' + (r.stderr.strip().splitlines() or ['?'])[-1])):
            continue
        with open(out) as f:
            report = json.load(f)
        scores = {k: v['score'] for k, v in report['categories'].items()}
        for k, v in scores.items():
            figures['Lighthouse %s %s' % (preset, k)] = v
        low = {k: v for k, v in scores.items() if v is None or v < SCORE_LIMIT}
        detail = ''
        if low:
            audits = report['audits']
            weak = [a for a in audits.values() if a.get('score') is not None and a['score'] < 0.9
                    and a.get('scoreDisplayMode') in ('binary', 'numeric')]
            detail = '; weak audits: ' + ', '.join('%s %s' % (a['id'], a.get('displayValue', a['score']))
                                                   for a in weak)
        check(not low, 'Lighthouse %s: %s%s' % (preset, scores, detail))


def main():
    if len(sys.argv) < 3:
        sys.exit('usage: device_test.py WEBFOLDER FLAGSHOW-CARDS [RUN...] (runs: lighthouse phones screens file offline)')
    folder, tool = sys.argv[1], sys.argv[2]
    only = set(sys.argv[3:]) or {'lighthouse', 'phones', 'screens', 'file', 'offline'}
    scratch = tempfile.mkdtemp(prefix='flagshow-device-')
    try:
        cards = os.path.join(scratch, 'cards')
        os.mkdir(cards)
        subprocess.run([tool, cards], check=True, stdout=subprocess.DEVNULL)
        # What the page loads: the files the service worker keeps, and the worker itself.
        with open(os.path.join(folder, 'sw.js')) as f:
            files = re.search(r'FILES = \[(.*?)\]', f.read()).group(1).replace("'", '').split(', ')
        weight = sum(os.path.getsize(os.path.join(folder, f)) for f in files + ['sw.js'])
        figures['page weight (bytes: %s and sw.js)' % ', '.join(files)] = weight
        check(weight <= WEIGHT_LIMIT, 'the page, its worker and manifest weigh %d bytes (at most %d)'
              % (weight, WEIGHT_LIMIT))

        server, base = serve(folder)
        if 'lighthouse' in only:
            lighthouse(base, scratch)
        d = chromium.start_browser(os.path.join(scratch, 'profile'), 60)
        try:
            runs = [lambda p=p: phone_run(d, base, *p) for p in PHONES] if 'phones' in only else []
            runs += [run for name, run in [('screens', lambda: screens_run(d, base, cards, scratch)),
                                           ('file', lambda: file_run(d, folder)),
                                           ('offline', lambda: offline_run(d, base, server, cards, scratch))]
                     if name in only]
            for run in runs:
                chromium.run_checked(run)
        finally:
            d.quit()
            server.shutdown()
    finally:
        for k, v in figures.items():
            print('figure: %s: %s' % (k, v))
        if not failures:
            shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print('%d device check(s) failed (pictures kept in %s)' % (len(failures), scratch))
        sys.exit(1)


if __name__ == '__main__':
    main()
