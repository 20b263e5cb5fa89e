#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Timing of the web page in headless Chromium: web_bench.py WEBFOLDER [RUNS]

Loads the page RUNS times (default 3) at a 640 x 480 viewport and prints, per run and as the median
and the worst: how long after the load event the first frame of the dots was presented, the dots
phase (10,001 pauses of 1 ms) and the title's 2-s pause as ratios to their nominal time. Goals:
start-up under 300 ms, dots within 1.02 x, the 2-s pause within 1.01 x."""
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import page_test as t  # noqa: E402


def one_run(d, base):
    d.get(base)
    load_at = d.execute_script("return performance.getEntriesByType('navigation')[0].loadEventStart")
    t.when(d, 'getch')
    t.press(d)
    t.when(d, 'sleep', 3)
    cs = t.calls(d)
    dots, getch, title = t.entry(cs, 'delay', 1), t.entry(cs, 'getch', 0), t.entry(cs, 'sleep', 2)
    return (d.execute_script('return flagshowProbe.firstDotsAt()') - load_at,
            (getch['t'] - dots['t']) / 10001, (title['end'] - title['t']) / 2000)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit('usage: web_bench.py WEBFOLDER [RUNS]')
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 3
    server, base = t.serve(sys.argv[1])
    d = t.start_browser(tempfile.mkdtemp(prefix='flagshow-bench-'))
    try:
        results = []
        for i in range(runs):
            results.append(one_run(d, base))
            print('run %d: start-up %.1f ms, dots %.5f x, 2-s pause %.5f x' % ((i + 1,) + results[-1]), flush=True)
    finally:
        d.quit()
        server.shutdown()
    for name, k, fmt in [('start-up (ms)', 0, '%.1f'), ('dots / 10.001 s', 1, '%.5f'), ('2-s pause / 2 s', 2, '%.5f')]:
        v = [r[k] for r in results]
        print(('%-16s median ' + fmt + ', worst ' + fmt) % (name, statistics.median(v), max(v)))


if __name__ == '__main__':
    main()
