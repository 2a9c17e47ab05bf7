#!/usr/bin/env bash
# Start to the first reading pixel, in milliseconds over several runs, with
# the min, median and max: of the Linux program, each run on a fresh Xvfb
# with openbox (tests/linux-e2e/firstreading.py), or with --wine of
# Marlune.exe under Wine (marlune_meter first). Both at an interval of 1000 ms
# unless told, so that a first reading that waited for the interval shows.
# Figures only; nothing here passes or fails.
#
#   scripts/first-reading.sh [build-dir] [--runs N] [--interval MS]          # default build/native
#   scripts/first-reading.sh --wine [build-dir] [--runs N] [--interval MS]   # default build/win
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" = --wine ]; then
  shift
  source "$root/tests/e2e/wine-env.sh"
  build=$E2E_ROOT/build/win
  if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
  e2e_setup "$build"
  wine 'C:\e2e\marlune_meter.exe' first "$@" | tr -d '\r' &
  E2E_CHILD=$!
  wait "$E2E_CHILD"
else
  build=$root/build/native
  if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
  exec python3 "$root/tests/linux-e2e/firstreading.py" "$build/marlune" "$@"
fi
