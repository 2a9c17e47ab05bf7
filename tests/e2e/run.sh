#!/usr/bin/env bash
# Runs the end-to-end suite against the real Marlune.exe under Wine on a
# private Xvfb display in a fresh prefix, and exits with the suite's status.
#
#   tests/e2e/run.sh [build-dir] [gtest arguments...]
#
# build-dir defaults to build/win (after: cmake --build build/win).
# E2E_SHOTS=dir saves a screenshot of the display at the end; E2E_KEEP=1
# keeps the temporary prefix.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

build=${1:-$E2E_ROOT/build/win}
[ $# -gt 0 ] && shift
e2e_setup "$build"

echo "display $DISPLAY, prefix $WINEPREFIX"
timeout --kill-after=10 540 wine 'C:\e2e\marlune_e2e.exe' --gtest_color=no "$@"
status=$?
[ $status -eq 124 ] && echo "the suite ran out of time (9 minutes)" >&2
if [ -n "${E2E_SHOTS:-}" ]; then mkdir -p "$E2E_SHOTS" && e2e_shot "$E2E_SHOTS/end.png"; fi
exit $status
