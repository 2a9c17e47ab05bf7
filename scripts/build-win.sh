#!/usr/bin/env bash
# Cross-builds Marlune.exe (and the end-to-end suite).
#
#   scripts/build-win.sh [build-dir [cmake options...]]     (default build/win)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/win}"
[ $# -gt 0 ] && shift
cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"
echo "built $build/Marlune.exe"
