# Shared by run.sh and test.sh: installs the Debian packages a step needs and builds a preset.
# Sourced, not run.

# Packages that building and running the program needs.
ANIMPAD_RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtk-4-dev libgtkmm-4.0-dev libpng-dev
  fonts-arphic-uming fonts-dejavu-core
  xvfb xdotool imagemagick x11-utils
)

# Packages the tests and benchmarks need on top.
ANIMPAD_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev libgif-dev libx11-dev
  desktop-file-utils
  # the accessibility test: a private session bus, the accessibility bus and its Python client
  dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
)

animpad_say() { printf '\n== %s\n' "$*"; }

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
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "These packages are missing and I cannot install them without root: ${missing[*]}" >&2
      return 1
    fi
  fi
  animpad_say "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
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
