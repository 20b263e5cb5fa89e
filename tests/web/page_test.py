#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The web page in headless Chromium: page_test.py WEBFOLDER FLAGSHOW-CARDS

Serves the folder on 127.0.0.1 and plays the show at a 640 x 480 viewport (other screens, touch and
full screen: device_test.py): the dots within a second,
the prompt after the dots' 10,001 pauses, the cards the page shows equal to the headless export
pixel for pixel, a key at India's pause ending the show on the closing card; then a key pressed
during the dots is held until the prompt, and a failed load or a browser without WebAssembly gets
a sentence in the page. Prints the measured figures: size, start-up, the dots' and a 2-s pause's
ratio to their nominal time. Exit status 0 when every check passed."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'web'))
from serve import Handler, serve  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402

W, H = 640, 480
SAFFRON = (251, 89, 0)  # register 5 at (62, 22, 0)
failures = []


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


class BrokenHandler(Handler):
    """Serves /without/NAME/ like the folder, but without the file NAME."""

    def send_head(self):
        parts = self.path.split('/', 3)
        if len(parts) == 4 and parts[1] == 'without':
            if parts[3] == parts[2]:
                self.send_error(404)
                return None
            self.path = '/' + parts[3]
        return super().send_head()


def start_browser(profile):
    o = webdriver.ChromeOptions()
    o.binary_location = '/usr/bin/chromium'
    for a in ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile]:
        o.add_argument(a)
    if os.getuid() == 0:
        o.add_argument('--no-sandbox')
    d = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=o)
    d.set_script_timeout(20)
    viewport(d, W, H)
    return d


def viewport(d, w, h, dpr=1):
    d.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                      {'width': w, 'height': h, 'deviceScaleFactor': dpr, 'mobile': False})


def calls(d):
    return d.execute_script('return flagshowProbe.calls()')


