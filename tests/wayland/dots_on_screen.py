# SPDX-License-Identifier: GPL-2.0-or-later
"""How long the dedication dots last on a compositor's output, as the X server it draws into
sees it.

  dots_on_screen.py WINDOW SECONDS

WINDOW (an X window id on DISPLAY) is the compositor's output, the show fullscreen in it. Every
put into the window is a damage event stamped by the server (milliseconds of its monotonic
clock). Once a put has left the picture black below its top 64 rows (where the pointer may
stand), as the window's first picture does, the dots start at the first put after which it is
not; they end at the last put of the picture (the
prompt), after which it stands still. Watches for SECONDS and prints the dots' length in
seconds, the refresh period the puts came at, and the number of puts.
"""
import ctypes
import select
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
damage = ctypes.CDLL("libXdamage.so.1")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
damage.XDamageCreate.restype = ctypes.c_ulong
damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]

RAW_RECTANGLES = 0
Z_PIXMAP = 2


class Rect(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("w", ctypes.c_ushort), ("h", ctypes.c_ushort)]


class DamageNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
                ("area", Rect), ("geometry", Rect)]


class Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def black_below(d, window, w, h, top):
    """Whether the window's picture below its top `top` rows is all black."""
    p = x11.XGetImage(d, window, 0, top, w, h - top, 0xFFFFFF, Z_PIXMAP)
    if not p:
        return True
    image = Image.from_address(p)
    data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
    x11.XFree(image.data)
    x11.XFree(p)
    return not data.strip(b"\0")


def main():
    window, seconds = int(sys.argv[1], 0), float(sys.argv[2])
    d = x11.XOpenDisplay(None)
    if not d:
        sys.exit("cannot open the display")
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not damage.XDamageQueryExtension(d, ctypes.byref(event_base), ctypes.byref(error_base)):
        sys.exit("no DAMAGE extension")
    root, gx, gy = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
    gw, gh, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
    x11.XGetGeometry(d, window, ctypes.byref(root), ctypes.byref(gx), ctypes.byref(gy), ctypes.byref(gw),
                     ctypes.byref(gh), ctypes.byref(border), ctypes.byref(depth))
    damage.XDamageCreate(d, window, RAW_RECTANGLES)
    x11.XSync(d, 0)
    ev = (ctypes.c_long * 24)()
    fd = x11.XConnectionNumber(d)
    black = False  # the window's black first picture has been seen
    start = None  # server time of the first put that shows the dots
    puts = []     # server times of the puts from then on, one a repaint
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while x11.XPending(d):
            x11.XNextEvent(d, ev)
            n = DamageNotify.from_buffer(ev)
            if n.type != event_base.value:
                continue
            a = n.area
            if a.y + a.h <= 64 and a.x + a.w <= 64:
                continue  # the pointer alone
            if start is None:
                now_black = black_below(d, window, gw.value, gh.value, 64)
                if black and not now_black:
                    start = n.timestamp
                    puts.append(n.timestamp)
                black = black or now_black
            elif n.timestamp != puts[-1]:
                puts.append(n.timestamp)
        select.select([fd], [], [], 0.05)
    if start is None or len(puts) < 3:
        sys.exit("no dots were seen")
    gaps = sorted(b - a for a, b in zip(puts, puts[1:]))
    period = gaps[len(gaps) // 2] / 1000
    print(f"{(puts[-1] - start) / 1000:.3f} {period:.4f} {len(puts)}")


main()
