#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The pictures committed in docs/ are what `flagshow-cards --docs` makes now: the same files, and
# in each the same pixels (the bytes may differ with another zlib). Usage: docs.sh FLAGSHOW_CARDS DOCS
set -eu
CARDS=$1
DOCS=$2
NOW=$(mktemp -d "${TMPDIR:-/tmp}/flagshow-docs.XXXXXX")
trap 'rm -rf "$NOW"' EXIT
"$CARDS" --docs "$NOW" >/dev/null
python3 - "$DOCS" "$NOW" <<'PY'
import os, struct, sys, zlib

def pixels(path):
    """The RGB value of every pixel of an 8-bit, non-interlaced palette or RGB PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, palette = 8, b"", None
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 3) and not interlace, "unsupported PNG"
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, n, 3)]
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    bpp = 3 if colour == 2 else 1
    raw, stride, prev, out = zlib.decompress(idat), w * bpp, bytearray(w * bpp), []
    for y in range(h):
        f, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: row[i] = (row[i] + a) & 255
            elif f == 2: row[i] = (row[i] + b) & 255
            elif f == 3: row[i] = (row[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out.append(bytes(row) if colour == 2 else b"".join(palette[v] for v in row))
        prev = row
    return w, h, b"".join(out)

committed, now = sys.argv[1], sys.argv[2]
names = sorted(n for n in os.listdir(now) if n.endswith(".png"))
have = sorted(n for n in os.listdir(committed) if n.endswith(".png"))
bad = [] if names == have else ["docs/ holds %s, the tool makes %s" % (have, names)]
for n in set(names) & set(have):
    a, b = os.path.join(committed, n), os.path.join(now, n)
    if open(a, "rb").read() != open(b, "rb").read() and pixels(a) != pixels(b):
        bad.append(n + " differs from what the tool makes now (run `make docs`)")
for line in bad:
    print("FAIL:", line)
sys.exit(1 if bad else 0)
PY
echo "docs/ holds what the tool makes now"
