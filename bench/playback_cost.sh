#!/usr/bin/env bash
# The program's cost while its animation plays, side by side with the floor: a bare GTK 4 window
# that shows the same kind of picture change (bench/playback_floor), and the same floor with the
# pixels changed on a ticking thread of its own, as the program changes them ("thread floor").
# Each run starts a private Xvfb, starts one of them on it, lets it settle, then measures its CPU
# time (all threads, from /proc/PID/task/*/schedstat, in nanoseconds) over SECONDS and its
# resident memory (VmRSS) at the end. They take turns, ROUNDS times each, in a rotating order;
# the medians are printed with the program's ratios to both floors. Run by hand, on a machine as
# quiet as you can get:
#
#   cmake --build --preset release --target animpad playback_floor
#   bench/playback_cost.sh [SECONDS=12] [ROUNDS=5] [SETTLE=12]
#
# SETTLE waits out two things that happen once: the animation's first pass, where each tick also
# decodes its frame (133 frames of 70 ms), and the text cursor's blinking, which stops after 10 s
# without input in either program. A SETTLE of 3 measures with both.
set -euo pipefail

seconds=${1:-12}
rounds=${2:-5}
settle=${3:-12}
bin=${ANIMPAD_BIN:-$(cd "$(dirname "$0")/.." && pwd)/build/release/bin}

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
for program in animpad playback_floor; do
  [ -x "$bin/$program" ] || { echo "no $bin/$program: build it first" >&2; exit 1; }
done

server_pid=
program_pid=
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null; wait "$program_pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true; fi
  program_pid=
  server_pid=
}
trap cleanup EXIT

cpu_ns() {  # time on the CPU of every thread alive now
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%.0f\n", sum }'
}

# measure TITLE PROGRAM [ARGUMENT...]: prints "cpu_percent rss_kb"
measure() {
  local title=$1 program=$2 fifo display
  shift 2
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  server_pid=$!
  read -r display <"$fifo"
  rm -f "$fifo"
  DISPLAY=:$display GDK_BACKEND=x11 GTK_A11Y=none NO_AT_BRIDGE=1 "$bin/$program" "$@" >/dev/null 2>&1 &
  program_pid=$!
  local window
  window=$(DISPLAY=:$display timeout 60 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
  DISPLAY=:$display xdotool windowfocus --sync "$window"
  sleep "$settle"
  local before after
  before=$(cpu_ns "$program_pid")
  sleep "$seconds"
  after=$(cpu_ns "$program_pid")
  local rss
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status")
  cleanup
  awk -v t="$((after - before))" -v s="$seconds" -v rss="$rss" \
    'BEGIN { printf "%.3f %d\n", 100 * t / 1e9 / s, rss }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A cpu rss
contenders=(program floor thread-floor)
for ((round = 1; round <= rounds; ++round)); do
  for ((turn = 0; turn < 3; ++turn)); do
    who=${contenders[(round + turn) % 3]}
    case $who in
      program) read -r c r < <(measure Form1 animpad) ;;
      floor) read -r c r < <(measure "Playback floor" playback_floor) ;;
      thread-floor) read -r c r < <(measure "Playback floor" playback_floor --thread) ;;
    esac
    cpu[$who]+="$c " rss[$who]+="$r "
    printf 'round %d  %-12s cpu %6.3f%%  rss %7d kB\n' "$round" "$who" "$c" "$r"
  done
done

median_of() { printf '%s\n' $1 | median; }
echo "medians over $rounds rounds of ${seconds} s, after ${settle} s:"
for who in "${contenders[@]}"; do
  printf '  %-12s cpu %6.3f%%  rss %7.0f kB\n' "$who" "$(median_of "${cpu[$who]}")" "$(median_of "${rss[$who]}")"
done
for floor in floor thread-floor; do
  awk -v pc="$(median_of "${cpu[program]}")" -v pr="$(median_of "${rss[program]}")" \
    -v fc="$(median_of "${cpu[$floor]}")" -v fr="$(median_of "${rss[$floor]}")" -v name="$floor" \
    'BEGIN { printf "  program / %-12s cpu %5.2fx  rss %5.2fx\n", name, (fc > 0 ? pc / fc : 0), (fr > 0 ? pr / fr : 0) }'
done
