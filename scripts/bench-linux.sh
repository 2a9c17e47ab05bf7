#!/usr/bin/env bash
# The native Marlune, a floor and conky side by side on one private Xvfb with
# openbox, all refreshing every 100 ms for the same seconds (20 by default).
# The floor is a minimal C program making the same wake, volume query and
# raise request (tests/linux-e2e/floor.c). Quiet ticks read a tmpfs of the
# benchmark's own whose reading never changes; changed ticks read another one
# written to all the time. It prints CPU per tick of each and of the X server,
# RSS, USS and private dirty memory (the settings window never shown, then
# once shown), each ratio to the floor and to conky, and ends with the
# "ratio ...: R" lines for scripts and "fonts listed: N" (the memory ratios
# only where fontconfig lists 2,000 fonts or more). With --soak, a 1 ms interval
# for 100,000 ticks (or TICKS), printing memory as it goes. Figures only:
# nothing passes or fails. As root, so that it can mount its tmpfs.
#
#   scripts/bench-linux.sh [build-dir] [--seconds S] [--soak [TICKS]] [--every S]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/linux-e2e"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
for tool in Xvfb openbox conky; do
  command -v "$tool" >/dev/null || { echo "bench-linux: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${JOBS:-6}" --target marlune >/dev/null
marlune="$(find "$build" -maxdepth 2 -type f -name marlune -perm -u+x | head -n 1)"
[ -n "$marlune" ] || { echo "bench-linux: no marlune in $build" >&2; exit 1; }
# A freshly linked binary counts as private dirty memory of every process
# mapping it until the kernel has written it out.
sync "$marlune" 2>/dev/null || sync
# The floor: the least a tick of this kind costs here, measured in the same run.
floor="$build/marlune_bench_floor"
if [ "$root/tests/linux-e2e/floor.c" -nt "$floor" ]; then
  cc -O2 -o "$floor" "$root/tests/linux-e2e/floor.c" -lxcb
fi
exec python3 "$root/tests/linux-e2e/bench.py" "$marlune" --floor "$floor" "$@"
