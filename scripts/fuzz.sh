#!/usr/bin/env bash
# Builds the GIF fuzz target with clang, AddressSanitizer and UndefinedBehaviorSanitizer and runs
# it for SECONDS (default 60) on a seed corpus: tiny crafted GIFs and tests/corpus. Exits
# non-zero when the fuzzer finds anything; the crashing input is then left in the work folder.
#
#   scripts/fuzz.sh [SECONDS]
#
# ANIMPAD_FUZZ_DIR chooses the build and work folder (default build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

seconds=${1:-60}
case "$seconds" in
  ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac

animpad_install_packages "${ANIMPAD_RUN_PACKAGES[@]}" clang libclang-rt-dev libgif-dev

work=$(realpath -m "${ANIMPAD_FUZZ_DIR:-build/fuzz}")
build="$work/build"
seeds="$work/seeds"
findings="$work/corpus"
mkdir -p "$build" "$seeds" "$findings"

animpad_say "Building the fuzz target in $build"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" \
  -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
  -DANIMPAD_BUILD_FUZZ=ON -DANIMPAD_BUILD_TESTS=OFF -DANIMPAD_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target gif_fuzzer -j "$(nproc)"

# Tiny crafted GIFs, each a few dozen bytes, that reach the reader's and decoder's paths.
seed() { printf "$2" > "$seeds/$1.gif"; }
header='GIF89a\x02\x00\x02\x00\xf1\x00\x00\xff\xff\xff\xff\x00\x00\x00\xff\x00\x00\x00\xff'
image='\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x03\x44\x34\x05\x00'
seed tiny "$header$image\x3b"
seed interlaced "$header\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x40\x02\x03\x44\x34\x05\x00\x3b"
seed local-table "GIF87a\x02\x00\x02\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x81\x00\x00\x00\xff\xff\xff\x00\x00\x00\xff\x00\x00\x00\xff\x02\x03\x44\x34\x05\x00\x3b"
seed extensions "$header\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00\x21\xfe\x02hi\x00\x21\xf9\x04\x09\x07\x00\x01\x00$image\x21\x01\x0c\x00\x00\x00\x00\x08\x00\x08\x00\x08\x08\x01\x00\x02hi\x00$image\x21\xfe\x01x\x00\x3b"
seed no-clear-code "$header\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x88\x0a\x00\x3b"
seed cut-short "$header\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x09\x44\x34"
seed zero-size "$header\x2c\x01\x00\x01\x00\x00\x00\x00\x00\x00\x02\x03\x44\x34\x05\x00\x00\x00\x3b"
cp tests/corpus/*.gif "$seeds/"

animpad_say "Fuzzing for $seconds s"
status=0
(cd "$work" && "$build/bin/gif_fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
  -max_len=65536 -print_final_stats=1 "$findings" "$seeds") || status=$?
if [ "$status" -eq 0 ]; then
  animpad_say "The fuzzer found nothing."
else
  animpad_say "The fuzzer found a problem (exit status $status); the input is in $work."
fi
exit "$status"