def wait_for(d, pred, timeout, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = pred(d)
        if v:
            return v
        time.sleep(step)
    return None


def when(d, kind, arg=0, timeout=30):
    """calls() once a call of this kind and argument has begun ('end': the show returned)."""
    d.set_script_timeout(timeout)
    return d.execute_async_script('flagshowProbe.when(arguments[0], arguments[1]).then(arguments[2]);', kind, arg)


def entry(cs, kind, arg):
    return next((c for c in cs if c['kind'] == kind and c['arg'] == arg), None)


def canvas_rgb(d):
    """The canvas as drawn, as RGB bytes."""
    b64 = d.execute_async_script('''
        var done = arguments[0];
        flagshowProbe.pixels().then(function (b) {
          var s = '';
          for (var i = 0; i < b.length; i += 4) s += String.fromCharCode(b[i], b[i + 1], b[i + 2]);
          done(btoa(s));
        });''')
    import base64
    return base64.b64decode(b64)


def png_rgb(path):
    return subprocess.run(['convert', path, '-depth', '8', 'rgb:-'], check=True, capture_output=True).stdout


def same_picture(d, png, scratch, name):
    got, want = canvas_rgb(d), png_rgb(png)
    if got == want:
        return check(True, '%s: canvas equals %s' % (name, os.path.basename(png)))
    bad = [i // 3 for i in range(0, min(len(got), len(want)), 3) if got[i:i + 3] != want[i:i + 3]]
    out = os.path.join(scratch, name + '-canvas.png')
    subprocess.run(['convert', '-size', '%dx%d' % (W, H), '-depth', '8', 'rgb:-', out], input=got)
    first = (bad[0] % W, bad[0] // W) if bad else None
    return check(False, '%s: canvas differs from %s in %d pixels, first at %s (canvas kept as %s)'
                 % (name, os.path.basename(png), len(bad), first, out))


def saffron_in_top_third(d):
    return d.execute_async_script('''
        var done = arguments[0];
        flagshowProbe.pixels().then(function (b) {
          var n = 0;
          for (var i = 0; i < 640 * 159 * 4; i += 4) if (b[i] === %d && b[i + 1] === %d && b[i + 2] === %d) n++;
          done(n);
        });''' % SAFFRON)


def press(d, key='x'):
    ActionChains(d).send_keys(key).perform()


def main_run(d, base, cards, scratch, figures):
    d.get(base)
    load_at = d.execute_script("return performance.getEntriesByType('navigation')[0].loadEventStart")
    page = d.execute_script('''
        var c = document.getElementById('canvas'), r = c.getBoundingClientRect(), e = document.documentElement;
        return [document.title, r.left, r.top, r.width, r.height, e.scrollWidth, e.scrollHeight,
                document.activeElement === c, getComputedStyle(c).imageRendering,
                getComputedStyle(document.body).backgroundColor];''')
    check(page[0] == 'flagshow', 'title is "flagshow" (%r)' % page[0])
    check(page[1:7] == [0, 0, 640, 480, 640, 480], 'canvas at (0, 0) at 1x, no scrolling: %s' % page[1:7])
    check(page[7], 'the canvas has the keyboard focus after loading')
    check(page[8] in ('pixelated', 'crisp-edges') and page[9] == 'rgb(0, 0, 0)', 'crisp scaling on black: %s' % page[8:10])

    # The first frame of the dots holds a saffron dot in the top third: it must be on the canvas
    # within a second of the load event, and the canvas must show the dots there.
    first = wait_for(d, lambda d: d.execute_script('return flagshowProbe.firstDotsAt()'), 5)
    figures['start-up (first dots presented after the load event, ms)'] = round(first - load_at, 1) if first else None
    check(first is not None and first - load_at < 1000 and saffron_in_top_third(d) > 0,
          'saffron dots in the top third, presented %s ms after the load event' % (first and round(first - load_at)))

    cs = when(d, 'getch')
    shown = d.execute_script('return flagshowProbe.presented()')
    dots, getch = entry(cs, 'delay', 1), entry(cs, 'getch', 0)
    refreshes = (getch['t'] - dots['t']) / shown['period']
    figures['frames presented during the dots / refreshes'] = round(shown['frames'] / refreshes, 3)
    check(shown['frames'] >= refreshes / 2, 'the display keeps up: %d frames presented in %.0f refreshes of %.2f ms'
          % (shown['frames'], refreshes, shown['period']))
    ratio = (getch['t'] - dots['t']) / 10001
    figures['dots phase / 10.001 s'] = round(ratio, 5)
    check(dots['n'] == 10001 and 1.0 <= ratio < 1.5, 'dots: %d pauses of 1 ms, %.4f x nominal' % (dots['n'], ratio))
    time.sleep(0.3)
    check(calls(d)[-1]['kind'] == 'getch', 'the prompt waits for a key')
    same_picture(d, os.path.join(cards, 'dedication.png'), scratch, 'prompt')
    press(d)
    cs = when(d, 'sleep', 2)
    if not check(entry(cs, 'delay', 10) and entry(cs, 'delay', 10)['n'] == 89,
                 'a key at the prompt: the wave of 89 steps, then the title'):
        return
    time.sleep(0.2)
    same_picture(d, os.path.join(cards, 'title.png'), scratch, 'title')

    cs = when(d, 'sleep', 3)
    title = entry(cs, 'sleep', 2)
    figures['2-s pause / 2 s'] = round((title['end'] - title['t']) / 2000, 5)
    check(1.0 <= figures['2-s pause / 2 s'] < 1.5, 'the title\'s pause: %.5f x 2 s' % figures['2-s pause / 2 s'])
    time.sleep(0.2)
    same_picture(d, os.path.join(cards, 'flag-01-india.png'), scratch, 'India')
    check(calls(d)[-1]['kind'] == 'sleep', 'still in India\'s pause when the key is pressed')
    press(d)

    kinds = [(c['kind'], c['arg'], c['n']) for c in when(d, 'end')]
    i = kinds.index(('sleep', 3, 1))
    check(kinds[i + 1:] == [('kbhit', 0, 1), ('delay', 100, 64), ('sleep', 2, 1)],
          'the closing card follows India at once: %s' % kinds[i + 1:])
    reg = d.execute_script('return flagshowProbe.register(1)')
    check(reg == [63, 63, 1], 'register 1 ends at (63, 63, 1): %s' % reg)
    time.sleep(0.1)
    same_picture(d, os.path.join(cards, 'closing.png'), scratch, 'closing')

    # PC key codes, as the desktop program gives them.
    table = [({'key': 'a', 'code': 'KeyA'}, [97]), ({'key': 'A', 'code': 'KeyA', 'shiftKey': True}, [65]),
             ({'key': ' ', 'code': 'Space'}, [32]), ({'key': 'Enter', 'code': 'NumpadEnter'}, [13]),
             ({'key': 'Escape'}, [27]), ({'key': 'Backspace'}, [8]), ({'key': 'Tab'}, [9]),
             ({'key': 'Tab', 'shiftKey': True}, [0, 15]), ({'key': 'F1'}, [0, 59]), ({'key': 'F10'}, [0, 68]),
             ({'key': 'F11'}, []), ({'key': 'Enter', 'altKey': True}, []), ({'key': 'F12'}, [0, 134]), ({'key': 'ArrowUp'}, [0, 72]),
             ({'key': 'ArrowDown'}, [0, 80]), ({'key': 'ArrowLeft'}, [0, 75]), ({'key': 'ArrowRight'}, [0, 77]),
             ({'key': 'Home'}, [0, 71]), ({'key': 'End'}, [0, 79]), ({'key': 'PageUp'}, [0, 73]),
             ({'key': 'PageDown'}, [0, 81]), ({'key': 'Insert'}, [0, 82]), ({'key': 'Delete'}, [0, 83]),
             ({'key': 'c', 'code': 'KeyC', 'ctrlKey': True}, [3]), ({'key': 'q', 'code': 'KeyQ', 'altKey': True}, [0, 16]),
             ({'key': 'a', 'code': 'KeyA', 'altKey': True}, [0, 30]), ({'key': 'm', 'code': 'KeyM', 'altKey': True}, [0, 50]),
             ({'key': 'é', 'code': 'Digit2'}, []), ({'key': 'Shift', 'code': 'ShiftLeft'}, []),
             ({'key': 'F13'}, [])]
    got = d.execute_script('return arguments[0].map(function (t) { return flagshowProbe.keyCodes(t[0]); });', table)
    bad = [(t[0], g, t[1]) for t, g in zip(table, got) if g != t[1]]
    check(not bad, 'key codes for %d keys%s' % (len(table), (': wrong ' + str(bad)) if bad else ''))


def held_key_run(d, base):
    d.get(base)
    wait_for(d, lambda d: d.execute_script('return flagshowProbe.firstDotsAt()'), 2)
    press(d)
    time.sleep(1)
    check([c['kind'] for c in calls(d)] == ['delay'], 'a key during the dots: the dots go on')
    cs = when(d, 'delay', 10)
    dots, getch = entry(cs, 'delay', 1), entry(cs, 'getch', 0)
    check(dots['n'] == 10001 and getch['t'] - dots['t'] >= 10001,
          'the held key is taken at the prompt, after the whole dots (%d pauses, %.0f ms), and the wave starts'
          % (dots['n'], getch['t'] - dots['t']))


def failure_runs(d, base):
    def sentence(url):
        d.get(url)
        return wait_for(d, lambda d: d.execute_script(
            "var m = document.getElementById('message'); return !m.hidden && m.textContent"), 5)

    for name in ['flagshow.js', 'flagshow.wasm', 'flagshow-present.js']:
        s = sentence(base + 'without/%s/' % name)
        check(bool(s) and 'could not be loaded' in s, 'without %s: "%s"' % (name, s))
    for lack, source, word in [('no WebAssembly', 'delete window.WebAssembly;', 'WebAssembly'),
                               ('no canvas in a worker',
                                'delete HTMLCanvasElement.prototype.transferControlToOffscreen;', 'worker')]:
        script = d.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': source})
        s = sentence(base)
        d.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': script['identifier']})
        check(bool(s) and word in s, '%s: "%s"' % (lack, s))


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: page_test.py WEBFOLDER FLAGSHOW-CARDS')
    folder, tool = sys.argv[1], sys.argv[2]
    scratch = tempfile.mkdtemp(prefix='flagshow-web-')
    figures = {}
    try:
        cards = os.path.join(scratch, 'cards')
        os.mkdir(cards)
        subprocess.run([tool, cards], check=True, stdout=subprocess.DEVNULL)
        size = sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder))
        figures['page size (bytes, all files)'] = size
        check(size <= 400 * 1024, 'the page and all it loads: %d bytes' % size)

        server, base = serve(folder, handler=BrokenHandler)
        d = start_browser(os.path.join(scratch, 'profile'))
        try:
            for run in (lambda: main_run(d, base, cards, scratch, figures), lambda: held_key_run(d, base),
                        lambda: failure_runs(d, base)):
                try:
                    run()
                except Exception as e:  # a wait that timed out, a page that stopped answering
                    check(False, 'stopped: %s: %s' % (type(e).__name__, str(e).splitlines()[0] if str(e) else ''))
        finally:
            d.quit()
            server.shutdown()
    finally:
        for k, v in figures.items():
            print('figure: %s: %s' % (k, v))
        if not failures:
            shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print('%d web page check(s) failed' % len(failures))
        sys.exit(1)


if __name__ == '__main__':
    main()
