#!/usr/bin/python3
"""The web page's layout in headless Chromium: page_test.py WEBFOLDER

Serves the folder on 127.0.0.1 and loads the page at a 640 x 480 viewport: its title, the canvas
at 1x with the keyboard focus, crisp scaling on black, a double click toggling full screen without
reaching the show, and the canvas's place and size over a table of viewports and pixel ratios. The
show itself, in Chromium and Firefox, is show_test.mjs's. Prints the page's size. Exit status 0 when
every check passed."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'web'))
from serve import serve  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402

W, H = 640, 480
failures = []


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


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


def main_run(d, base):
    d.get(base)
    page = d.execute_script('''
        var c = document.getElementById('canvas'), r = c.getBoundingClientRect(), e = document.documentElement;
        return [document.title, r.left, r.top, r.width, r.height, e.scrollWidth, e.scrollHeight,
                document.activeElement === c, getComputedStyle(c).imageRendering,
                getComputedStyle(document.body).backgroundColor];''')
    check(page[0] == 'flagshow', 'title is "flagshow" (%r)' % page[0])
    check(page[1:7] == [0, 0, 640, 480, 640, 480], 'canvas at (0, 0) at 1x, no scrolling: %s' % page[1:7])
    check(page[7], 'the canvas has the keyboard focus after loading')
    check(page[8] in ('pixelated', 'crisp-edges') and page[9] == 'rgb(0, 0, 0)', 'crisp scaling on black: %s' % page[8:10])

    wait_for(d, lambda d: d.execute_script('return !!window.flagshowProbe'), 5)
    when(d, 'getch')
    # A double click toggles full screen and is no key for the show.
    toggled = []
    for want in (True, False):
        ActionChains(d).double_click(d.find_element('id', 'canvas')).perform()
        toggled.append(bool(wait_for(
            d, lambda d: d.execute_script('return document.fullscreenElement !== null') == want, 2)))
    check(toggled == [True, True] and calls(d)[-1]['kind'] == 'getch',
          'a double click enters full screen, another leaves it, and the prompt still waits')

    # Scaling follows the viewport: the largest whole multiple of device pixels, or smaller than 1x
    # keeping 4:3; centred on whole device pixels.
    for w, h, dpr, want in [(1300, 1000, 1, [10, 20, 1280, 960]), (1919, 1080, 1, [319, 60, 1280, 960]),
                            (500, 300, 1, [50, 0, 400, 300]), (1000, 700, 1.5, [220 / 3, 30, 2560 / 3, 640]),
                            (640, 480, 2, [0, 0, 640, 480]), (640, 480, 1, [0, 0, 640, 480])]:
        viewport(d, w, h, dpr)
        time.sleep(0.1)
        got = d.execute_script('var r = canvas.getBoundingClientRect(); return [r.left, r.top, r.width, r.height];')
        check(all(abs(g - x) < 0.02 for g, x in zip(got, want)),
              'viewport %dx%d at %gx: canvas at %s, want %s' % (w, h, dpr, [round(g, 2) for g in got],
                                                             [round(x, 2) for x in want]))



def main():
    if len(sys.argv) != 2:
        sys.exit('usage: page_test.py WEBFOLDER')
    folder = sys.argv[1]
    scratch = tempfile.mkdtemp(prefix='flagshow-web-')
    try:
        size = sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder))
        check(size <= 400 * 1024, 'the page and all it loads: %d bytes' % size)
        print('figure: page size (bytes, all files): %d' % size)
        server, base = serve(folder)
        d = start_browser(os.path.join(scratch, 'profile'))
        try:
            main_run(d, base)
        except Exception as e:  # a wait that timed out, a page that stopped answering
            check(False, 'stopped: %s: %s' % (type(e).__name__, str(e).splitlines()[0] if str(e) else ''))
        finally:
            d.quit()
            server.shutdown()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print('%d web page check(s) failed' % len(failures))
        sys.exit(1)


if __name__ == '__main__':
    main()
