# shellcheck shell=bash
# Starts the built program the way run.sh does. Sourced, not run.
#
# The toolkit talks to the desktop over the session bus; without one it tries to launch one
# itself through dbus-launch and complains on stderr when it cannot. A session without a bus
# (a bare console, Xvfb) therefore gets a private one for the program's lifetime
# (on_private_bus.sh, with dbus-run-session from Debian's dbus-daemon package). The program
# itself never starts a bus.

# Whether a session bus is there to use: its address in the environment, or the user's bus
# socket where the desktop's bus lives.
animpad_has_session_bus() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]
}

animpad_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Sets the caller's local array session to what runs a command on a session bus: nothing when
# there is one, else a private bus of its own.
animpad_session_bus() {
  session=()
  animpad_has_session_bus || session=("$animpad_lib_dir/on_private_bus.sh")
}

# Starts PROGRAM on the current display, in place of this shell.
animpad_start_on_display() {
  local session
  animpad_session_bus
  exec "${session[@]}" "$1"
}

# Runs PROGRAM on a virtual X server until its window has shown for two seconds, saves a
# screenshot of the window alone (not the whole virtual screen) as SHOT and ends it. PROGRAM's
# stderr goes to this one's; a window that never shows is said on stderr, with status 1.
animpad_screenshot_headless() {
  local program=$1 shot=$2
  local session
  animpad_session_bus
  xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" "${session[@]}" bash -c '
    "$1" & pid=$!
    window=
    # Up to a minute: a sanitizer build on a busy machine takes more than ten seconds to start.
    for _ in $(seq 1 600); do
      window=$(xdotool search --onlyvisible --name "^Form1$" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
      sleep 0.1
    done
    status=0
    if [ -n "$window" ]; then
      sleep 2
      import -window "$window" "$2" || status=$?
    else
      echo "Animpad'"'"'s window did not show within a minute" >&2
      status=1
    fi
    kill "$pid"; wait "$pid" 2>/dev/null || true
    exit "$status"
  ' _ "$program" "$shot"
}
