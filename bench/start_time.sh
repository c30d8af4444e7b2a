#!/usr/bin/env bash
# How long the program takes to start, side by side with the floor: from its exec to its window
# on the screen (the window's MapNotify, bench/x11/window_start.c), against the bare GTK 4 window
# of bench/playback_floor started the same way. They take turns on one private Xvfb, ROUNDS
# times each, after one run of each that is not counted (it fills the disk cache); the medians
# are printed with the program's ratio to the floor. Run by hand, on a machine as quiet as you
# can get (`uptime`):
#
#   cmake --build --preset release --target animpad playback_floor
#   bench/start_time.sh [ROUNDS=9]
set -euo pipefail

rounds=${1:-9}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${ANIMPAD_BIN:-$root/build/release/bin}

for tool in Xvfb gcc; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
for program in animpad playback_floor; do
  [ -x "$bin/$program" ] || { echo "no $bin/$program: build it first" >&2; exit 1; }
done

work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

gcc -O2 -o "$work/window_start" "$root/bench/x11/window_start.c" -lX11

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")
export GDK_BACKEND=x11 GTK_A11Y=none NO_AT_BRIDGE=1

# start WHO: prints the milliseconds from exec to the window on the screen
start() {
  case $1 in
    program) "$work/window_start" Form1 30 "$bin/animpad" 2>/dev/null ;;
    floor) "$work/window_start" "Playback floor" 30 "$bin/playback_floor" 2>/dev/null ;;
  esac
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

start program >/dev/null
start floor >/dev/null
declare -A times
for ((round = 1; round <= rounds; ++round)); do
  # Alternating which goes first, so that neither always follows the other.
  if ((round % 2)); then order=(program floor); else order=(floor program); fi
  for who in "${order[@]}"; do
    t=$(start "$who")
    times[$who]+="$t "
    printf 'round %d  %-8s %7.1f ms\n' "$round" "$who" "$t"
  done
done

program=$(printf '%s\n' ${times[program]} | median)
floor=$(printf '%s\n' ${times[floor]} | median)
echo "medians over $rounds rounds (load average $(cut -d' ' -f1-3 /proc/loadavg)):"
printf '  program %7.1f ms\n  floor   %7.1f ms\n' "$program" "$floor"
awk -v p="$program" -v f="$floor" 'BEGIN { printf "  program / floor %.2fx\n", p / f }'
