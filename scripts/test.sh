#!/usr/bin/env bash
# Builds and runs every test: the source format check, the unit tests
# natively (once more as an unprivileged user where the system must enforce
# permissions) and under the address and undefined-behaviour sanitizers, the
# window tests and the end-to-end start-tick-choose-close runs (with a
# session bus and without) under the thread sanitizer, the checks of the
# Debian package, of the Windows zip and of its installer, a short fuzz run, and the
# end-to-end suites of the real Marlune.exe under Wine and of the Linux
# program. Every build treats warnings as errors.
#
#   scripts/test.sh            everything (see CONTRIBUTING.md for how long)
#   scripts/test.sh --quick    the native unit and window tests alone
#
# JOBS=N sets the build and test parallelism (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
quick=
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
cd "$root"

# Each step says when it starts, so that a slow one shows in the log.
current=
step() { current="$*"; printf '\n=== %s (at %d s)\n' "$*" "$SECONDS"; }
log="$(mktemp)"
# The thread sanitizer's reports and each suite's own log, for the failure report.
reports="$(mktemp -d)"

# The lines of a suite's log that name a failure (GoogleTest, the Linux
# suite, ctest).
failure_lines='^\[  FAILED  \]|^ *failure:|[1-9][0-9]* tests failed out of|\*\*\*(Failed|Timeout|Exception)|^ +[0-9]+ - .*\((Failed|Timeout)\)$'
# Whatever step fails, what explains it is printed before the exit: the
# thread sanitizer's reports, the failed tests' lines of each suite's log and
# the end of the failed step's log.
explain() {
  local f
  printf '\n=== the step "%s" failed (exit %d after %d s)\n' "$current" "$1" "$SECONDS" >&2
  for f in "$reports"/race.*; do
    [ -e "$f" ] || continue
    printf '\n--- thread sanitizer report %s\n' "${f##*/}" >&2
    cat "$f" >&2
  done
  for f in "$reports"/*.log; do
    [ -e "$f" ] || continue
    grep -E "$failure_lines" "$f" >"$f.failures" || continue
    printf '\n--- failures in %s\n' "${f##*/}" >&2
    cat "$f.failures" >&2
  done
  if [ -n "${suite_log:-}" ] && [ -s "$suite_log" ]; then
    printf '\n--- the last lines of %s\n' "${suite_log##*/}" >&2
    tail -n 40 "$suite_log" >&2
  fi
}
finish() {
  local status=$?
  [ $status -ne 0 ] && explain "$status"
  rm -rf "$log" "$reports"
  exit $status
}
trap finish EXIT

# suite NAME COMMAND...: runs one suite, its output (and errors) to the
# terminal, to the closing count and to a log of its own.
suite() {
  suite_log="$reports/$1.log"
  shift
  "$@" 2>&1 | tee "$suite_log" | tee -a "$log"
}

# ctest_suite NAME BUILD-DIR [ctest arguments...]: the tests of one build,
# then why each skipped test skipped.
ctest_suite() {
  local name=$1 dir=$2
  shift 2
  suite "$name" ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
  awk '/^[0-9]+\/[0-9]+ Test: / { test = $3 }
       /: Skipped$/ { getline why; printf "skipped: %s: %s\n", test, why }
       /the unprivileged run is skipped/ { printf "skipped: %s: %s\n", test, $0 }' \
    "$dir/Testing/Temporary/LastTest.log" | sort -u
}

werror=-DMARLUNE_WERROR=ON

if [ -z "$quick" ]; then
  step "source format (scripts/format.sh --check)"
  scripts/format.sh --check
fi

step "unit tests and window tests (native)"
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Debug -DMARLUNE_BENCH=ON $werror >/dev/null
cmake --build build/native -j"$jobs"
ctest_suite native build/native

if [ -z "$quick" ]; then
step "the Debian package (lintian, desktop-file-validate, appstreamcli, man)"
scripts/package.sh deb

