#!/usr/bin/env bash
# Builds the settings fuzz target with clang (libFuzzer, ASan, UBSan) in its
# own build folder and runs it for the given number of seconds (default 60).
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
corpus="$build/corpus"

cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DMARLUNE_SANITIZE=ON \
  -DMARLUNE_FUZZ=ON \
  -DMARLUNE_TESTS=OFF \
  -DMARLUNE_BENCH=OFF
cmake --build "$build" --target settings_fuzz -j"$(nproc)"

# Seeds: the default file, a file of another machine's choices, and a few keys.
mkdir -p "$corpus"
printf '\x00C:\r\nMb\r\n\xD1\xE2\xEE\xE1\xEE\xE4\xED\xEE\r\nbackground\r\nLime\r\n500\r\n' >"$corpus/defaults"
printf '\x84F:\nGb\n\xC7\xE0\xED\xFF\xF2\xEE\nBG\nLime \n$1F4' >"$corpus/odd"
printf '\x01\x02\xF1\x08\x02\x02\x011' >"$corpus/keys"

"$build/fuzz/settings_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$corpus"
