#!/usr/bin/env bash
# The native Marlune, a floor and conky side by side on one private Xvfb with
# openbox, all refreshing every 100 ms for the same seconds (20 by default).
# The floor is a minimal C program making the same wake, volume query and
# raise request (tests/linux-e2e/floor.c). Quiet ticks read a tmpfs of the
# benchmark's own whose reading never changes; changed ticks read another one
# written to all the time. It prints CPU per tick of each and of the X server,
# RSS, USS and private dirty memory (the settings window never shown, then
# once shown), each ratio to the floor and to conky; then each program's start
# to its first drawing on the screen and marlune's first show (from the
# request to show the settings window to its last drawing), each over a few
# starts (--starts, 7), min, median and max; and ends with the "ratio ...: R"
# lines for scripts and "fonts listed: N" (the memory ratios only where
# fontconfig lists 2,000 fonts or more). A user's desktop has that many: as
# root, the benchmark installs Debian's Noto, DejaVu and Liberation fonts
# where fewer are listed. With --soak, a 1 ms interval for 100,000 ticks (or
# TICKS), printing memory as it goes. Figures only: nothing passes or fails.
# As root, so that it can mount its tmpfs.
#
#   scripts/bench-linux.sh [build-dir] [--seconds S] [--starts N] [--soak [TICKS]] [--every S]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/linux-e2e"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
for tool in Xvfb openbox conky; do
  command -v "$tool" >/dev/null || { echo "bench-linux: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
# A desktop's font set, and the DAMAGE extension's client library for firstpixel.c.
if [ "$(id -u)" = 0 ] && [ "$(fc-list | wc -l)" -lt 2000 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends \
    fonts-noto-core fonts-noto-extra fonts-noto-ui-core fonts-noto-ui-extra fonts-noto-mono fonts-noto-cjk \
    fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-liberation2 >/dev/null
fi
if [ "$(id -u)" = 0 ] && ! pkg-config --exists xcb-damage; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends \
    libxcb-damage0-dev >/dev/null
fi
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
firstpixel="$build/marlune_bench_firstpixel"
if [ "$root/tests/linux-e2e/firstpixel.c" -nt "$firstpixel" ]; then
  cc -O2 -o "$firstpixel" "$root/tests/linux-e2e/firstpixel.c" -lxcb -lxcb-damage
fi
exec python3 "$root/tests/linux-e2e/bench.py" "$marlune" --floor "$floor" --firstpixel "$firstpixel" "$@"