step "unit tests (address and undefined-behaviour sanitizers)"
CXX=clang++ cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DMARLUNE_SANITIZE=ON -DMARLUNE_BENCH=OFF $werror >/dev/null
cmake --build build/asan -j"$jobs"
ctest_suite asan build/asan

step "window tests and start-tick-choose-close runs with a session bus and without, under the thread sanitizer"
CXX=clang++ CC=clang cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DMARLUNE_TSAN=ON -DMARLUNE_BENCH=OFF $werror >/dev/null
cmake --build build/tsan -j"$jobs"
export TSAN_OPTIONS="suppressions=$root/tests/tsan/suppressions.txt log_path=$reports/race exitcode=66"
ctest_suite tsan build/tsan -R 'Qt\.|tsan_'
# With a session bus, as on a desktop, Qt talks to it from a thread of its
# own; without one (an X session with no bus, ssh -X) that thread never
# connects. Users run both.
suite tsan-e2e-bus tests/linux-e2e/run.sh build/tsan --filter Choice.SavedAtOnce --session-bus
suite tsan-e2e tests/linux-e2e/run.sh build/tsan --filter Choice.SavedAtOnce
unset TSAN_OPTIONS
if compgen -G "$reports/race.*" >/dev/null; then
  echo "the thread sanitizer reported races" >&2
  exit 1
fi

step "benchmark (figures only)"
build/native/bench/marlune_bench --benchmark_min_time=0.05 | tail -n +4

step "fuzzing the settings file, the drives file, the mount table and the command line (${FUZZ_SECONDS:-20} s)"
suite_log="$reports/fuzz.log"
scripts/fuzz.sh "${FUZZ_SECONDS:-20}" >"$suite_log" 2>&1
tail -n 8 "$suite_log"

step "Marlune.exe under Wine (end to end), its zip and its installer"
scripts/build-win.sh build/win $werror
scripts/package.sh zip build/win
# The installer signed with a throwaway key, then unsigned, as it is built
# without one, for the installer's own suite.
signing=$(mktemp -d)
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=Marlune-test -keyout "$signing/key.pem" \
  -out "$signing/cert.pem" 2>/dev/null
MARLUNE_SIGN_KEY=$signing/key.pem MARLUNE_SIGN_CERT=$signing/cert.pem scripts/package.sh nsis build/win
rm -rf "$signing"
scripts/package.sh nsis build/win
suite wine-e2e tests/e2e/run.sh build/win
suite wine-install tests/e2e/install.sh build/win

step "Marlune.exe on 120- and 192-dpi screens (scaling, the overlay font, a reading at the right edge)"
suite wine-e2e-120dpi env E2E_DPI=120 tests/e2e/run.sh build/win --gtest_filter='*Dpi*:Colours/*'
suite wine-e2e-192dpi env E2E_DPI=192 tests/e2e/run.sh build/win --gtest_filter='*Dpi*:Colours/*'

step "the Linux program on Xvfb with openbox (end to end)"
suite linux-e2e tests/linux-e2e/run.sh build/native

step "the Linux program under KWin, Xfce and openbox on Xvfb and under sway and weston (scripts/desktops.sh --quick)"
suite desktops scripts/desktops.sh build/native --quick
fi

# One closing line over every suite that ran.
sum() { { grep -oE "$1" "$log" || true; } | awk -v f="$2" '{s+=$f} END{print s+0}'; }
passed=$(( $(sum 'tests passed, [0-9]+ tests failed out of [0-9]+' 8) + $(sum '^\[  PASSED  \] [0-9]+ tests?' 4) ))
ctest_skipped=$(grep -c '(Skipped)' "$log" || true)
skipped=$(( ctest_skipped + $(sum '^\[  SKIPPED \] [0-9]+ tests?' 4) ))
second=$(sum '^e2e: [0-9]+ passed, [0-9]+ passed only on a second run' 4)
retried=$(sum '^linux-e2e retries: [0-9]+' 3)
printf "\nall suites: %d passed, 0 failed, %d skipped, %d passed only on a second run, %d actions retried, in %d s\n" \
  "$((passed - ctest_skipped))" "$skipped" "$second" "$retried" "$SECONDS"
