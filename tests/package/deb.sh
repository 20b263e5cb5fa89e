#!/usr/bin/env bash
# deb.sh BUILD: installs BUILD's flagshow .deb into this machine with apt-get, runs both programs
# from their installed paths, checks the package's dependencies, then purges it again along with
# anything apt pulled in for it, whatever happens. Needs root; skipped otherwise.
set -euo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb=$build/flagshow_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package at $deb (make deb)"

if [ "$(id -u)" != 0 ]; then
  echo "SKIP: the package test installs into this machine and needs root (CI runs as root)"
  exit 0
fi
# Someone's own flagshow, from a package or a `make install` into /usr, is left alone.
if dpkg-query -W -f='${Status}' flagshow 2>/dev/null | grep -q 'ok installed'; then
  echo "SKIP: a flagshow package is already installed here; the package test will not replace it"
  exit 0
fi
for f in /usr/bin/flagshow /usr/bin/flagshow-cards; do
  if [ -e "$f" ]; then echo "SKIP: $f exists outside any package; the package test will not replace it"; exit 0; fi
done

apt=(apt-get -y -q -o DPkg::Lock::Timeout=300)
export DEBIAN_FRONTEND=noninteractive
# What apt will add besides flagshow, known before it adds anything, so the clean-up removes
# exactly that even if something else installs packages meanwhile.
sim=$("${apt[@]}" install -s "$deb" 2>&1) || { echo "$sim" >&2; fail "apt-get cannot install $deb"; }
pulled=$(echo "$sim" | awk '/^Inst / && $2 != "flagshow" {print $2}' | tr '\n' ' ')
tmp=$(mktemp -d)
cleanup() {
  local installed=()
  for p in flagshow $pulled; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' && installed+=("$p")
  done
  [ ${#installed[@]} -eq 0 ] || "${apt[@]}" purge "${installed[@]}" >"$tmp/purge.log" 2>&1 ||
    { cat "$tmp/purge.log" >&2; echo "FAIL: could not purge ${installed[*]}" >&2; }
  rm -rf "$tmp"
}
trap cleanup EXIT

"${apt[@]}" install "$deb" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; fail "apt-get install $deb"; }

# No display: a program that wrongly starts the show fails at once instead of opening a window.
run() { env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$@"; }
out=$(run /usr/bin/flagshow --version) || fail "/usr/bin/flagshow --version exited with status $?"
[ "$out" = "flagshow $version" ] || fail "/usr/bin/flagshow --version printed '$out'"

mkdir "$tmp/cards"
run /usr/bin/flagshow-cards "$tmp/cards" 2>"$tmp/cards.err" || fail "/usr/bin/flagshow-cards exited with status $?"
# A font warning means the installed program misses the fonts its dependency provides.
! grep -i font "$tmp/cards.err" >&2 || fail "/usr/bin/flagshow-cards cannot use its fonts"
n=$(find "$tmp/cards" -name '*.png' | wc -l)
[ "$n" -eq 79 ] && [ -s "$tmp/cards/dedication.png" ] && [ -s "$tmp/cards/closing.png" ] ||
  fail "/usr/bin/flagshow-cards wrote $n cards, not the 79 of a whole show"

# Dependencies: the package of every library the programs load from the three runtime libraries,
# the fonts, and no development package.
depends=$(dpkg-query -W -f='${Depends}' flagshow)
names=" $(echo "$depends" | sed 's/([^)]*)//g; s/[,|]/ /g' | tr -s ' ') "
libs=$(ldd /usr/bin/flagshow /usr/bin/flagshow-cards | awk '/=> \// {print $3}' | sort -u)
for soname in libSDL2-2.0.so libpng16.so libhersheyfont.so; do
  path=$(echo "$libs" | grep "/$soname" | head -1) || fail "the programs do not load $soname"
  # dpkg knows a library by the path its package ships, which merged /usr may hide.
  pkg=
  real=$(readlink -f "$path")
  for p in "$path" "$real" "${path#/usr}" "${real#/usr}" "/usr${path#/usr}" "/usr${real#/usr}"; do
    pkg=$(dpkg-query -S "$p" 2>/dev/null | head -1 | cut -d: -f1) || true
    [ -z "$pkg" ] || break
  done
  [ -n "$pkg" ] || fail "no package owns $path"
  [[ $names == *" $pkg "* ]] || fail "Depends lacks $pkg (for $soname): $depends"
done
[[ $names == *" hershey-fonts-data "* ]] || fail "Depends lacks hershey-fonts-data: $depends"
[[ $names != *-dev\ * ]] || fail "Depends names a development package: $depends"
[ "$(dpkg-query -W -f='${Section}' flagshow)" = games ] || fail "the package is not in section games"

trap - EXIT
cleanup
for f in /usr/bin/flagshow /usr/bin/flagshow-cards /usr/share/applications/io.github.flagshow.desktop; do
  [ ! -e "$f" ] || fail "$f is still there after the purge"
done
! dpkg-query -W -f='${Status}' flagshow 2>/dev/null | grep -q 'ok installed' || fail "flagshow is still installed"
echo "package: ok ($deb, Depends: $depends)"
