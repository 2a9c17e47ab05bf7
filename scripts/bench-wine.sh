#!/usr/bin/env bash
# CPU time per tick of the real Marlune.exe at a 100 ms interval under Wine,
# beside three reference programs: one that makes only the tick's paint calls;
# one that makes every call a tick must make (the paint steps, the space query
# and the colour look-ups, in the program's order) from a window-less timer;
# and one making the same calls from a timer of windows like the program's,
# through a message loop like the program's. The four take turns, each ticking
# alone for S seconds (6) in each of R rounds (5); it prints every round and
# the ratios of the medians against each reference.
#
#   scripts/bench-wine.sh [build-dir] [--seconds S] [--rounds R]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/wine-env.sh"
build=$E2E_ROOT/build/win
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
e2e_setup "$build"
wine 'C:\e2e\marlune_meter.exe' bench "$@" &
E2E_CHILD=$!
wait "$E2E_CHILD"
