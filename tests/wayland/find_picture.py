# SPDX-License-Identifier: GPL-2.0-or-later
"""Where a picture lies, pixel for pixel, in a screenshot.

  find_picture.py SHOT PICTURE

Prints "X Y" and exits 0 when PICTURE appears in SHOT exactly at (X, Y); exits 1 otherwise. The
pictures are read as binary PPM through ImageMagick's convert.
"""
import subprocess
import sys


def ppm(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    fields, at = [], 0
    while len(fields) < 4:  # P6, width, height, maximum
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    w, h = int(fields[1]), int(fields[2])
    pixels = data[at + 1:]
    return w, h, [pixels[y * w * 3:(y + 1) * w * 3] for y in range(h)]


def main():
    sw, sh, shot = ppm(sys.argv[1])
    pw, ph, pic = ppm(sys.argv[2])
    # The picture's most varied row, looked for in every row of the shot where it could start.
    key = max(range(ph), key=lambda y: len(set(pic[y][i:i + 3] for i in range(0, pw * 3, 3 * 8))))
    for y in range(key, sh - (ph - key) + 1):
        at = shot[y].find(pic[key])
        while at >= 0:
            if at % 3 == 0:
                x, top = at // 3, y - key
                if all(shot[top + r][at:at + pw * 3] == pic[r] for r in range(ph)):
                    print(x, top)
                    return 0
            at = shot[y].find(pic[key], at + 1)
    return 1


sys.exit(main())
