#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# deb.sh BUILD: checks BUILD's two packages, flagshow and flagshow-record: lintian finds no error
# and no warning (nor a missing hardening flag) in either; then, as root, both are installed
# into this machine together with apt-get, the three programs run from their installed paths,
# the dependencies are checked (the show's package pulls in no FFmpeg), and both are purged
# again along with anything apt pulled in for them, whatever happens. The install needs root
# and is skipped otherwise.
set -euo pipefail
build=$1
# pass, fail, skip, die (a failure here ends the test)
source "$(dirname "$0")/../lib.bash"

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
show=$build/flagshow_${version}_$arch.deb
record=$build/flagshow-record_${version}_$arch.deb
for deb in "$show" "$record"; do [ -f "$deb" ] || die "no package at $deb (make deb)"; done
apt=(apt-get -y -q -o DPkg::Lock::Timeout=600)
export DEBIAN_FRONTEND=noninteractive
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# What each package holds, before anything is installed.
for deb in "$show" "$record"; do
  name=$(dpkg-deb -f "$deb" Package)
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$tmp/$name.files"
  [ "$(dpkg-deb -f "$deb" Section)" = games ] || die "$name is not in section games"
  grep -q "^/usr/share/doc/$name/copyright$" "$tmp/$name.files" || die "$name has no copyright file"
  grep -q "^/usr/share/doc/$name/changelog.gz$" "$tmp/$name.files" || die "$name has no changelog"
  ! grep -q '^/usr/bin/' "$tmp/$name.files" || die "$name installs into /usr/bin, not /usr/games"
done
for f in /usr/games/flagshow /usr/games/flagshow-cards /usr/share/xscreensaver/config/flagshow.xml \
  /usr/libexec/xscreensaver/flagshow /usr/share/doc/flagshow/README.Debian; do
  grep -qx "$f" "$tmp/flagshow.files" || die "flagshow lacks $f"
done
grep -qx /usr/games/flagshow-record "$tmp/flagshow-record.files" ||
  die "flagshow-record lacks /usr/games/flagshow-record"
! grep -q flagshow-record "$tmp/flagshow.files" || die "the show's package holds the recorder"
show_depends=$(dpkg-deb -f "$show" Depends)
[[ $show_depends != *libav* && $show_depends != *libsw* && $show_depends != *ffmpeg* ]] ||
  die "flagshow depends on FFmpeg: $show_depends"

# lintian: installed for the test when missing (root only), run on both packages at once.
if ! command -v lintian >/dev/null; then
  if [ "$(id -u)" = 0 ]; then
    # With the package lists as they are, else fresh ones.
    { "${apt[@]}" install --no-install-recommends lintian || { apt-get update -q &&
      "${apt[@]}" install --no-install-recommends lintian; }; } >"$tmp/lintian-install.log" 2>&1 ||
      { cat "$tmp/lintian-install.log" >&2; die "cannot install lintian"; }
  else
    skip_part "lintian is not installed (apt-get install lintian)"
  fi
fi
if command -v lintian >/dev/null; then
  # Informational tags may stay, but not the hardening ones.
  status=0
  lintian --fail-on error,warning --display-info --no-tag-display-limit "$show" "$record" \
    >"$tmp/lintian.out" 2>&1 || status=$?
  if [ "$status" != 0 ] || grep -qE '^[EW]: |^I: [^ ]+: hardening-' "$tmp/lintian.out"; then
    cat "$tmp/lintian.out" >&2
    die "lintian finds errors or warnings (status $status)"
  fi
fi

if [ "$(id -u)" != 0 ]; then
  skip "the package test installs into this machine and needs root (CI runs as root)"
fi
# Someone's own flagshow, from a package or a `make install` into /usr, is left alone.
for p in flagshow flagshow-record; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    skip "a $p package is already installed here; the package test will not replace it"
  fi
done
for f in /usr/games/flagshow /usr/games/flagshow-cards /usr/games/flagshow-record /usr/bin/flagshow; do
  if [ -e "$f" ]; then skip "$f exists outside any package; the package test will not replace it"; fi
done

