#!/usr/bin/env bash
# Runs the README's two commands as a newcomer on another Debian release would: in a fresh root of
# that release (only its base system, ca-certificates and git), with a clone of this repository's
# HEAD in it. Needs root, and mmdebstrap (installed when missing).
#
#   scripts/fresh_debian.sh [RELEASE] [COMMAND...]
#
# RELEASE is a Debian codename (trixie when not given); COMMAND runs in the clone, as root, with
# no display (default: ./run.sh && ./test.sh). The mirror is the one this machine's apt sources
# name. The bare root is made once and kept as a tar file in ~/.cache/animpad-roots/, with the
# packages apt downloads and the root's compiler cache beside it; every run unpacks the root
# anew, so each starts as a fresh machine would. Every mount is undone and the root removed on
# every exit, failures and interruptions included. Exits with the command's status.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

release=${1:-trixie}
[ $# -gt 0 ] && shift
command=${*:-./run.sh && ./test.sh}

if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/fresh_debian.sh makes and enters a root of its own: run it as root." >&2
  exit 2
fi
animpad_install_packages mmdebstrap

# The first Debian mirror of this machine's apt sources, either format, security updates aside.
debian_mirror() {
  local files=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  local file
  for file in "${files[@]}"; do
    [ -f "$file" ] || continue
    sed -n -e 's/^URIs:[[:space:]]*//p' -e 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?//p' "$file" |
      awk '{print $1}'
  done | grep -v -e security -e '^$' | grep -m1 '/debian/\?$'
}

cache=${XDG_CACHE_HOME:-$HOME/.cache}/animpad-roots
base="$cache/$release-base.tar"
mkdir -p "$cache/$release-apt-archives/partial" "$cache/$release-ccache"
if [ ! -s "$base" ]; then
  mirror=$(debian_mirror) || {
    echo "No Debian mirror found in this machine's apt sources." >&2
    exit 1
  }
  animpad_say "Making a bare $release root from $mirror (kept in $base)"
  mmdebstrap --quiet --variant=minbase --format=tar --include=ca-certificates,git "$release" \
    "$base.part" "$mirror"
  mv "$base.part" "$base"
fi

root=$(mktemp -d "${TMPDIR:-/var/tmp}/animpad-$release-XXXXXX")
mounted=()

# Ends whatever still runs inside the root, undoes the mounts (last first) and removes the root.
# The root is removed only once nothing is mounted under it, never through a mount.
clean_up() {
  local status=$?
  trap - EXIT INT TERM HUP
  set +e
  local proc
  for proc in /proc/[0-9]*; do
    if [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ]; then kill -KILL "${proc#/proc/}" 2>/dev/null; fi
  done
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount --lazy "${mounted[i]}"
  done
  if grep -q " $root/" /proc/self/mounts; then
    echo "Something is still mounted under $root: left in place." >&2
  else
    rm -rf --one-file-system "$root"
  fi
  exit "$status"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

bind() {
  mkdir -p "$root$2"
  mount --bind "$1" "$root$2"
  mounted+=("$root$2")
}

animpad_say "Unpacking a fresh $release root in $root"
tar -C "$root" -xf "$base"
for folder in /proc /sys /dev /dev/pts /dev/shm; do bind "$folder" "$folder"; done
# Downloads and compiled objects outlive the root, as on a machine that ran this before: apt
# checks every package it takes from the cache against the release's signed lists.
bind "$cache/$release-apt-archives" /var/cache/apt/archives
bind "$cache/$release-ccache" /root/.cache/ccache
cp /etc/resolv.conf "$root/etc/resolv.conf"
git clone --quiet --no-hardlinks "$PWD" "$root/root/animpad"

animpad_say "In the $release root: $command"
# Waited for in the background, so that a signal to this script is acted on at once (the clean-up
# ends what runs inside) instead of once the command has finished.
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  ANIMPAD_WERROR="${ANIMPAD_WERROR:-}" \
  /bin/bash -c "cd /root/animpad && $command" &
wait $!
