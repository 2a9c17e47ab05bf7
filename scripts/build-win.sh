#!/usr/bin/env bash
# Cross-builds Marlune.exe (and the end-to-end suite) into build/win.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build/win" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/win" -j"$(nproc)"
echo "built $root/build/win/Marlune.exe"
