#!/usr/bin/env bash
# install_test.sh BUILD_DIR ICON_NAME
#
# Installs the build into a scratch prefix and checks what a desktop needs of it: the program and
# nothing else under bin/, a desktop entry that desktop-file-validate accepts and that names the
# installed program and its icon, the icon in the hicolor theme's sizes, the licence, and the
# installed program's window carrying that icon when it is found through the prefix's data
# folder. Last, the uninstall the README gives (removing what install_manifest.txt lists) leaves
# no file behind.
set -euo pipefail
build=${1:?usage: install_test.sh BUILD_DIR ICON_NAME}
icon_name=${2:?usage: install_test.sh BUILD_DIR ICON_NAME}
here=$(cd "$(dirname "$0")" && pwd)

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

installed_programs=$(cd "$prefix/bin" && ls)
[ "$installed_programs" = animpad ] || fail "bin/ should hold animpad alone; it holds: $installed_programs"

entry="$prefix/share/applications/$icon_name.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
key() { sed -n "s/^$1=//p" "$entry"; }
for required in Name Comment Exec Icon Categories; do
  [ -n "$(key "$required")" ] || fail "the desktop entry has no $required"
done
[ "$(key Terminal)" = false ] || fail "the desktop entry should say Terminal=false"
[ "$(key Icon)" = "$icon_name" ] || fail "the desktop entry's Icon is '$(key Icon)', not $icon_name"
[ "$(key Exec)" = "\"$prefix/bin/animpad\"" ] || fail "the desktop entry's Exec is '$(key Exec)', not the installed program"

for size in 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon_name.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon at $icon"
  # A picture of the right size on a transparent ground: clear corners, a solid middle. convert
  # fails in a Turkish locale (its own fault), so it runs in C's. There it took "info:" for a
  # file name and wrote the picture to a file so named, which later runs then read as the image.
  read -r geometry corner middle < <(LC_ALL=C convert "$icon" -format \
    "%wx%h %[fx:p{0,0}.a] %[fx:p{w/2,h/2}.a]\n" info:-)
  [ "$geometry" = "${size}x${size}" ] || fail "$icon is $geometry"
  [ "$corner" = 0 ] && [ "$middle" = 1 ] ||
    fail "$icon should be clear in its corner and solid in its middle (alpha $corner and $middle)"
done

licence="$prefix/share/doc/animpad/LICENSE"
cmp -s "$licence" "$here/../../LICENSE" || fail "no copy of LICENSE at $licence"

XDG_DATA_DIRS="$prefix/share:/usr/share" "$here/window_icon_test.sh" "$prefix/bin/animpad"

manifest="$build/install_manifest.txt"
xargs -d '\n' rm -- < "$manifest" || fail "removing what $manifest lists failed"
left=$(find "$prefix" -type f)
[ -z "$left" ] || fail "removing what $manifest lists leaves: $left"
echo "Installed and found its icon: $prefix"
