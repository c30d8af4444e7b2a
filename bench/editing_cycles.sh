#!/usr/bin/env bash
# The shipped program through long editing sessions, watched on stderr: each run starts it on a
# private X server and drives CYCLES editing cycles (a line of Latin and Chinese text, Return,
# Ctrl+A, Ctrl+C, Ctrl+V, "UNDO", "REDO", the window a few pixels larger or smaller, a click into
# the editor), then reads the clipboard, which the last cycle filled with the whole text: it
# holds one line per cycle when every cycle came through. A run passes when the program is still
# running and has written nothing to stderr. Exits 1 when any run failed.
#
#   bench/editing_cycles.sh [CYCLES [RUNS]]     (default 300 cycles, 3 runs)
#
# ANIMPAD_BIN_DIR names the build's program folder (default build/release/bin); the clipboard is
# read with its selection_reader, which the tests' build makes.
set -uo pipefail
cd "$(dirname "$0")/.."

cycles=${1:-300}
runs=${2:-3}
bin=$(realpath "${ANIMPAD_BIN_DIR:-build/release/bin}")
line='Latin text 繁體中文 line'
# The client area's size, and client-area points: the buttons' centres and a spot in the editor.
width=374 height=284
undo='155 236' redo='245 236' editor='200 100'

work=$(mktemp -d)
server=0
program=0
stop() {
  [ "$program" -gt 0 ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
  [ "$server" -gt 0 ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  program=0 server=0
}
trap 'stop; rm -rf "$work"' EXIT

failed=0
for run in $(seq "$runs"); do
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  server=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"

  GDK_BACKEND=x11 "$bin/animpad" </dev/null >/dev/null 2>"$work/stderr" &
  program=$!
  window=$(xdotool search --sync --onlyvisible --name '^Form1$' | head -n1)
  xdotool windowfocus --sync "$window"
  at() { echo $(( $1 )) $(( $2 )); }
  start=$SECONDS
  for cycle in $(seq "$cycles"); do
    grow=$(( cycle % 2 * 3 ))
    # The pause lets the paste land before "UNDO" takes it back (the program reads the
    # clipboard asynchronously); without it the click would take back the typing instead.
    # xdotool's type takes every argument after it as text: it runs on its own.
    xdotool key ctrl+End
    xdotool type --delay 12 -- "$line"
    xdotool key Return ctrl+a ctrl+c ctrl+v sleep 0.1 \
      mousemove $(at $undo) click 1 mousemove $(at $redo) click 1 \
      windowsize "$window" $(( width + grow )) $(( height + grow )) \
      mousemove $(at $editor) click 1
  done
  xdotool key ctrl+a ctrl+c sleep 0.5
  "$bin/selection_reader" 5 >"$work/text" 2>"$work/reader"
  lines=$(grep -c -F -- "$line" "$work/text")
  [ -n "${DEBUG:-}" ] && cat "$work/reader" "$work/text"
  took=$(( SECONDS - start ))

  verdict=passed
  if ! kill -0 "$program" 2>/dev/null; then verdict="FAILED (the program ended)"; fi
  if [ -s "$work/stderr" ]; then verdict="FAILED (stderr below)"; fi
  printf 'run %d: %d cycles in %d s, %d lines in the editor, %s\n' \
    "$run" "$cycles" "$took" "$lines" "$verdict"
  if [ "$verdict" != passed ]; then
    failed=1
    sed 's/^/    /' "$work/stderr"
  fi
  stop
done
exit "$failed"
