# SPDX-License-Identifier: GPL-2.0-or-later
"""Where two pictures of one size differ.

  differing.py A B

Prints the number of pixels that differ and the width and height of the box around them
("0 0 0" where none do), the pictures read through ImageMagick's convert.
"""
import subprocess
import sys


def rgb(path):
    out = subprocess.run(["convert", path, "-depth", "8", "-format", "%w", "-write", "info:-", "rgb:-"],
                         capture_output=True, check=True).stdout
    digits = 0
    while out[digits:digits + 1].isdigit():
        digits += 1
    return int(out[:digits]), out[digits:]


w, a = rgb(sys.argv[1])
_, b = rgb(sys.argv[2])
xs, ys = [], []
for i in range(0, min(len(a), len(b)), 3):
    if a[i:i + 3] != b[i:i + 3]:
        xs.append(i // 3 % w)
        ys.append(i // 3 // w)
print(len(xs), max(xs) - min(xs) + 1 if xs else 0, max(ys) - min(ys) + 1 if ys else 0)
