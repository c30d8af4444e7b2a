#!/usr/bin/env bash
# headless_start_test.sh SOURCE_DIR PROGRAM
#
# Starts PROGRAM as run.sh does on a machine without a display and without a session bus (a
# fresh console, CI): it must show its window for the screenshot, the screenshot must hold the
# window alone (its client area, 374 x 284, not the virtual screen around it), and stderr must
# stay empty.
set -euo pipefail
source_dir=${1:?usage: headless_start_test.sh SOURCE_DIR PROGRAM}
program=${2:?usage: headless_start_test.sh SOURCE_DIR PROGRAM}
source "$source_dir/scripts/lib/start_program.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No display, no bus, and no user's bus socket where the desktop keeps one.
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

animpad_screenshot_headless "$program" "$work/shot.png" 2>"$work/stderr"
[ -s "$work/shot.png" ] || { echo "FAIL: no screenshot"; exit 1; }
# convert fails in a Turkish locale (its own fault), so identify runs in C's.
size=$(LC_ALL=C identify -format '%wx%h' "$work/shot.png")
[ "$size" = 374x284 ] || { echo "FAIL: the screenshot is $size, not the window's 374x284"; exit 1; }
if [ -s "$work/stderr" ]; then
  echo "FAIL: the program's start wrote to stderr:"
  cat "$work/stderr"
  exit 1
fi
echo "PASS: a screenshot of the window and nothing on stderr"
