#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# install_tree.sh ROOT: `make install` into a scratch DESTDIR, then checks the tree: every file in
# its place and nothing else, the desktop entry and metainfo valid, the man pages render without
# warnings and document the options and keys, the icons RGBA PNGs of their sizes showing the flag.
# Then `make uninstall` removes exactly that, leaving what was there before; an install into a
# prefix off PATH says so; a prefix that cannot be written is refused before anything is built.
set -euo pipefail
root=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# pass, fail, skip, die (a failure here ends the test)
source "$(dirname "$0")/../lib.bash"
# make in ROOT, keeping the record of what it installs here, apart from any real install's.
# A make of its own, not a part of the one that runs this test: no jobserver, no inherited flags.
unset MAKEFLAGS MFLAGS MAKELEVEL
mk() { make -C "$root" --no-print-directory INSTALL_RECORD="$tmp/installed.txt" "$@"; }

prefix=/opt/flagshow-test   # not the default, so PREFIX is seen to count
dest=$tmp/root$prefix
id=io.github.flagshow
sizes=(32 48 128 256)
# A file of someone else's where the install writes: uninstall must leave it and its folders.
mkdir -p "$dest/share/applications" && echo "[Desktop Entry]" >"$dest/share/applications/other.desktop"

mk install PREFIX="$prefix" DESTDIR="$tmp/root" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; die "make install"; }
! grep -q 'not on your PATH\|MANPATH' "$tmp/install.log" || die "a staged install (DESTDIR) gave advice on PATH"

expected=(bin/flagshow bin/flagshow-cards share/applications/$id.desktop share/metainfo/$id.metainfo.xml
          share/man/man6/flagshow.6.gz share/man/man6/flagshow-cards.6.gz share/xscreensaver/config/flagshow.xml)
# The recorder is built, and installed, where FFmpeg's libraries are (make deb installs them).
record=false
[ -x "$root/build-deb/flagshow-record" ] && record=true
$record && expected+=(bin/flagshow-record share/man/man6/flagshow-record.6.gz)
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x$s/apps/$id.png"); done
diff <(printf '%s\n' "${expected[@]}" share/applications/other.desktop | sort) \
  <(cd "$dest" && find . -type f -printf '%P\n' | sort) ||
  die "installed files differ from the expected list (< expected, > installed)"
