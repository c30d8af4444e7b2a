#!/usr/bin/env bash
# The program's cost while its animation plays, side by side with the floor: a bare GTK 4 window
# that shows the same kind of picture change (bench/playback_floor). Each run starts a private
# Xvfb, starts one of the two on it, lets it settle, then measures its CPU share (all threads,
# from /proc/PID/stat) over SECONDS and its resident memory (VmRSS) at the end. The two
# alternate, ROUNDS times each, swapping which goes first every round; the medians are printed
# with their ratios. Run by hand, on a machine as quiet as you can get:
#
#   cmake --build --preset release --target animpad playback_floor
#   bench/playback_cost.sh [SECONDS=12] [ROUNDS=5]
set -euo pipefail

seconds=${1:-12}
rounds=${2:-5}
bin=${ANIMPAD_BIN:-$(cd "$(dirname "$0")/.." && pwd)/build/release/bin}
settle=3  # the animation's first tick comes about a second after start

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
for program in animpad playback_floor; do
  [ -x "$bin/$program" ] || { echo "no $bin/$program: build it first" >&2; exit 1; }
done

ticks_per_second=$(getconf CLK_TCK)
server_pid=
program_pid=
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null; wait "$program_pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true; fi
  program_pid=
  server_pid=
}
trap cleanup EXIT

cpu_ticks() {  # utime + stime of every thread so far
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# measure PROGRAM TITLE: prints "cpu_percent rss_kb"
measure() {
  local program=$1 title=$2 fifo display
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  server_pid=$!
  read -r display <"$fifo"
  rm -f "$fifo"
  DISPLAY=:$display GDK_BACKEND=x11 GTK_A11Y=none NO_AT_BRIDGE=1 "$bin/$program" >/dev/null 2>&1 &
  program_pid=$!
  local window
  window=$(DISPLAY=:$display timeout 60 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
  DISPLAY=:$display xdotool windowfocus --sync "$window"
  sleep "$settle"
  local before after
  before=$(cpu_ticks "$program_pid")
  sleep "$seconds"
  after=$(cpu_ticks "$program_pid")
  local rss
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status")
  cleanup
  awk -v t="$((after - before))" -v hz="$ticks_per_second" -v s="$seconds" -v rss="$rss" \
    'BEGIN { printf "%.2f %d\n", 100 * t / hz / s, rss }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

program_cpu=() program_rss=() floor_cpu=() floor_rss=()
for ((round = 1; round <= rounds; ++round)); do
  order=(program floor)
  ((round % 2 == 0)) && order=(floor program)
  for who in "${order[@]}"; do
    if [ "$who" = program ]; then
      read -r cpu rss < <(measure animpad Form1)
      program_cpu+=("$cpu") program_rss+=("$rss")
    else
      read -r cpu rss < <(measure playback_floor "Playback floor")
      floor_cpu+=("$cpu") floor_rss+=("$rss")
    fi
    printf 'round %d  %-8s cpu %6.2f%%  rss %7d kB\n' "$round" "$who" "$cpu" "$rss"
  done
done

pc=$(printf '%s\n' "${program_cpu[@]}" | median)
pr=$(printf '%s\n' "${program_rss[@]}" | median)
fc=$(printf '%s\n' "${floor_cpu[@]}" | median)
fr=$(printf '%s\n' "${floor_rss[@]}" | median)
echo "medians over $rounds rounds of ${seconds} s:"
awk -v pc="$pc" -v pr="$pr" -v fc="$fc" -v fr="$fr" 'BEGIN {
  printf "  program  cpu %6.2f%%  rss %7.0f kB\n", pc, pr
  printf "  floor    cpu %6.2f%%  rss %7.0f kB\n", fc, fr
  printf "  ratio    cpu %6.2fx   rss %7.2fx\n", (fc > 0 ? pc / fc : 0), (fr > 0 ? pr / fr : 0)
}'
