#!/usr/bin/env bash
# Soak of the real Marlune.exe under Wine: interval 1 ms from the settings
# file, until 100,000 ticks have passed at the rate the system's timer gives
# (measured first), printing working set, private bytes and handle count at
# start, every 30 s and at the end; fails if a box ever appeared, the program
# ended, or the reading is wrong at the end. Prints figures, asserts no timing.
#
#   scripts/soak.sh [build-dir] [--ticks N] [--seconds S] [--every S]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/wine-env.sh"
build=$E2E_ROOT/build/win
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
e2e_setup "$build"
wine 'C:\e2e\marlune_meter.exe' soak "$@" &
E2E_CHILD=$!
wait "$E2E_CHILD"
status=$?
E2E_CHILD=
[ -n "${E2E_SHOTS:-}" ] && mkdir -p "$E2E_SHOTS" && e2e_shot "$E2E_SHOTS/soak-end.png"
exit $status