[ -z "$(find "$tmp/root" -type f -not -path "$dest/*")" ] || die "files installed outside DESTDIR/PREFIX"
for b in flagshow flagshow-cards; do [ -x "$dest/bin/$b" ] || die "bin/$b is not executable"; done
# The screensaver daemon's hack: a link to the program, and the settings it reads for it.
[ "$(readlink "$dest/libexec/xscreensaver/flagshow")" = ../../bin/flagshow ] ||
  die "libexec/xscreensaver/flagshow is not a link to ../../bin/flagshow"
xmllint --noout "$dest/share/xscreensaver/config/flagshow.xml" 2>/dev/null ||
  python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' \
    "$dest/share/xscreensaver/config/flagshow.xml" || die "flagshow.xml is not well-formed XML"
grep -q '<command arg="--root"/>' "$dest/share/xscreensaver/config/flagshow.xml" ||
  die "flagshow.xml does not run the show on the root window"

desktop-file-validate "$dest/share/applications/$id.desktop" || die "desktop-file-validate"
# The packages ship the entry as it is, running the program from PATH (/usr/games).
desktop-file-validate "$root/data/$id.desktop" || die "desktop-file-validate data/$id.desktop"
grep -qx "Icon=$id" "$dest/share/applications/$id.desktop" || die "the desktop entry names another icon"
# The menu runs the program by its installed path, whatever the desktop session's PATH.
grep -qx "Exec=$prefix/bin/flagshow" "$dest/share/applications/$id.desktop" ||
  die "the desktop entry runs another program: $(grep '^Exec=' "$dest/share/applications/$id.desktop")"
appstreamcli validate --pedantic --no-net "$dest/share/metainfo/$id.metainfo.xml" ||
  die "appstreamcli validate --pedantic"
grep -q '<project_license>GPL-2.0-or-later</project_license>' "$dest/share/metainfo/$id.metainfo.xml" ||
  die "the metainfo names no licence"
# validate-tree also matches the metainfo's launchable against the installed desktop entry; it
# looks below ROOT/usr, so give it the tree under that name.
mkdir -p "$tmp/tree" && ln -s "$dest" "$tmp/tree/usr"
appstreamcli validate-tree --pedantic --no-net "$tmp/tree" || die "appstreamcli validate-tree"

# The man pages: no groff or man warnings, and each documents what the program offers.
render() {
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$1" 2>"$tmp/man.err" >"$tmp/man.out" ||
    die "man -l $1"
  tr -s ' ' <"$tmp/man.out" >"$tmp/man.txt"  # justified lines, single-spaced for the searches
  [ ! -s "$tmp/man.err" ] || { cat "$tmp/man.err" >&2; die "man -l $1 warns"; }
}
render "$dest/share/man/man6/flagshow.6.gz"
for want in 'FLAGSHOW(6)' '--help' '-h, --help' '--version' 'flagshow 1.0.0' '--fullscreen' '--window' \
            '--scale N' '--integer-scale' "Try 'flagshow --help' for more information." \
            'F11' 'Alt+Enter' 'Ctrl+C' 'SIGTERM' 'SIGHUP' 'even while the display hangs' \
            '/usr/share/hershey-fonts' 'EXIT STATUS' '255' 'flagshow-cards(6)' 'GPLv2+'; do
  grep -qF -- "$want" "$tmp/man.txt" || die "flagshow(6) does not mention: $want"
done
for status in 0 1 2 255; do
  grep -qE "^ $status [A-Z]" "$tmp/man.txt" || die "flagshow(6) has no entry for exit status $status"
done
render "$dest/share/man/man6/flagshow-cards.6.gz"
for want in 'FLAGSHOW-CARDS(6)' 'OUTDIR' '--help' '--version' 'flagshow-cards 1.0.0' 'dedication.png' \
            'closing.png' 'EXIT STATUS'; do
  grep -qF -- "$want" "$tmp/man.txt" || die "flagshow-cards(6) does not mention: $want"
done
if $record; then
  render "$dest/share/man/man6/flagshow-record.6.gz"
  for want in 'FLAGSHOW-RECORD(6)' 'OUTFILE' '--fps N' '--scale N' '--keys LIST' '--until T' '--help' \
              '--version' '.mp4' '.webm' '.mkv' 'EXIT STATUS'; do
    grep -qF -- "$want" "$tmp/man.txt" || die "flagshow-record(6) does not mention: $want"
  done
fi

# The icons: RGBA PNGs of their size showing the flag (transparent above it, the saffron, white
# and green bands down the left edge), read back with nothing but the standard library.
for s in "${sizes[@]}"; do
  png=$dest/share/icons/hicolor/${s}x$s/apps/$id.png
  file -b "$png" | grep -q "^PNG image data, $s x $s, 8-bit/color RGBA," || die "$png: $(file -b "$png")"
  /usr/bin/python3 - "$png" "$s" <<'PY' || die "$png does not show the flag"
import struct, sys, zlib
path, size = sys.argv[1], int(sys.argv[2])
data = open(path, "rb").read()
pos, idat = 8, b""
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"IDAT":
        idat += data[pos + 8:pos + 8 + n]
    pos += 12 + n
raw, stride, rows, prev = zlib.decompress(idat), size * 4, [], bytearray(size * 4)
for r in range(size):
    f, line = raw[r * (stride + 1)], bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 4] if i >= 4 else 0
        b = prev[i]
        c = prev[i - 4] if i >= 4 else 0
        p = a + b - c
        pred = [0, a, b, (a + b) // 2,
                a if abs(p - a) <= min(abs(p - b), abs(p - c)) else b if abs(p - b) <= abs(p - c) else c][f]
        line[i] = (line[i] + pred) & 255
    rows.append(line)
    prev = line
px = lambda x, y: tuple(rows[y][x * 4:x * 4 + 4])
h = size * 3 // 4
top = (size - h) // 2
saffron, white, green = px(0, top + h // 6), px(0, top + h // 2), px(0, top + 5 * h // 6)
ok = (px(0, 0)[3] == 0 and px(size - 1, size - 1)[3] == 0
      and saffron[3] == 255 and saffron[0] > 240 and 60 < saffron[1] < 110 and saffron[2] == 0
      and white == (255, 255, 255, 255)
      and green[0] == 0 and green[1] > 150 and green[2] == 0 and green[3] == 255)
if not ok:
    print("corner", px(0, 0), "bands", saffron, white, green, file=sys.stderr)
sys.exit(0 if ok else 1)
PY
done
# Uninstall: every file and folder the install made goes, someone else's file stays.
mk uninstall >"$tmp/uninstall.log" 2>&1 ||
  { cat "$tmp/uninstall.log" >&2; die "make uninstall"; }
left=$(cd "$tmp/root" && find . -mindepth 1 -printf '%P\n' | sort | paste -sd' ')
apps=opt/flagshow-test/share/applications
[ "$left" = "opt opt/flagshow-test opt/flagshow-test/share $apps $apps/other.desktop" ] ||
  die "make uninstall left or removed the wrong things: $left"
mk uninstall >"$tmp/uninstall.log" 2>&1 &&
  die "a second make uninstall found something to remove"

# Into a prefix whose bin is not on PATH, with a MANPATH of its own that leaves the prefix out:
# one line for each, saying what to add.
home=$tmp/home
MANPATH=/usr/share/man mk install PREFIX="$home/.local" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; die "make install PREFIX=$home/.local"; }
advice() {  # advice PATTERN WHAT: the install log holds exactly one line of advice matching it
  [ "$(grep -c "^Note: $1" "$tmp/install.log")" = 1 ] || { cat "$tmp/install.log" >&2; die "$2"; }
}
advice "$home/.local/bin is not on your PATH.*export PATH=\"$home/.local/bin:\$PATH\"" \
  "no PATH advice after installing off PATH"
if command -v man >/dev/null; then
  advice "man does not find the manual pages in $home/.local/share/man.*export MANPATH=" \
    "no MANPATH advice when man would not find the pages"
  # Without a MANPATH of one's own, man finds the pages beside a bin on PATH, so no advice.
  (unset MANPATH; PATH="$home/.local/bin:$PATH" mk install PREFIX="$home/.local") >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; die "make install PREFIX=$home/.local, on PATH"; }
  ! grep -q '^Note:' "$tmp/install.log" ||
    { cat "$tmp/install.log" >&2; die "advice although PATH and man find the install"; }
fi
mk uninstall >"$tmp/uninstall.log" 2>&1 ||
  { cat "$tmp/uninstall.log" >&2; die "make uninstall of $home/.local"; }
[ ! -e "$home" ] || die "make uninstall left $(find "$home" | head -3)"

# A prefix that cannot be written is refused in one line before anything is built. Root may
# write anywhere, so the attempt runs as nobody when this test runs as root.
ro=$tmp/readonly
mkdir -p "$ro" && chmod 755 "$tmp" && chmod 555 "$ro"
as_user=()
if [ "$(id -u)" = 0 ]; then as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --); fi
# nobody may not reach this tree (a clone in a private folder): the refusal needs only the
# makefiles, so it then runs on a copy of them.
tree=$root
if ! "${as_user[@]}" test -r "$root/Makefile"; then
  tree=$tmp/tree
  mkdir -p "$tree" && cp -r "$root/Makefile" "$root/mk" "$tree/" && chmod -R a+rX "$tree"
fi
status=0
"${as_user[@]}" env HOME=/nonexistent make -C "$tree" --no-print-directory INSTALL_RECORD="$tmp/installed.txt" \
  install PREFIX="$ro/prefix" DEB_BUILD="$tmp/never-built" >"$tmp/refused.out" 2>"$tmp/refused.err" || status=$?
[ "$status" != 0 ] || die "make install into a read-only prefix succeeded"
[ ! -e "$tmp/never-built" ] || die "make install built before refusing the prefix"
[ ! -s "$tmp/refused.out" ] || die "the refusal wrote to stdout: $(cat "$tmp/refused.out")"
want="make install: cannot write to $ro; install as root (su -c 'make install', or sudo make install)"
want+=" or into a prefix of your own (make install PREFIX=\$HOME/.local)"
[ "$(head -1 "$tmp/refused.err")" = "$want" ] || die "the refusal said: $(cat "$tmp/refused.err")"
# Below it, only make's own note that the target failed.
[ "$(grep -vcE '^make(\[[0-9]+\])?: \*\*\*' "$tmp/refused.err")" = 1 ] ||
  die "the refusal is more than one line: $(cat "$tmp/refused.err")"
pass "install tree"
finish
