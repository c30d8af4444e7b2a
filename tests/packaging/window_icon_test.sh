#!/usr/bin/env bash
# window_icon_test.sh PROGRAM
#
# Starts PROGRAM on a private X server of its own and checks that its main window carries the
# program's icon in _NET_WM_ICON with a 32 x 32 entry. The desktop's own data folders are left
# out (XDG_DATA_HOME points nowhere), so an icon installed for the user cannot stand in for the
# one the program must find itself; the caller may pass XDG_DATA_DIRS.
set -euo pipefail
program=${1:?usage: window_icon_test.sh PROGRAM}
[ -x "$program" ] || { echo "FAIL: $program is not a program"; exit 1; }

work=$(mktemp -d)
server_pid=''
program_pid=''
cleanup() {
  local status=$?
  set +e
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# Waits until the command succeeds, for at most $1 seconds (the machine may be busy).
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# -displayfd: the server picks a free display and writes its number once it takes clients.
# -noreset: a server that regenerates when its last client leaves refuses the next one for a
# moment, and the check that it answers is such a client.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/server.log" &
server_pid=$!
wait_for 60 grep -q '[0-9]' "$work/display" || { echo "FAIL: Xvfb did not start"; cat "$work/server.log"; exit 1; }
export DISPLAY=":$(tr -dc '0-9' <"$work/display")"
wait_for 60 xprop -root >/dev/null 2>&1 || { echo "FAIL: Xvfb on $DISPLAY does not answer"; cat "$work/server.log"; exit 1; }

mkdir -p "$work/no-user-data"
XDG_DATA_HOME="$work/no-user-data" "$program" >"$work/program.log" 2>&1 &
program_pid=$!

window=''
find_window() {
  kill -0 "$program_pid" 2>/dev/null || return 0
  window=$(xdotool search --name '^Form1$' 2>/dev/null | head -n 1)
  [ -n "$window" ]
}
wait_for 120 find_window || true
if ! kill -0 "$program_pid" 2>/dev/null; then
  echo "FAIL: $program ended before showing its window:"; cat "$work/program.log"; exit 1
fi
[ -n "$window" ] || { echo "FAIL: no window of $program appeared within 120 s"; exit 1; }

icon_sizes() { xprop -id "$window" _NET_WM_ICON 2>/dev/null | grep -ao 'Icon ([0-9]* x [0-9]*)' || true; }
has_32() { icon_sizes | grep -q '^Icon (32 x 32)$'; }
if ! wait_for 30 has_32; then
  echo "FAIL: the window's _NET_WM_ICON has no 32 x 32 entry; it has: $(icon_sizes | tr '\n' ' ')"
  exit 1
fi
echo "The window carries the icon in these sizes: $(icon_sizes | tr '\n' ' ')"
