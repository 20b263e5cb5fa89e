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
  x11_client.py screen W H        sets the screen to W x H through RandR, as a monitor of that
                                  size would have it (a mode of that size on the first output,
                                  the screen the mode's size); Xvfb keeps to its starting size or less
  x11_client.py cursor            prints "shown" or "hidden": whether the cursor at the pointer
                                  has any pixel that is not transparent (XFixes)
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


class ModeInfo(ctypes.Structure):
    _fields_ = [("id", ctypes.c_ulong), ("width", ctypes.c_uint), ("height", ctypes.c_uint),
                ("dot_clock", ctypes.c_ulong), ("h_sync_start", ctypes.c_uint), ("h_sync_end", ctypes.c_uint),
                ("h_total", ctypes.c_uint), ("h_skew", ctypes.c_uint), ("v_sync_start", ctypes.c_uint),
                ("v_sync_end", ctypes.c_uint), ("v_total", ctypes.c_uint), ("name", ctypes.c_char_p),
                ("name_length", ctypes.c_uint), ("mode_flags", ctypes.c_ulong)]


class ScreenResources(ctypes.Structure):
    _fields_ = [("timestamp", ctypes.c_ulong), ("config_timestamp", ctypes.c_ulong), ("ncrtc", ctypes.c_int),
                ("crtcs", ctypes.POINTER(ctypes.c_ulong)), ("noutput", ctypes.c_int),
                ("outputs", ctypes.POINTER(ctypes.c_ulong)), ("nmode", ctypes.c_int),
                ("modes", ctypes.POINTER(ModeInfo))]


def screen(d, w, h):
    """The screen at w x h, its first output showing a new mode of that size. One connection does
    it all: a mode a client made goes when the client does, unless an output uses it."""
    xrr = ctypes.CDLL("libXrandr.so.2")
    xrr.XRRGetScreenResources.restype = ctypes.POINTER(ScreenResources)
    xrr.XRRGetScreenResources.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xrr.XRRCreateMode.restype = ctypes.c_ulong
    xrr.XRRCreateMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ModeInfo)]
    xrr.XRRAddOutputMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    xrr.XRRSetCrtcConfig.argtypes = [ctypes.c_void_p, ctypes.POINTER(ScreenResources), ctypes.c_ulong,
                                     ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_ulong, ctypes.c_ushort,
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    xrr.XRRSetScreenSize.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_int]
    x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    root = x11.XDefaultRootWindow(d)
    res = xrr.XRRGetScreenResources(d, root)
    if not res or res.contents.noutput < 1 or res.contents.ncrtc < 1:
        sys.exit("x11_client: the screen has no RandR output")
    name = f"flagshow-test-{w}x{h}".encode()
    output = res.contents.outputs[0]
    # The mode made the last time, kept by the server, or a new one with 60 Hz timings (of no
    # consequence to a virtual screen).
    known = [res.contents.modes[i] for i in range(res.contents.nmode)]
    mode = next((m.id for m in known if m.name == name), 0)
    if not mode:
        info = ModeInfo(0, w, h, (w + 160) * (h + 45) * 60, w + 16, w + 112, w + 160, 0, h + 10, h + 12, h + 45,
                        name, len(name), 0)
        mode = xrr.XRRCreateMode(d, root, ctypes.byref(info))
        xrr.XRRAddOutputMode(d, output, mode)
    outputs = (ctypes.c_ulong * 1)(output)
    mm = (w * 254 // 960, h * 254 // 960)  # 96 dots an inch

    def crtc():
        if xrr.XRRSetCrtcConfig(d, res, res.contents.crtcs[0], 0, 0, 0, mode, 1, outputs, 1) != 0:
            sys.exit(f"x11_client: the output does not take {w} x {h}")

    # The screen always holds the output's mode: larger first when growing, smaller after.
    growing = w > x11.XDisplayWidth(d, 0) or h > x11.XDisplayHeight(d, 0)
    if not growing:
        crtc()
    xrr.XRRSetScreenSize(d, root, w, h, *mm)
    if growing:
        crtc()


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor(d):
    """Whether the cursor shown at the pointer has a pixel that is not wholly transparent."""
    xfixes = ctypes.CDLL("libXfixes.so.3")
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    image = xfixes.XFixesGetCursorImage(d)
    if not image:
        sys.exit("x11_client: no cursor image (XFixes)")
    c = image.contents
    shown = any(c.pixels[i] >> 24 for i in range(c.width * c.height))
    x11.XFree(image)
    print("shown" if shown else "hidden")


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
    elif sys.argv[1] == "screen":
        screen(d, int(sys.argv[2]), int(sys.argv[3]))
    elif sys.argv[1] == "cursor":
        cursor(d)
    elif sys.argv[1] == "flood":
        flood(d, sys.argv[2], int(sys.argv[3]), float(sys.argv[4]) if len(sys.argv) > 4 else 0)
    x11.XSync(d, 0)
    x11.XCloseDisplay(d)


main()
