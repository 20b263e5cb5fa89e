#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# make test-fresh: the whole `make test` on a minimal Debian 12, as a new machine has it.
#
#   fresh.bash FOLDER [TARGET]
#
# Makes FOLDER/root anew with `debootstrap --variant=minbase bookworm` from the mirror this
# machine's apt uses, adds only make and git (and this machine's own certificate authorities,
# from /usr/local/share/ca-certificates, for a network that needs them), clones the source
# folder's committed HEAD into it and runs `make TARGET` (test) there as root: make itself
# installs everything else, Debian's node and npm among it. The run has a mount namespace of its
# own, so that its mounts end with it however it ends: /proc, a read-only /sys, and a /dev of its
# own (a tmpfs with the few devices a system needs, its own pseudo-terminals and /dev/shm), never
# the machine's, which nothing in the tree can then remove. Its logs stay in
# FOLDER/root/root/flagshow/test-logs/ until the next run. Needs root.
set -u
folder=${1:?usage: fresh.bash FOLDER [TARGET]}
target=${2:-test}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
root=$(realpath -m "$folder")/root

[ "$(id -u)" = 0 ] || { echo "make test-fresh: needs root (debootstrap, chroot and mount)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "make test-fresh: debootstrap is not installed" >&2; exit 1; }
if [ -z "${FLAGSHOW_FRESH_NAMESPACE:-}" ]; then
  FLAGSHOW_FRESH_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi

# The Debian mirror apt uses here: the first bookworm source of deb822 or one-line form.
mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
  awk '/^URIs:/ { u = $2 } /^Suites:/ && / bookworm( |$)/ && u ~ /debian\/?$/ { print u; exit }')
[ -n "$mirror" ] || mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
  awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }')
mirror=${mirror:-http://deb.debian.org/debian}

# A folder left by an older run may still hold mounts of the machine's: none is ever removed
# through one (--one-file-system), and any there are unmounted first.
unmount() {
  local m
  for m in dev/shm dev/pts dev sys proc; do
    mountpoint -q "$root/$m" 2>/dev/null && { umount -R "$root/$m" 2>/dev/null || umount -l "$root/$m"; }
  done
}
unmount
rm -rf --one-file-system "$root"
mkdir -p "$root"
trap unmount EXIT
t0=$(date +%s)
echo "Making a minimal Debian 12 in $root from $mirror (log in $folder/debootstrap.log)"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$folder/debootstrap.log" 2>&1 ||
  { tail -n 20 "$folder/debootstrap.log"; exit 1; }
# The same sources as this machine's apt where they are Debian's (its updates and security
# fixes too), the network's name servers and certificate authorities.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/" && rm -f "$root/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$root/etc/" 2>/dev/null
mkdir -p "$root/usr/local/share/ca-certificates" && cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/" 2>/dev/null
mount -t proc proc "$root/proc" && mount --bind /sys "$root/sys" && mount -o remount,bind,ro "$root/sys" &&
  mount -t tmpfs -o mode=755,nosuid dev "$root/dev" || exit 1
for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
  IFS=: read -r name major minor <<<"$node"
  mknod -m 666 "$root/dev/$name" c "$major" "$minor" || exit 1
done
ln -s /proc/self/fd "$root/dev/fd" && ln -s /proc/self/fd/0 "$root/dev/stdin" &&
  ln -s /proc/self/fd/1 "$root/dev/stdout" && ln -s /proc/self/fd/2 "$root/dev/stderr" &&
  mkdir "$root/dev/pts" "$root/dev/shm" && ln -s pts/ptmx "$root/dev/ptmx" &&
  mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts" &&
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm" || exit 1

in_root() { chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
echo "Adding make and git"
in_root bash -c 'apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  make git' >"$folder/packages.log" 2>&1 || { tail -n 20 "$folder/packages.log"; exit 1; }
git clone -q --no-local "$source_dir" "$root/root/flagshow" || exit 1
echo "Made in $(($(date +%s) - t0)) s; make $target in a fresh clone of $(git -C "$source_dir" log -1 --format='%h %s' | cut -c1-60)"
in_root bash -c "cd /root/flagshow && make $target"
status=$?
echo "make test-fresh: make $target ended with status $status (the clone, with its logs, is $root/root/flagshow)"
exit "$status"
