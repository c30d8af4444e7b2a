#!/usr/bin/env bash
# Installs what the tests need, builds the release preset and runs the whole suite.
# Without a display the window tests run under a virtual X server (Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/lib/setup.sh

animpad_install_packages "${ANIMPAD_RUN_PACKAGES[@]}" "${ANIMPAD_TEST_PACKAGES[@]}"
animpad_generate_locales "${ANIMPAD_TEST_LOCALES[@]}"
# The release preset alone builds only the program (what run.sh needs); the suite asks for more.
animpad_build release -DANIMPAD_BUILD_TESTS=ON -DANIMPAD_BUILD_BENCH=ON

animpad_say "Running the tests"
ctest_command=(ctest --preset release -j "$(nproc)" --timeout 900)
status=0
animpad_with_display "${ctest_command[@]}" || status=$?

if [ "$status" -eq 0 ]; then
  animpad_say "All tests passed."
else
  animpad_say "Some tests FAILED (ctest exit status $status); see the output above."
fi
exit "$status"
