#!/usr/bin/env bash
# How long the window stands still while a paste of megabytes lands (run by hand).
#
#   bench/paste_stall.sh [MEGABYTES [LINE_LENGTH [SECONDS]]]
#
# Runs the program's test build (build/release/bin/animpad.probe, or $PROBE) on a private Xvfb, puts a
# text of MEGABYTES (default 20) on the clipboard with xclip (lines of LINE_LENGTH characters,
# default 80; 0 for none), pastes it with Ctrl+V and watches the animation area for SECONDS
# (default 30): the longest time it does not change is the longest time the window showed
# nothing new. Then prints the characters the editor holds and the program's peak memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
megabytes=${1:-20}
line_length=${2:-80}
seconds=${3:-30}

if [[ -z "${PASTE_STALL_INNER:-}" ]]; then
    export PASTE_STALL_INNER=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$0" "$@"
fi

work=$(mktemp -d)
watch="$work/screen_watch"
gcc -O2 -o "$watch" "$root/bench/x11/screen_watch.c" -lX11
python3 - "$megabytes" "$line_length" > "$work/text" <<'PY'
import sys
size, line = int(float(sys.argv[1]) * 1e6), int(sys.argv[2])
words = "lorem ipsum dolor sit amet consectetur "
if line == 0:
    sys.stdout.write("x" * size)
else:
    row = (words * (line // len(words) + 1))[:line] + "\n"
    sys.stdout.write((row * (size // len(row) + 1))[:size])
PY

"${PROBE:-$root/build/release/bin/animpad.probe}" --report "$work/report" 2>"$work/stderr" &
program=$!
cleanup() { kill "$program" 2>/dev/null || true; pkill -P $$ xclip 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
window=$(xdotool search --sync --onlyvisible --pid "$program" | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 2  # the animation is playing

xclip -selection clipboard -i "$work/text"
xdotool mousemove $((X + 100)) $((Y + 50)) click 1
# The animation area's visible part: client x 0-105, rows 190-279.
"$watch" "$X" $((Y + 190)) 106 90 "$seconds" > "$work/watch" &
watcher=$!
sleep 1
echo "pasting $megabytes MB (lines of $line_length characters; 0: no line break)"
xdotool key ctrl+v
wait "$watcher"
cat "$work/watch"

kill -USR1 "$program"
for _ in $(seq 600); do [[ -s "$work/report" ]] && break; sleep 0.1; done
python3 - "$work/report" <<'PY'
import sys
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if line.startswith("text="):
        text = line[5:-1].replace("\\n", "\n").replace("\\\\", "\\")
        print("editor holds", len(text), "characters")
PY
grep -E "VmHWM|VmRSS" "/proc/$program/status"
