#!/usr/bin/env bash
# Installs what the program needs, builds the release preset and starts Animpad.
# Without a display it runs the program under a virtual X server, saves a screenshot under
# build/screenshots/ and says where it is. Without a session bus it gives the program a private
# one.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/lib/setup.sh
source scripts/lib/start_program.sh

animpad_install_packages "${ANIMPAD_RUN_PACKAGES[@]}"
# The program alone: no test-only package is looked for. A folder test.sh configured keeps its
# tests, whose packages test.sh has installed.
animpad_build release
program=build/release/bin/animpad

if [ -n "${DISPLAY:-}" ]; then
  animpad_say "Starting Animpad"
  animpad_start_on_display "$program"
fi

mkdir -p build/screenshots
shot="$PWD/build/screenshots/animpad-$(date +%Y%m%d-%H%M%S).png"
animpad_say "No display: running Animpad under Xvfb for a screenshot"
animpad_screenshot_headless "$program" "$shot"
animpad_say "Screenshot saved: $shot"
