#!/usr/bin/env bash
# Runs the end-to-end suite against the real Marlune.exe under Wine on a
# private Xvfb display in a fresh prefix, and exits with the suite's status.
#
#   tests/e2e/run.sh [build-dir] [gtest arguments...]
#
# build-dir defaults to build/win (after: cmake --build build/win).
# E2E_SHOTS=dir saves screenshots (the restored window, the open lists, the
# boxes, the overlay) as PNGs there; E2E_KEEP=1
# keeps the temporary prefix; E2E_DPI=120 runs on a 120-dpi screen;
# E2E_HOST_FONTS=1 lets the host's fonts into the prefix (see wine-env.sh).
#
# The closing line, "e2e: P passed, S passed only on a second run, F failed,
# K skipped", counts every test once: P at the first run, S at the second.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

build=${1:-$E2E_ROOT/build/win}
[ $# -gt 0 ] && shift
e2e_setup "$build"

echo "display $DISPLAY, prefix $WINEPREFIX"
if [ -n "${E2E_SHOTS:-}" ]; then
  mkdir -p "$E2E_SHOTS"
  E2E_SHOTS=$(cd "$E2E_SHOTS" && pwd)
  export E2E_SHOTS_UNIX=$E2E_SHOTS
  # The suite writes its screenshots through the prefix's Z: drive.
  export E2E_SHOTS="Z:${E2E_SHOTS//\//\\}"
fi
# run_suite <log> <gtest arguments...>: the suite's output to the terminal
# and, without Wine's CRs, to <log>; the suite's status. In the background,
# so that an interrupt reaches the clean-up at once instead of after the suite.
run_suite() {
  local log=$1
  shift
  {
    timeout --kill-after=10 420 wine 'C:\e2e\marlune_e2e.exe' --gtest_color=no "$@" | tr -d '\r' | tee "$log"
    exit "${PIPESTATUS[0]}"
  } &
  E2E_CHILD=$!
  wait "$E2E_CHILD"
  local rc=$?
  E2E_CHILD=
  return $rc
}

out="$E2E_TMP/suite.out"
run_suite "$out" "$@"
status=$?
[ $status -eq 124 ] && echo "the suite ran out of time (7 minutes)" >&2

# Synthetic clicks under Wine now and then land while the window system is
# still finishing a list's mouse capture. A test that failed gets one more
# run on its own; one that fails twice fails the run. The closing line counts
# the tests that passed only on their second run, so that flakiness shows.
count() { grep -cE "$1" "$2" 2>/dev/null || true; }
finished=$(count '^\[==========\] [0-9]+ tests? from .* ran\.' "$out")
passed=$(count '^\[       OK \] .* \([0-9]+ ms\)$' "$out")
skipped=$(count '^\[  SKIPPED \] .* \([0-9]+ ms\)$' "$out")
failed_first=$(sed -n 's/^\[  FAILED  \] \([^ ,]*\).* ([0-9]* ms)$/\1/p' "$out" | sort -u)
second=0 failed=$(printf '%s\n' "$failed_first" | grep -c . || true)
if [ $status -ne 0 ] && [ $status -ne 124 ] && [ "$failed" -gt 0 ]; then
  filter=$(printf '%s\n' "$failed_first" | paste -sd: -)
  echo
  echo "=== once more, on their own: $filter"
  out2="$E2E_TMP/again.out"
  run_suite "$out2" --gtest_filter="$filter"
  status=$?
  second=$(count '^\[       OK \] .* \([0-9]+ ms\)$' "$out2")
  again=$(sed -n 's/^\[       OK \] \([^ ,]*\).* ([0-9]* ms)$/\1/p' "$out2" | paste -sd: -)
  failed=$((failed - second))
  [ -n "$again" ] && echo "passed only on a second run: $again"
fi
# A suite that did not finish (crash, time-out) fails the run whatever it counted.
[ "$finished" -eq 0 ] && [ $status -eq 0 ] && status=1
[ $status -ne 0 ] && [ "$failed" -eq 0 ] && failed=1
echo "e2e: $passed passed, $second passed only on a second run, $failed failed, $skipped skipped$([ "$finished" -eq 0 ] && echo ', the suite did not finish')"
if [ -n "${E2E_SHOTS_UNIX:-}" ]; then
  for bmp in "$E2E_SHOTS_UNIX"/*.bmp; do
    [ -e "$bmp" ] || continue
    command -v convert >/dev/null 2>&1 && convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  done
  e2e_shot "$E2E_SHOTS_UNIX/end.png"
  echo "screenshots in $E2E_SHOTS_UNIX"
fi
exit $status
