#!/usr/bin/env bash
# CPU time per tick of the real Marlune.exe at a 100 ms interval under Wine,
# beside the reference program that makes only the same paint calls, both
# measured with GetProcessTimes over the same seconds (30 by default).
#
#   scripts/bench-wine.sh [build-dir] [--seconds S]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/wine-env.sh"
build=$E2E_ROOT/build/win
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
e2e_setup "$build"
wine 'C:\e2e\marlune_meter.exe' bench "$@" &
E2E_CHILD=$!
wait "$E2E_CHILD"
