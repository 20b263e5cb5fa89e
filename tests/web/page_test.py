#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The web page's layout in headless Chromium: page_test.py WEBFOLDER

Serves the folder on 127.0.0.1 and loads the page at a 640 x 480 viewport: its title, the canvas
at 1x with the keyboard focus, crisp scaling on black. The show itself, in Chromium and Firefox, is
show_test.mjs's; other screens, touch, full screen and offline use are device_test.py's. Prints the
page's size. Exit status 0 when every check passed."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'web'))
from serve import serve  # noqa: E402

import chromium  # noqa: E402
from chromium import check, failures  # noqa: E402

W, H = 640, 480


def start_browser(profile):
    d = chromium.start_browser(profile, 20)
    viewport(d, W, H)
    return d


def viewport(d, w, h, dpr=1):
    d.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                      {'width': w, 'height': h, 'deviceScaleFactor': dpr, 'mobile': False})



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
            chromium.run_checked(lambda: main_run(d, base))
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
