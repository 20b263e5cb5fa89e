# SPDX-License-Identifier: GPL-2.0-or-later
"""A bare WebKitGTK view for the page's tests, under an X server of its own.

xvfb() starts Xvfb on a display it picks itself (-displayfd) and points DISPLAY at it; View then
opens one undecorated Gtk window at the screen's top-left holding one WebView (python3-gi,
gir1.2-webkit2-4.1, run with /usr/bin/python3), with WebKitGTK's default settings unless told
otherwise. screen() reads the X screen itself, what a person sees, not the canvas. Nothing here
moves the pointer."""
import os
import subprocess
import time


def xvfb(width=1280, height=1024):
    """Starts Xvfb and sets DISPLAY for this process; returns the server's Popen."""
    r, w = os.pipe()
    server = subprocess.Popen(['Xvfb', '-displayfd', str(w), '-screen', '0', '%dx%dx24' % (width, height),
                               '-nolisten', 'tcp'], pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    number = b''
    while not number.endswith(b'\n'):
        chunk = os.read(r, 16)
        if not chunk:
            raise RuntimeError('Xvfb did not start')
        number += chunk
    os.close(r)
    os.environ['DISPLAY'] = ':' + number.decode().strip()
    return server


def screen(width, height):
    """The X screen's top-left width x height as RGB bytes."""
    return subprocess.run(['import', '-silent', '-window', 'root', '-crop', '%dx%d+0+0' % (width, height),
                           '+repage', '-depth', '8', 'rgb:-'], check=True, capture_output=True).stdout


def cpu_ticks(root):
    """CPU ticks (1/100 s) of the process root and all its descendants."""
    parent, ticks = {}, {}
    for d in os.listdir('/proc'):
        if not d.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % d) as f:
                s = f.read()
        except OSError:
            continue
        fields = s[s.rindex(')') + 2:].split()
        parent[d], ticks[d] = fields[1], int(fields[11]) + int(fields[12])
    total = 0
    for p, t in ticks.items():
        q = p
        while q and q != '0':
            if q == str(root):
                total += t
                break
            q = parent.get(q)
    return total


class View:
    """One window with one WebView. accelerated_canvas: None keeps WebKitGTK's default."""

    def __init__(self, width, height, accelerated_canvas=None):
        import gi
        gi.require_version('Gtk', '3.0')
        gi.require_version('WebKit2', '4.1')
        from gi.repository import GLib, Gtk, WebKit2
        self.GLib = GLib
        settings = WebKit2.Settings()
        if accelerated_canvas is not None:
            settings.set_property('enable-2d-canvas-acceleration', accelerated_canvas)
        self.view = WebKit2.WebView(settings=settings, is_ephemeral=True)
        self.crashed = None
        self.view.connect('web-process-terminated', self._terminated)
        self.window = Gtk.Window()
        self.window.set_decorated(False)
        self.window.set_default_size(width, height)
        self.window.move(0, 0)
        self.window.add(self.view)
        self.window.show_all()

    def _terminated(self, view, reason):
        self.crashed = str(reason.value_nick if hasattr(reason, 'value_nick') else reason)

    def run(self, seconds, until=None):
        """Runs the main loop for up to `seconds`, or until until() is true (and the page alive)."""
        end = time.monotonic() + seconds
        ctx = self.GLib.MainContext.default()
        beat = self.GLib.timeout_add(20, lambda: True)
        try:
            while time.monotonic() < end and not self.crashed and not (until and until()):
                ctx.iteration(True)
        finally:
            self.GLib.source_remove(beat)

    def load(self, url):
        self.view.load_uri(url)

    def js(self, body, timeout=10):
        """The value (through JSON) of an async function's body run in the page; None if it gave none
        in time or the page is gone."""
        box = {}

        def done(view, result):
            try:
                v = view.call_async_javascript_function_finish(result)
                box['v'] = None if v is None or v.is_undefined() or v.is_null() else v.to_json(0)
            except Exception as e:  # a script error, a page gone
                box['e'] = str(e)
        self.view.call_async_javascript_function(body, -1, None, None, None, None, done)
        self.run(timeout, lambda: box)
        if 'v' not in box or box['v'] is None:
            return None
        import json
        return json.loads(box['v'])

    def wait_for(self, body, timeout):
        """Polls the body until it gives a true value; returns the value (or None)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end and not self.crashed:
            v = self.js(body, max(0.1, end - time.monotonic()))
            if v:
                return v
            self.run(0.1)
        return None

    def close(self):
        self.window.destroy()
        self.run(0.2)
