# Shared by run.sh and test.sh: installs the Debian packages a step needs and builds a preset.
# Sourced, not run.

# Packages that building and running the program needs.
ANIMPAD_RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtk-4-dev libpng-dev
  fonts-arphic-uming fonts-dejavu-core
  # xvfb-run needs xauth: Debian 12's xvfb brought it along, Debian 13's does not
  xvfb xauth xdotool imagemagick x11-utils
  # run.sh starts the program inside a private session bus where it finds none
  dbus-daemon
)

# Packages the tests and benchmarks need on top.
ANIMPAD_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev libgif-dev libx11-dev locales
  desktop-file-utils
  # the Chinese font tests: the Traditional Chinese desktop's own face beside AR PL UMing
  fonts-noto-cjk
  # the accessibility test: the accessibility bus and its Python client (on a private session
  # bus, from the program's packages)
  at-spi2-core python3-gi gir1.2-atspi-2.0
  # the window tests on Wayland: a headless compositor and its screenshooter, and GNOME's
  # compositor beside it
  weston mutter
  # the window tests in the desktops users run: a window manager, and a settings daemon that
  # publishes Large Text's font resolution on the display
  openbox xsettingsd
  # a compiler cache kept between builds (~/.cache/ccache): CI's clean builds reuse what an
  # earlier run compiled
  ccache
)

# Locales the tests switch to: reading data must not depend on the user's locale, and Turkish
# folds the letter i differently from every other.
ANIMPAD_TEST_LOCALES=(tr_TR.UTF-8)

animpad_say() { printf '\n== %s\n' "$*"; }

# Sets the caller's local array sudo to what runs a command as root: nothing when we are root,
# else sudo. Without either it prints the given complaint and fails.
animpad_as_root() {
  [ "$(id -u)" -eq 0 ] && return 0
  if command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
    return 0
  fi
  echo "$1" >&2
  return 1
}

# Installs whichever of the given packages are missing, as root or through sudo.
animpad_install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    animpad_say "All needed packages are installed."
    return 0
  fi
  local sudo=()
  animpad_as_root "These packages are missing and I cannot install them without root: ${missing[*]}" || return 1
  animpad_say "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Generates whichever of the given locales (as "tr_TR.UTF-8") the system lacks.
animpad_generate_locales() {
  local missing=()
  local name
  for name in "$@"; do
    # locale -a spells them in lower case without the dash: tr_TR.utf8
    local listed
    listed=$(printf '%s' "$name" | sed 's/\.UTF-8$/.utf8/')
    if ! locale -a 2>/dev/null | grep -qx "$listed"; then missing+=("$name"); fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  animpad_as_root "These locales are missing and I cannot generate them without root: ${missing[*]}" || return 1
  animpad_say "Generating locales: ${missing[*]}"
  for name in "${missing[@]}"; do
    local charset=${name##*.}
    if ! grep -qx "$name $charset" /etc/locale.gen; then
      echo "$name $charset" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    fi
  done
  "${sudo[@]}" locale-gen
}

# Configures and builds one CMake preset; further arguments go to the configure step.
animpad_build() {
  local preset=$1
  shift
  animpad_say "Building the $preset preset"
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
}

# Runs a command with a display: the current one, or else a virtual X server (Xvfb).
# -noreset: the server would otherwise reset whenever its last client leaves, and a test that
# connects during that moment fails with "cannot open display".
animpad_with_display() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$@"
  fi
}
