#!/usr/bin/env bash
# Builds a sanitizer preset and runs the test suite under it.
#
#   scripts/sanitize.sh address [ctest arguments]   AddressSanitizer and UndefinedBehaviorSanitizer
#                                                   (preset asan)
#   scripts/sanitize.sh thread [ctest arguments]    ThreadSanitizer (preset tsan)
#
# Arguments after the first go to ctest, so part of the suite can run in this environment
# (scripts/sanitize.sh address -R Gtk). ANIMPAD_SANITIZE_DIR chooses the build folder (default
# build/<preset>). Without a display the window tests run under a virtual X server (Xvfb). Exits
# with ctest's status.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

case "${1:-}" in
  address) preset=asan ;;
  thread) preset=tsan ;;
  *) echo "usage: scripts/sanitize.sh address|thread [ctest arguments]" >&2; exit 2 ;;
esac
sanitizer=$1
shift

animpad_install_packages "${ANIMPAD_RUN_PACKAGES[@]}" "${ANIMPAD_TEST_PACKAGES[@]}"
animpad_generate_locales "${ANIMPAD_TEST_LOCALES[@]}"

build=$(realpath -m "${ANIMPAD_SANITIZE_DIR:-build/$preset}")
animpad_say "Building the $preset preset in $build"
cmake --preset "$preset" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"

# Leaks and races inside the system's toolkit libraries (caches kept for the life of the
# process, their own worker threads) are not ours to report. The GTK layer's tests watch every
# GObject our code holds with weak references, which no suppression here hides.
suppressions="$build/sanitizer-suppressions"
mkdir -p "$suppressions"
system_libraries=(libfontconfig libglib-2.0 libgobject-2.0 libgio-2.0 libgtk-4 libgdk libpango
                  libpangocairo libpangoft2 libcairo libharfbuzz libfreetype libepoxy libEGL
                  libGLX libGL libX11 libxkbcommon libgraphene libgdk_pixbuf libdbus libgallium
                  libLLVM)
: > "$suppressions/lsan.supp"
: > "$suppressions/tsan.supp"
for library in "${system_libraries[@]}"; do
  echo "leak:$library" >> "$suppressions/lsan.supp"
  echo "race:$library" >> "$suppressions/tsan.supp"
done

# GLib's slice allocator hands memory between threads through caches the sanitizers cannot see:
# a list node freed on a toolkit worker and reused on the UI thread reads as a race. Through
# malloc, every block is new to the sanitizer when it is handed out.
export G_SLICE=always-malloc
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$suppressions/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

runner=()
# ThreadSanitizer cannot map its shadow memory under the widest address randomisation.
if [ "$preset" = tsan ] && command -v setarch >/dev/null 2>&1; then
  runner=(setarch "$(uname -m)" -R)
fi

animpad_say "Running the tests under the $sanitizer sanitizer"
ctest_command=("${runner[@]}" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 1800
               "$@")
status=0
animpad_with_display "${ctest_command[@]}" || status=$?
if [ "$status" -eq 0 ]; then
  animpad_say "All tests passed under the $sanitizer sanitizer."
else
  animpad_say "Some tests FAILED under the $sanitizer sanitizer (ctest exit status $status)."
fi
exit "$status"
