#!/usr/bin/env bash
# Builds the coverage preset, runs the whole suite in it (the window tests too, under Xvfb when
# there is no display) and writes what the tests reach, line by line and branch by branch, for
# each library under src/ and for the tools:
#
#   build/coverage/report/summary.txt     lines and branches run, per library
#   build/coverage/report/<library>.txt   the same per file, with the lines no test runs
#   build/coverage/report/html/index.html every source file, each line and branch marked
#
# It is a map of what no test reaches, not a target: nothing here checks a percentage. Arguments
# go to ctest (scripts/coverage.sh -R Gif maps what part of the suite reaches). Exits with
# ctest's status once the report is written.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

animpad_install_packages "${ANIMPAD_RUN_PACKAGES[@]}" "${ANIMPAD_TEST_PACKAGES[@]}" gcovr
animpad_generate_locales "${ANIMPAD_TEST_LOCALES[@]}"

build=build/coverage
# Counts add up run after run: every run starts from none.
if [ -d "$build" ]; then find "$build" -name '*.gcda' -delete; fi
animpad_build coverage

# The programs the window tests start write their counts when they end, which they do cleanly on
# the SIGTERM the tests end them with.
animpad_say "Running the tests in the coverage build"
status=0
animpad_with_display ctest --preset coverage -j "$(nproc)" --timeout 1800 "$@" || status=$?

report=$build/report
rm -rf "$report"
mkdir -p "$report/html"
animpad_say "Reading the counts"
# Branches the compiler adds for exceptions and for what it proved cannot happen are no
# behaviour of ours; every branch in the source stays.
common=(--root . --exclude-unreachable-branches --exclude-throw-branches)
gcovr "${common[@]}" --filter 'src/' --filter 'tools/' --exclude 'src/platform/gtk/ui_thread_check/' \
  -j "$(nproc)" --json "$report/counts.json" "$build"

libraries=(platform/base platform/gfx platform/vcl gif anim platform/gtk app main)
{
  printf '%-16s %24s %24s\n' library lines branches
  for library in "${libraries[@]}" tools; do
    case $library in tools) folder=tools/ ;; *) folder=src/$library/ ;; esac
    name=${library##*/}
    gcovr --add-tracefile "$report/counts.json" --root . --filter "$folder" \
      --txt "$report/$name.txt" --print-summary > "$report/$name.summary"
    # "lines: 93.1% (1234 out of 1325)"
    lines=$(sed -n 's/^lines: \(.*\)% (\([0-9]*\) out of \([0-9]*\))$/\1% \2\/\3/p' "$report/$name.summary")
    branches=$(sed -n 's/^branches: \(.*\)% (\([0-9]*\) out of \([0-9]*\))$/\1% \2\/\3/p' "$report/$name.summary")
    gcovr --add-tracefile "$report/counts.json" --root . --filter "$folder" --branches \
      --txt "$report/$name.branches.txt"
    rm "$report/$name.summary"
    printf '%-16s %24s %24s\n' "$library" "$lines" "$branches"
  done
} | tee "$report/summary.txt"
gcovr --add-tracefile "$report/counts.json" --root . --html-details "$report/html/index.html" \
  --html-title "Animpad: what the tests reach"

animpad_say "Coverage report: $report/summary.txt, per file in $report/<library>.txt, each line in $report/html/index.html"
if [ "$status" -ne 0 ]; then
  animpad_say "Some tests FAILED in the coverage build (ctest exit status $status); see the output above."
fi
exit "$status"