# What apt will add besides the two, known before it adds anything, so the clean-up removes
# exactly that even if something else installs packages meanwhile.
sim=$("${apt[@]}" install -s "$show" "$record" 2>&1) || { echo "$sim" >&2; die "apt-get cannot install the packages"; }
pulled=$(echo "$sim" | awk '/^Inst / && $2 != "flagshow" && $2 != "flagshow-record" {print $2}' | tr '\n' ' ')
cleanup() {
  local installed=()
  for p in flagshow flagshow-record $pulled; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' && installed+=("$p")
  done
  [ ${#installed[@]} -eq 0 ] || "${apt[@]}" purge "${installed[@]}" >"$tmp/purge.log" 2>&1 ||
    { cat "$tmp/purge.log" >&2; fail "could not purge ${installed[*]}"; rm -rf "$tmp"; exit 1; }
  rm -rf "$tmp"
}
trap cleanup EXIT

"${apt[@]}" install "$show" "$record" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; die "apt-get install the two packages"; }

# No display: a program that wrongly starts the show fails at once instead of opening a window.
run() { env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$@"; }
for p in flagshow flagshow-cards flagshow-record; do
  out=$(run "/usr/games/$p" --version) || die "/usr/games/$p --version exited with status $?"
  [ "$(head -1 <<<"$out")" = "$p $version" ] && grep -q 'GNU GPL version 2 or later' <<<"$out" ||
    die "/usr/games/$p --version printed '$out'"
done
out=$(run /usr/games/flagshow-record --help) || die "/usr/games/flagshow-record --help exited with status $?"
[[ $(head -1 <<<"$out") == "Usage: flagshow-record "* ]] || die "/usr/games/flagshow-record --help printed '$out'"

mkdir "$tmp/cards"
run /usr/games/flagshow-cards "$tmp/cards" >/dev/null 2>"$tmp/cards.err" || die "/usr/games/flagshow-cards exited with status $?"
# A font warning means the installed program misses the fonts its dependency provides.
! grep -i font "$tmp/cards.err" >&2 || die "/usr/games/flagshow-cards cannot use its fonts"
n=$(find "$tmp/cards" -name '*.png' | wc -l)
[ "$n" -eq 79 ] && [ -s "$tmp/cards/dedication.png" ] && [ -s "$tmp/cards/closing.png" ] ||
  die "/usr/games/flagshow-cards wrote $n cards, not the 79 of a whole show"
# A second of the show, so the recorder is seen to find its codecs.
run /usr/games/flagshow-record --fps 5 --until 1 "$tmp/clip.mkv" >"$tmp/record.out" 2>&1 ||
  { cat "$tmp/record.out" >&2; die "/usr/games/flagshow-record could not record"; }
[ -s "$tmp/clip.mkv" ] || die "/usr/games/flagshow-record wrote no video"

# The copyright file carries the Hershey fonts' acknowledgements.
for p in flagshow flagshow-record; do
  grep -q 'originally created by Dr. A. V. Hershey' "/usr/share/doc/$p/copyright" ||
    die "/usr/share/doc/$p/copyright lacks the Hershey fonts' acknowledgements"
done

# Dependencies: the package of every library the programs load, the fonts, and no development
# package; the recorder's FFmpeg libraries in its own package only.
# dpkg knows a library by the path its package ships, which merged /usr may hide.
owner() {
  local path=$1 real pkg p
  real=$(readlink -f "$path")
  for p in "$path" "$real" "${path#/usr}" "${real#/usr}" "/usr${path#/usr}" "/usr${real#/usr}"; do
    pkg=$(dpkg-query -S "$p" 2>/dev/null | head -1 | cut -d: -f1) || true
    [ -z "$pkg" ] || { echo "$pkg"; return; }
  done
}
check_depends() {
  local package=$1 sonames=$2 binaries=$3 depends names libs soname path pkg
  depends=$(dpkg-query -W -f='${Depends}' "$package")
  names=" $(echo "$depends" | sed 's/([^)]*)//g; s/[,|]/ /g' | tr -s ' ') "
  # shellcheck disable=SC2086  # a list of paths
  libs=$(ldd $binaries | awk '/=> \// {print $3}' | sort -u)
  for soname in $sonames; do
    path=$(echo "$libs" | grep "/$soname" | head -1) || die "$package's programs do not load $soname"
    pkg=$(owner "$path")
    [ -n "$pkg" ] || die "no package owns $path"
    [[ $names == *" $pkg "* ]] || die "$package's Depends lacks $pkg (for $soname): $depends"
  done
  [[ $names == *" hershey-fonts-data "* ]] || die "$package's Depends lacks hershey-fonts-data: $depends"
  [[ $names != *-dev\ * ]] || die "$package's Depends names a development package: $depends"
  echo "$package: $depends"
}
summary=$(check_depends flagshow "libSDL2-2.0.so libpng16.so" "/usr/games/flagshow /usr/games/flagshow-cards")
summary+="; "$(check_depends flagshow-record "libavformat.so libavcodec.so libswscale.so" /usr/games/flagshow-record)
# The fonts are read by the programs themselves, with no font library.
! ldd /usr/games/flagshow /usr/games/flagshow-cards /usr/games/flagshow-record | grep -q libhersheyfont ||
  die "a program loads libhersheyfont"
! ldd /usr/games/flagshow /usr/games/flagshow-cards | grep -E 'libav|libsw' >&2 || die "the show loads FFmpeg"

files=$(cat "$tmp/flagshow.files" "$tmp/flagshow-record.files")
trap - EXIT
cleanup
while IFS= read -r f; do
  [ -d "$f" ] || [ ! -e "$f" ] || die "$f is still there after the purge"
done <<<"$files"
for p in flagshow flagshow-record; do
  ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || die "$p is still installed"
done
pass "package: lintian clean; $summary"
finish
