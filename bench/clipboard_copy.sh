#!/usr/bin/env bash
# Copying large texts to other X11 programs (run by hand): for each size, the program's test
# build (select all, Ctrl+C in an editor holding that many bytes) and a bare GTK 4 program that
# only sets the text (bench/x11/bare_clipboard_owner.c) each own the clipboard in turn, and two
# readers ask for it: xclip -o and bench/x11/selection_reader.c (UTF8_STRING, INCR followed).
#
#   bench/clipboard_copy.sh [BYTES ...]      (default: 1 MB, 5 MB, 10 MB, 16 MB and 16,777,215)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ -z "${CLIPBOARD_COPY_INNER:-}" ]]; then
    export CLIPBOARD_COPY_INNER=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$0" "$@"
fi
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1000000 5000000 10000000 16000000 16777215)
timeout_s=${READ_TIMEOUT:-30}

work=$(mktemp -d)
owner=0
cleanup() { [[ $owner -eq 0 ]] || kill "$owner" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
gcc -O2 -o "$work/reader" "$root/bench/x11/selection_reader.c" -lX11
# shellcheck disable=SC2046
gcc -O2 -o "$work/bare" "$root/bench/x11/bare_clipboard_owner.c" $(pkg-config --cflags --libs gtk4)

read_both() {
    local what=$1 bytes=$2 start end got
    start=$(date +%s.%N)
    got=$(timeout "$timeout_s" xclip -o -selection clipboard 2>/dev/null | wc -c || true)
    end=$(date +%s.%N)
    printf '%-8s %9d bytes: xclip got %9d bytes in %5.2f s; ' "$what" "$bytes" "$got" "$(echo "$end - $start" | bc)"
    "$work/reader" "$timeout_s" 2>&1 >/dev/null | grep -v "takes requests" || true
}

for bytes in "${sizes[@]}"; do
    python3 -c "import sys; n=int(sys.argv[1]); row='x'*80+'\n'; sys.stdout.write((row*(n//81+1))[:n])" "$bytes" > "$work/text"

    # The program: the text pasted in, then select all and copy, as a user does.
    "$root/build/release/bin/animpad.probe" --report "$work/report" 2>/dev/null &
    owner=$!
    window=$(xdotool search --sync --onlyvisible --pid "$owner" | head -1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xclip -selection clipboard -i "$work/text"
    xdotool mousemove $((X + 100)) $((Y + 50)) click 1 key ctrl+v
    # Landed when the report's text is as long as the file (the report is written in the loop;
    # its line breaks are escaped, so the line is longer than the text).
    for _ in $(seq 300); do
        rm -f "$work/report"
        kill -USR1 "$owner"
        for _ in $(seq 100); do [[ -s "$work/report" ]] && break; sleep 0.1; done
        [[ $(awk '/^text=/ { print length($0) - 5 }' "$work/report") -ge $bytes ]] && break
        sleep 1
    done
    xdotool key ctrl+a ctrl+c
    # The program owns the clipboard once xclip (the paste's source) has let go of it.
    for _ in $(seq 100); do pgrep -x xclip >/dev/null || break; sleep 0.1; done
    read_both animpad "$bytes"
    kill "$owner"; wait "$owner" 2>/dev/null || true; owner=0

    "$work/bare" "$bytes" > "$work/ready" 2>/dev/null &
    owner=$!
    for _ in $(seq 100); do grep -q ready "$work/ready" 2>/dev/null && break; sleep 0.1; done
    read_both bare "$bytes"
    kill "$owner"; wait "$owner" 2>/dev/null || true; owner=0
done
"$work/reader" 1 2>&1 >/dev/null | grep "takes requests" || true
