#!/usr/bin/env bash
# scripts/fuzz.sh [seconds] [target...]
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build/fuzz and
# runs them one after another. The seconds (default 60) are the whole run's,
# shared evenly by the targets (at least 1 s each); the targets are named as
# in fuzz/ ("drive_map" or "drive_map_fuzz"), every one when none is named.
# Each keeps its corpus in build/fuzz/corpus/<target>: the seeds, and what
# earlier runs found. One closing line per target, then the total; exit code
# 1 when a target found a fault (its log in build/fuzz/logs, the input that
# caused it in build/fuzz/artifacts).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/fuzz/common.sh"

seconds=60
if [[ $# -gt 0 && "$1" =~ ^[0-9]+$ ]]; then
  seconds="$1"
  shift
fi
targets=()
for name in "$@"; do
  targets+=("$(fuzz_target_name "$name")")
done
((${#targets[@]})) || mapfile -t targets < <(fuzz_all_targets)
each=$((seconds / ${#targets[@]}))
((each >= 1)) || each=1

fuzz_build "${targets[@]}"

failed=0
total=0
for target in "${targets[@]}"; do
  corpus="$fuzz_build_dir/corpus/$target"
  log="$fuzz_build_dir/logs/$target.log"
  artifacts="$fuzz_build_dir/artifacts/$target"
  mkdir -p "$(dirname "$log")" "$artifacts"
  fuzz_seed "$target" "$corpus"
  status=0
  "$fuzz_build_dir/fuzz/$target" -max_total_time="$each" -max_len="$(fuzz_max_len "$target")" -timeout=20 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
  fuzz_summary "$target" "$corpus" "$status" "$log"
  total=$((total + $(fuzz_runs "$log")))
  ((status == 0)) || failed=1
done
if ((failed)); then
  printf 'fuzz: %d runs in total; FAULTS FOUND, logs in %s/logs\n' "$total" "$fuzz_build_dir"
  exit 1
fi
printf 'fuzz: %d runs in total over %d targets, no fault\n' "$total" "${#targets[@]}"
