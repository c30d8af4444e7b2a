#!/usr/bin/env bash
# Installs what the program needs, builds the release preset and starts Animpad.
# Without a display it runs the program under a virtual X server, saves a screenshot under
# build/screenshots/ and says where it is.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/lib/setup.sh

animpad_install_packages "${ANIMPAD_RUN_PACKAGES[@]}"
# The program alone: no test-only package is looked for. A folder test.sh configured keeps its
# tests, whose packages test.sh has installed.
animpad_build release
program=build/release/bin/animpad

if [ -n "${DISPLAY:-}" ]; then
  animpad_say "Starting Animpad"
  exec "$program"
fi

mkdir -p build/screenshots
shot="$PWD/build/screenshots/animpad-$(date +%Y%m%d-%H%M%S).png"
animpad_say "No display: running Animpad under Xvfb for a screenshot"
xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" bash -c '
  "$1" & pid=$!
  for _ in $(seq 1 100); do
    xdotool search --name "^Form1$" >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 2
  import -window root "$2"
  kill "$pid"; wait "$pid" 2>/dev/null || true
' _ "$program" "$shot"
animpad_say "Screenshot saved: $shot"
