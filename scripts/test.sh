#!/usr/bin/env bash
# Builds and runs every test: the unit tests natively and under the address
# and undefined-behaviour sanitizers, the window tests and one end-to-end run
# under the thread sanitizer, the checks of the Debian package and of the
# Windows zip, a short fuzz run, and the end-to-end suites of the real
# Marlune.exe under Wine and of the Linux program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
cd "$root"

# Each step says when it starts, so that a slow one shows in the log.
step() { printf '\n=== %s (at %d s)\n' "$*" "$SECONDS"; }
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

step "unit tests (native)"
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Debug -DMARLUNE_BENCH=ON >/dev/null
cmake --build build/native -j"$jobs"
ctest --test-dir build/native --output-on-failure -j"$jobs" | tee -a "$log"

step "the Debian package (lintian, desktop-file-validate, appstreamcli, man)"
scripts/package.sh deb

step "unit tests (address and undefined-behaviour sanitizers)"
CXX=clang++ cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DMARLUNE_SANITIZE=ON -DMARLUNE_BENCH=OFF >/dev/null
cmake --build build/asan -j"$jobs"
ctest --test-dir build/asan --output-on-failure -j"$jobs" | tee -a "$log"

step "window tests and one start-tick-choose-close run under the thread sanitizer"
CXX=clang++ CC=clang cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DMARLUNE_TSAN=ON -DMARLUNE_BENCH=OFF >/dev/null
cmake --build build/tsan -j"$jobs"
tsan_logs="$(mktemp -d)"
export TSAN_OPTIONS="suppressions=$root/tests/tsan/suppressions.txt log_path=$tsan_logs/report exitcode=66"
ctest --test-dir build/tsan --output-on-failure -j"$jobs" -R 'Qt\.|TickThread|TickClock' | tee -a "$log"
tests/linux-e2e/run.sh build/tsan --filter Choice.SavedAtOnce | tee -a "$log"
unset TSAN_OPTIONS
if compgen -G "$tsan_logs/report*" >/dev/null; then
  cat "$tsan_logs"/report* >&2
  echo "the thread sanitizer reported the races above" >&2
  exit 1
fi
rm -rf "$tsan_logs"

step "benchmark (figures only)"
build/native/bench/marlune_bench --benchmark_min_time=0.05 | tail -n +4

step "fuzzing the settings file, the drives file, the mount table and the command line (${FUZZ_SECONDS:-20} s)"
scripts/fuzz.sh "${FUZZ_SECONDS:-20}" 2>&1 | tail -n 8

step "Marlune.exe under Wine (end to end)"
scripts/build-win.sh
scripts/package.sh zip build/win
tests/e2e/run.sh build/win | tee -a "$log"

step "Marlune.exe on 120- and 192-dpi screens (scaling and the overlay font)"
E2E_DPI=120 tests/e2e/run.sh build/win --gtest_filter='*Dpi*:Colours/*' | tee -a "$log"
E2E_DPI=192 tests/e2e/run.sh build/win --gtest_filter='*Dpi*:Colours/*' | tee -a "$log"

step "the Linux program on Xvfb with openbox (end to end)"
tests/linux-e2e/run.sh build/native | tee -a "$log"

step "the Linux program under KWin, Xfce and openbox on Xvfb and under sway and weston (scripts/desktops.sh --quick)"
scripts/desktops.sh build/native --quick | tee -a "$log"

# One closing line over every suite that ran.
passed=$(( $(grep -oE 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | awk '{s+=$NF} END{print s+0}') \
         + $(grep -oE '^\[  PASSED  \] [0-9]+ tests?' "$log" | awk '{s+=$4} END{print s+0}') ))
skipped=$(( $(grep -c '(Skipped)' "$log" || true) \
          + $(grep -oE '^\[  SKIPPED \] [0-9]+ tests?' "$log" | awk '{s+=$4} END{print s+0}') ))
second=$(grep -oE '^e2e: [0-9]+ passed, [0-9]+ passed only on a second run' "$log" | awk '{s+=$4} END{print s+0}')
retried=$(grep -oE '^linux-e2e retries: [0-9]+' "$log" | awk '{s+=$3} END{print s+0}')
printf "\nall suites: %d passed, 0 failed, %d skipped, %d passed only on a second run, %d actions retried, in %d s\n" \
  "$((passed - $(grep -c "(Skipped)" "$log" || true)))" "$skipped" "$second" "$retried" "$SECONDS"
