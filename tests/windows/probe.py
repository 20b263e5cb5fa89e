# SPDX-License-Identifier: GPL-2.0-or-later
"""Watches a window's pixels and says when each of a row of pictures came on it and went.

  probe.py OUT WIDTHxHEIGHT CARD.png[@WxH+X+Y]...

Makes the cards' pictures at that size, then waits for the window named flagshow and reads its
whole picture (XGetImage, through libX11 with ctypes) every few milliseconds and compares it
with each card (as `convert CARD rgb:` gives its pixels, at the window's
size). Appends to OUT, one line each as it happens, "NAME on T" when the window first shows card
NAME (its file name without .png; with @WxH+X+Y, the card at that size and place on black)
and "NAME off T" at the first picture after it that differs; T
in seconds since the epoch, as `date +%s.%N` gives them. "first T" is the first picture that is
not all black, "gone T" the end of the window. Cards are looked for in their order, each once.
"""
import ctypes
import os
import subprocess
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("rest", ctypes.c_char * 256)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]

Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


def expected(card, width, height):
    """The card's pixels as the window's image holds them: blue, green, red, then a pad byte."""
    card, _, place = card.partition("@")
    if place:
        size, x, y = place.split("+")
        command = ["convert", "-size", "%dx%d" % (width, height), "xc:black", "(", card, "-sample", size + "!",
                   ")", "-geometry", "+%s+%s" % (x, y), "-composite", "-depth", "8", "rgb:-"]
    else:
        command = ["convert", card, "-sample", "%dx%d!" % (width, height), "-depth", "8", "rgb:-"]
    rgb = subprocess.run(command, check=True, capture_output=True).stdout
    out = bytearray(4 * width * height)
    out[0::4], out[1::4], out[2::4] = rgb[2::3], rgb[1::3], rgb[0::3]
    return out


def main():
    out = sys.argv[1]
    w, h = (int(n) for n in sys.argv[2].split("x"))
    names = [os.path.basename(c.partition("@")[0])[:-4] for c in sys.argv[3:]]
    cards = [expected(c, w, h) for c in sys.argv[3:]]
    d = x11.XOpenDisplay(None)
    if not d:
        sys.exit("probe.py: cannot open the display")
    failed = [False]

    def on_error(_display, _event):
        failed[0] = True
        return 0
    handler = ERROR_HANDLER(on_error)
    x11.XSetErrorHandler(handler)
    log = open(out, "a", buffering=1)
    log.write("ready %.6f\n" % time.time())
    window = 0
    while not window:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^flagshow$"],
                               capture_output=True, text=True)
        window = int(found.stdout.split()[0]) if found.stdout.split() else 0
        if not window:
            time.sleep(0.01)
    attrs = XWindowAttributes()
    while not (x11.XGetWindowAttributes(d, window, ctypes.byref(attrs)) and attrs.width == w and attrs.height == h):
        if failed[0]:
            sys.exit("probe.py: window 0x%x went" % window)
        time.sleep(0.01)
    seen_first = False
    black = bytes(4 * w * h)
    pads = bytes(w * h)
    current = None  # the index of the card on the window
    nxt = 0         # the next card to look for
    while True:
        # A moment between reads leaves the server and the program most of a core.
        time.sleep(0.002)
        image = x11.XGetImage(d, window, 0, 0, w, h, ALL_PLANES, Z_PIXMAP)
        t = time.time()
        if failed[0] or not image:
            # Gone, or not viewable for a moment (unmapped while it changes).
            failed[0] = False
            if not x11.XGetWindowAttributes(d, window, ctypes.byref(attrs)) or failed[0]:
                log.write("gone %.6f\n" % t)
                return
            continue
        img = image.contents
        data = bytearray(ctypes.string_at(img.data, img.bytes_per_line * img.height))
        x11.XDestroyImage(image)
        if img.bytes_per_line != 4 * w:
            sys.exit("probe.py: rows of %d bytes, not %d" % (img.bytes_per_line, 4 * w))
        data[3::4] = pads  # the pad byte, whatever the server keeps there
        if not seen_first and data != black:
            seen_first = True
            log.write("first %.6f\n" % t)
        if current is not None and data != cards[current]:
            log.write("%s off %.6f\n" % (names[current], t))
            current = None
        if current is None and nxt < len(cards) and data == cards[nxt]:
            current = nxt
            nxt += 1
            log.write("%s on %.6f\n" % (names[current], t))


if __name__ == "__main__":
    main()
