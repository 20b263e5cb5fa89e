# SPDX-License-Identifier: GPL-2.0-or-later
"""Small X11 client for the window tests, through libX11 and libXtst with ctypes.

  x11_client.py close WINDOW      sends WM_DELETE_WINDOW, as a window manager's close button does
  x11_client.py window W H [X Y [inputonly]]
                                  makes a W x H window at X,Y (0,0), black (or an InputOnly one),
                                  prints its id and keeps it until its standard input closes or
                                  it is killed
  x11_client.py resize WINDOW W H resizes a window
  x11_client.py flood KEYS COUNT [RATE]
                                  presses and releases a key COUNT times, at once or RATE times a
                                  second: KEYS is a keysym name, or several separated by commas
                                  taken in turn, each of them keysym names joined by + (Alt_L+Return)
"""
import ctypes
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XCreateSimpleWindow.restype = ctypes.c_ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XCreateWindow.restype = ctypes.c_ulong
x11.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p, ctypes.c_ulong,
                              ctypes.c_void_p]
x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def close(d, window):
    ev = XEvent()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = window
    ev.xclient.message_type = x11.XInternAtom(d, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.l[0] = x11.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(d, window, 0, 0, ctypes.byref(ev))


def flood(d, keys, count, rate=0):
    xtst = ctypes.CDLL("libXtst.so.6")
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    combos = [[x11.XKeysymToKeycode(d, x11.XStringToKeysym(k.encode())) for k in combo.split("+")]
              for combo in keys.split(",")]
    start = time.monotonic()
    for i in range(count):
        if rate and i % 10 == 0:
            # In batches of ten, each at its due time.
            x11.XFlush(d)
            time.sleep(max(0, start + i / rate - time.monotonic()))
        codes = combos[i % len(combos)]
        for code in codes:
            xtst.XTestFakeKeyEvent(d, code, 1, 0)
        for code in reversed(codes):
            xtst.XTestFakeKeyEvent(d, code, 0, 0)


def main():
    d = x11.XOpenDisplay(None)
    if not d:
        sys.exit("x11_client: cannot open the display")
    if sys.argv[1] == "close":
        close(d, int(sys.argv[2]))
    elif sys.argv[1] == "window":
        at = [int(v) for v in sys.argv[4:6]] if len(sys.argv) > 5 else [0, 0]
        if sys.argv[6:7] == ["inputonly"]:  # depth 0, class InputOnly (2), the parent's visual
            w = x11.XCreateWindow(d, x11.XDefaultRootWindow(d), at[0], at[1], int(sys.argv[2]), int(sys.argv[3]),
                                  0, 0, 2, None, 0, None)
        else:
            w = x11.XCreateSimpleWindow(d, x11.XDefaultRootWindow(d), at[0], at[1], int(sys.argv[2]),
                                        int(sys.argv[3]), 0, 0, 0)
        x11.XMapWindow(d, w)
        x11.XSync(d, 0)
        print(hex(w), flush=True)
        sys.stdin.read()
    elif sys.argv[1] == "resize":
        x11.XResizeWindow(d, int(sys.argv[2], 0), int(sys.argv[3]), int(sys.argv[4]))
    elif sys.argv[1] == "flood":
        flood(d, sys.argv[2], int(sys.argv[3]), float(sys.argv[4]) if len(sys.argv) > 4 else 0)
    x11.XSync(d, 0)
    x11.XCloseDisplay(d)


main()
