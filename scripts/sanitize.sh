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

suppressions="$build/sanitizer-suppressions"
mkdir -p "$suppressions"

# Leaks: none is left out by library; a suppression by library (any frame in it) hid every
# GObject and every allocation inside a signal handler. Each line below names a function or a
# file no code of the program's calls or runs, with the test that shows the leak. Every process
# the tests start is checked at its exit: the window tests end the program with SIGTERM, which it
# ends on as when its window is closed. The toolkit's libraries are built without frame pointers,
# so the fast unwinder stops at g_malloc and no function of theirs could be named: the programs
# the window tests start unwind their allocations from the tables instead, eight frames deep,
# which reaches every function named here (tests/e2e/leak_check_unwinding.cpp).
cat > "$suppressions/lsan.supp" <<'EOF_LSAN'
# The Chinese font test draws its reference glyphs through pango and cairo on a font
# configuration of its own (FcConfigCreate). pango's font map takes a reference of its own to it
# and never gives it back, so after the test's FcConfigDestroy the configuration and the font
# sets read into it are still reported when the test process ends.
leak:tests/e2e/font_test.cpp
# GTK 4.8's text view loses a few of the render nodes it makes while it draws its text (a
# container node and the text nodes in it, allocated under gtk_snapshot_pop and
# pango_renderer_draw_layout_line): 36 of each in EditingCycleTest's hundred cycles. The program
# makes only Cairo nodes (gsk_cairo_node_new), for its window's surface.
leak:gsk_container_node_new
leak:gsk_text_node_new
# The same drawing loses copies of a font description (pango_font_description_copy_static under
# the text view's snapshot): 3 to 40 of 48 bytes in each ChineseFontTest case. The program never
# copies a Pango font description.
leak:pango_font_description_copy_static
EOF_LSAN

# Races: none is left out because a stack passes through the toolkit. Every callback of ours runs
# under GLib's main loop, so a suppression by library (any frame in it) hid any race between the
# UI thread's handlers and our timer thread. The toolkit's libraries are not instrumented, and
# ignore_noninstrumented_modules (below) has ThreadSanitizer ignore the memory their own calls
# into the C library touch (memcpy, free, ... on GLib's worker threads, whose futex locks it
# cannot see) while still following their pthread locks; what our code touches stays watched,
# whoever called it. No suppression is needed beyond that.
: > "$suppressions/tsan.supp"

# GLib's slice allocator hands memory between threads through caches the sanitizers cannot see:
# a list node freed on a toolkit worker and reused on the UI thread reads as a race. Through
# malloc, every block is new to the sanitizer when it is handed out.
export G_SLICE=always-malloc
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$suppressions/tsan.supp:ignore_noninstrumented_modules=1:halt_on_error=1:second_deadlock_stack=1"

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
