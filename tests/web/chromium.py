# SPDX-License-Identifier: GPL-2.0-or-later
"""What the page's Python tests share: headless Chromium driven through chromedriver, and their
check lines (`ok   ...` or `FAIL ...`, the failures kept in `failures`)."""
import os

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

failures = []


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def start_browser(profile, script_timeout):
    """Debian's Chromium, headless, with a profile of its own and no background traffic."""
    o = webdriver.ChromeOptions()
    o.binary_location = '/usr/bin/chromium'
    for a in ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile]:
        o.add_argument(a)
    if os.getuid() == 0:  # Chromium refuses to start as root with its sandbox
        o.add_argument('--no-sandbox')
    d = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=o)
    d.set_script_timeout(script_timeout)
    return d


def run_checked(run):
    """Runs one part of a test; a wait that timed out or a page that stopped answering fails a
    check instead of ending the whole test."""
    try:
        run()
    except Exception as e:
        check(False, 'stopped: %s: %s' % (type(e).__name__, str(e).splitlines()[0] if str(e) else ''))
