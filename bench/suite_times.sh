#!/usr/bin/env bash
# Where the suite's time goes: runs ctest on a build folder (as test.sh does: every test, -j of
# the machine's cores, under a virtual X server when there is no display) and reports the wall
# time, the CPU time of everything it ran, the time the unit tests and the window tests took
# together, and the slowest tests. The machine's load is printed beside them, since a loaded
# machine stretches every figure; compare runs made one after the other.
#
#   bench/suite_times.sh [BUILD_FOLDER [CTEST_ARGUMENTS...]]    (default build/release)
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

build=${1:-build/release}
shift || true
mkdir -p "$build/Testing/Temporary"
log="$build/Testing/Temporary/suite_times.log"  # ctest's output, kept for a look at failures
windows=$(mktemp)
trap 'rm -f "$windows"' EXIT
# The window tests are the ones labelled e2e.
ctest --test-dir "$build" -N -L e2e | sed -nE 's/^ *Test +#[0-9]+: (.*)$/\1/p' >"$windows"

printf 'load before: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
TIMEFORMAT='%R %U %S'
# `time` reports the whole pipeline's children too: Xvfb, the programs, xdotool.
times=$( { time animpad_with_display ctest --test-dir "$build" -j "$(nproc)" --timeout 900 \
             "$@" >"$log" 2>&1; } 2>&1 )
status=$?
printf 'load after:  %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
read -r wall user system <<<"$times"

grep -E '^ *[0-9]+/[0-9]+ Test' "$log" | sed -E 's/.* Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\1 \2/' |
  awk -v output="$log" -v wall="$wall" -v user="$user" -v sys="$system" -v status="$status" '
    FNR == NR { isWindow[$1] = 1; next }
    { time[$1] = $2; total += $2; n++
      if ($1 in isWindow) { window += $2; windows++ } }
    END {
      printf "tests: %d (ctest exit status %d; its output: %s)\n", n, status, output
      printf "wall time: %.1f s   CPU: %.1f s user + %.1f s system\n", wall, user, sys
      printf "sum of test times: %.1f s (window tests: %d, %.1f s; the rest: %.1f s)\n",
             total, windows, window, total - window
      print "slowest:"
      for (name in time) printf "%10.2f s  %s\n", time[name], name | "sort -rn | head -15"
    }' "$windows" -
exit "$status"
