#!/usr/bin/env bash
# Builds and runs every test: the unit tests natively and under the address
# and undefined-behaviour sanitizers, a short fuzz run, and the end-to-end
# suite of the real Marlune.exe under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
cd "$root"

step() { printf '\n=== %s\n' "$*"; }

step "unit tests (native)"
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Debug -DMARLUNE_BENCH=ON >/dev/null
cmake --build build/native -j"$jobs"
ctest --test-dir build/native --output-on-failure -j"$jobs"

step "unit tests (address and undefined-behaviour sanitizers)"
CXX=clang++ cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DMARLUNE_SANITIZE=ON -DMARLUNE_BENCH=OFF >/dev/null
cmake --build build/asan -j"$jobs"
ctest --test-dir build/asan --output-on-failure -j"$jobs"

step "benchmark (figures only)"
build/native/bench/marlune_bench --benchmark_min_time=0.05 | tail -n +4

step "fuzzing the settings file (${FUZZ_SECONDS:-20} s)"
scripts/fuzz.sh "${FUZZ_SECONDS:-20}" 2>&1 | tail -n 5

step "Marlune.exe under Wine (end to end)"
scripts/build-win.sh
tests/e2e/run.sh build/win
