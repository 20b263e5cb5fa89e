#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes the fuzzer's seed corpus: small call sequences in the input format of graphics_fuzz.cpp.

Run from anywhere: python3 fuzz/make_corpus.py  (rewrites fuzz/corpus/*.bin)
"""
import os
import struct

CALLS = {name: n for n, name in enumerate([
    "setcolor", "setfillstyle", "setlinestyle", "setrgbpalette", "bar", "rectangle", "line",
    "circle", "pieslice", "fillpoly", "drawpoly", "floodfill", "putpixel", "clear", "getimage",
    "putimage", "poke", "settextstyle", "settextjustify", "outtextxy", "textsize"])}

MX, MY = 639, 479
BIG, SMALL = 32767, -32768


def args(*values):
    return b"".join(struct.pack("<H", v & 0xFFFF) for v in values)


def call(name, *values):
    return bytes([CALLS[name]]) + args(*values)


def poly(name, points, n=None):
    flat = [v for p in points for v in p]
    count = len(points) if n is None else n
    return bytes([CALLS[name], len(points)]) + args(*flat) + struct.pack("<b", count)


def text(name, s, x=None, y=None):
    head = bytes([CALLS[name]]) + (args(x, y) if name == "outtextxy" else b"")
    data = s.encode("latin-1")
    return head + bytes([len(data)]) + data


def getimage(slot, l, t, r, b):
    return bytes([CALLS["getimage"], slot]) + args(l, t, r, b)


def putimage(slot, x, y, op):
    return bytes([CALLS["putimage"], slot]) + args(x, y, op)


def poke(slot, at, value):
    return bytes([CALLS["poke"], slot]) + args(at) + bytes([value])


STAR = [(309, 170), (330, 171), (314, 181), (320, 164), (327, 182)]
TOGO = [(165, 72), (180, 115), (230, 115), (190, 142), (205, 197), (165, 162), (125, 197),
        (140, 142), (100, 115), (150, 115)]

SEEDS = {
    # Plain calls with the values the show uses.
    "bar-full": call("setfillstyle", 1, 4) + call("bar", 0, 0, MX, MY),
    "bar-reversed": call("setfillstyle", 1, 2) + call("bar", MX, MY, 0, MY // 3),
    "lines-off-surface": call("setcolor", 14) + call("line", -100, -50, 800, 600)
    + call("line", MX, 0, 0, MY) + call("rectangle", -5, -5, MX + 5, MY + 5),
    "thick-lines": call("setlinestyle", 0, 0, 3) + call("line", 10, 10, 600, 400)
    + call("line", 0, 0, 0, MY) + call("setlinestyle", 0, 0, 1),
    "circle": call("setcolor", 1) + call("circle", 319, 239, 100) + call("circle", 0, 0, 50),
    "circle-huge": call("circle", 319, 239, BIG) + call("circle", SMALL, SMALL, BIG),
    "circle-negative": call("circle", 319, 239, -40) + call("circle", 319, 239, 0),
    "pieslice": call("setfillstyle", 1, 2) + call("pieslice", 319, 239, 0, 90, 120)
    + call("pieslice", 319, 239, 270, 45, 80),
    "pieslice-angles": call("pieslice", 100, 100, SMALL, BIG, 60)
    + call("pieslice", 300, 300, 720, -720, 90) + call("pieslice", 300, 300, 10, 10, 90),
    "pieslice-huge": call("pieslice", 319, 239, 0, 359, BIG) + call("pieslice", BIG, SMALL, 0, 180, BIG),
    "fillpoly-star": call("setfillstyle", 1, 15) + call("setcolor", 15) + poly("fillpoly", STAR),
    "fillpoly-togo": call("setfillstyle", 1, 15) + poly("fillpoly", TOGO),
    "fillpoly-degenerate": poly("fillpoly", [(5, 5)]) + poly("fillpoly", [(5, 5), (600, 400)])
    + poly("fillpoly", [], 0) + poly("fillpoly", STAR, -3),
    "fillpoly-extreme": poly("fillpoly", [(SMALL, SMALL), (BIG, SMALL), (BIG, BIG), (SMALL, BIG)])
    + poly("fillpoly", [(SMALL, 0), (BIG, 1), (0, BIG)]),
    "drawpoly": poly("drawpoly", [(100, 100), (200, 100), (150, 50), (100, 100)])
    + poly("drawpoly", [(SMALL, BIG), (BIG, SMALL)]),
    "floodfill": call("setcolor", 4) + call("rectangle", 100, 100, 300, 200)
    + call("setfillstyle", 1, 14) + call("floodfill", 150, 150, 4),
    "floodfill-whole": call("setfillstyle", 1, 3) + call("floodfill", 0, 0, 15)
    + call("floodfill", MX, MY, 3),
    "floodfill-off": call("floodfill", -1, 0, 4) + call("floodfill", 640, 480, 4)
    + call("floodfill", BIG, SMALL, 4),
    "floodfill-maze": b"".join(call("line", i * 16, 0, i * 16 + 300, MY) for i in range(20))
    + call("setfillstyle", 1, 9) + call("floodfill", 5, 5, 15),
    "putpixel": call("putpixel", 0, 0, 15) + call("putpixel", MX, MY, 31)
    + call("putpixel", -1, 5, 3) + call("putpixel", 640, 5, 3) + call("putpixel", 5, 5, -1),
    "clear": call("bar", 0, 0, MX, MY) + bytes([CALLS["clear"], 0]) + bytes([CALLS["clear"], 1]),
    # The star captured and stamped as the flag of 50 states does it, and blocks at the edges.
    "image-star": call("setcolor", 15) + call("setfillstyle", 1, 15) + poly("fillpoly", STAR)
    + getimage(0, 308, 163, 331, 183) + call("setfillstyle", 1, 1) + call("bar", 0, 0, 284, 224)
    + b"".join(putimage(0, 10 + 45 * i, 10 + 50 * j, 2) for i in range(3) for j in range(2)),
    "image-ops": getimage(0, 0, 0, 40, 30) + getimage(1, 600, 450, MX, MY)
    + b"".join(putimage(i & 1, 20 * i, 15 * i, i) for i in range(6))
    + putimage(0, 0, 0, -1) + putimage(1, 0, 0, BIG),
    "image-edges": getimage(0, -10, -10, 20, 20) + putimage(0, 630, 470, 0)
    + putimage(0, -20, -20, 0) + putimage(0, SMALL, BIG, 1),
    "image-whole": getimage(0, 0, 0, MX, MY) + putimage(0, 0, 0, 1) + putimage(0, 1, 1, 4),
    "image-too-big": getimage(0, -1, 0, MX, MY) + getimage(1, SMALL, SMALL, BIG, BIG)
    + putimage(0, 0, 0, 0) + putimage(1, 0, 0, 2),
    "image-reversed": getimage(0, 40, 30, 0, 0) + putimage(0, 100, 100, 0),
    "image-poked": call("bar", 0, 0, 50, 50) + getimage(0, 0, 0, 20, 20) + poke(0, 0, 255)
    + poke(0, 7, 16) + poke(0, 440, 0x80) + putimage(0, 100, 100, 0) + putimage(0, 200, 100, 1)
    + putimage(0, 300, 100, 2) + putimage(0, 400, 100, 3) + putimage(0, 500, 100, 4),
    "palette": call("setrgbpalette", 5, 62, 22, 0) + call("setrgbpalette", 1, 64, 64, 64)
    + call("setrgbpalette", 64, 1, 2, 3) + call("setrgbpalette", -1, 1, 2, 3)
    + call("setrgbpalette", 20, SMALL, BIG, -1),
    "colours-out-of-range": call("setcolor", 16) + call("line", 0, 0, 100, 0)
    + call("setcolor", SMALL) + call("line", 0, 1, 100, 1) + call("setfillstyle", 7, -1)
    + call("bar", 0, 2, 100, 10) + call("setcolor", BIG) + call("circle", 50, 50, 20),
    "linestyle-odd": call("setlinestyle", 5, 0xFFFF, 0) + call("line", 0, 0, 100, 100)
    + call("setlinestyle", -1, 0, 2) + call("circle", 100, 100, 30)
    + call("setlinestyle", 0, 0, BIG) + poly("drawpoly", STAR),
    # Text in each font and size, justified every way, and with bad values.
    "text-dedication": call("settextstyle", 3, 0, 5) + call("settextjustify", 1, 1)
    + call("setcolor", 14) + text("outtextxy", "This program is dedicated", 319, 189),
    "text-title": call("settextstyle", 8, 0, 5) + call("settextjustify", 1, 1)
    + text("outtextxy", "WELCOME TO QUILVANTE", 319, 239) + text("textsize", "WELCOME TO QUILVANTE"),
    "text-caption": call("settextstyle", 10, 0, 7) + call("settextjustify", 1, 1)
    + text("textsize", "CZICH REPUBLIC") + call("settextstyle", 10, 0, 5)
    + text("outtextxy", "CZICH REPUBLIC", 319, 239),
    "text-builtin": call("settextstyle", 0, 0, 1) + text("outtextxy", "Press any key", 339, 449)
    + call("settextstyle", 0, 0, 10) + text("outtextxy", "Big", 0, 0),
    "text-justify": b"".join(call("settextjustify", h, v) + text("outtextxy", "Aj", 319, 239)
                             for h in range(3) for v in range(3)),
    "text-bad-style": call("settextstyle", 99, 7, 0) + text("outtextxy", "odd", 10, 10)
    + call("settextstyle", -3, -1, BIG) + text("textsize", "odd")
    + call("settextjustify", 5, -7) + text("outtextxy", "odd", 300, 300),
    "text-bytes": call("settextstyle", 3, 0, 7)
    + text("outtextxy", "".join(chr(c) for c in range(128, 160)), 0, 240)
    + text("outtextxy", "\x01\x1f\x7f\xff ~", 100, 100) + text("textsize", "\xff\x80"),
    "text-edges": call("settextstyle", 10, 0, 10) + call("settextjustify", 2, 0)
    + text("outtextxy", "EDGE", 0, 0) + text("outtextxy", "EDGE", BIG, SMALL)
    + text("outtextxy", "EDGE", SMALL, BIG) + text("outtextxy", "", 5, 5),
    "text-vertical": call("settextstyle", 3, 1, 5) + text("outtextxy", "UP", 319, 239)
    + call("settextstyle", 0, 1, 3) + text("outtextxy", "UP", 10, 470),
    # A caption card over a flag, roughly as the show draws one.
    "caption-card": call("setfillstyle", 1, 2) + call("bar", 0, 0, MX, MY)
    + b"".join(call("putpixel", 2 * i + 1, 2 * j, 7) for i in range(4) for j in range(4))
    + call("settextstyle", 10, 0, 7) + text("textsize", "SEYCHELLES") + call("settextjustify", 1, 1)
    + call("setcolor", 14) + text("outtextxy", "SEYCHELLES", 319, 239)
    + call("setcolor", 4) + text("outtextxy", "SEYCHELLES", 320, 240),
    "empty": b"",
    "truncated": call("bar", 10, 10)[:4],
}


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(out, exist_ok=True)
    for f in os.listdir(out):
        if f.endswith(".bin"):
            os.remove(os.path.join(out, f))
    for name, data in SEEDS.items():
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)
    print(f"{len(SEEDS)} seeds in {out}")


if __name__ == "__main__":
    main()
