#!/usr/bin/env bash
# scripts/fuzz-long.sh [--seconds S] [--workers N] [--corpus DIR] [target...]
# A long fuzz run, not part of the test suite: every target named (all of
# fuzz/ by default) runs at once for S seconds (default 120), the N worker
# processes (default: the cores, at most 8) shared evenly among them, at
# least one each. The workers of a target share its corpus folder
# DIR/<target> (default build/fuzz/corpus, the one scripts/fuzz.sh uses), so
# each picks up what the others find; at the end the folder is cut down to
# the inputs that add coverage, and the next run starts from those.
# Prints the executions of every target and the total; exit code 1 when a
# target found a fault (logs in build/fuzz/long, inputs in build/fuzz/artifacts).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/fuzz/common.sh"

usage() {
  sed -n '2p' "$0" | sed 's/^# /usage: /' >&2
  exit 2
}

seconds=120
workers="$(nproc)"
((workers > 8)) && workers=8
corpus_root="$fuzz_build_dir/corpus"
targets=()
while (($#)); do
  case "$1" in
    --seconds) [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || usage; seconds="$2"; shift 2 ;;
    --workers) [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || usage; workers="$2"; shift 2 ;;
    --corpus) [[ -n "${2:-}" ]] || usage; corpus_root="$(mkdir -p "$2" && cd "$2" && pwd)"; shift 2 ;;
    -*) usage ;;
    *) targets+=("$(fuzz_target_name "$1")"); shift ;;
  esac
done
((${#targets[@]})) || mapfile -t targets < <(fuzz_all_targets)
per_target=$((workers / ${#targets[@]}))
((per_target >= 1)) || per_target=1

fuzz_build "${targets[@]}"

logs="$fuzz_build_dir/long"
rm -rf "$logs"
mkdir -p "$logs"
pids=()
# Ours only, by process id: the workers this script started.
trap 'kill "${pids[@]}" 2>/dev/null || true' INT TERM EXIT

printf 'fuzz-long: %d targets, %d workers each, %d s, corpus in %s\n' \
  "${#targets[@]}" "$per_target" "$seconds" "$corpus_root"
declare -A worker_target
for target in "${targets[@]}"; do
  corpus="$corpus_root/$target"
  artifacts="$fuzz_build_dir/artifacts/$target"
  mkdir -p "$artifacts"
  fuzz_seed "$target" "$corpus"
  for ((k = 1; k <= per_target; ++k)); do
    "$fuzz_build_dir/fuzz/$target" -max_total_time="$seconds" -max_len="$(fuzz_max_len "$target")" -timeout=20 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$logs/$target-$k.log" 2>&1 &
    pids+=("$!")
    worker_target[$!]="$target"
  done
done

declare -A target_status
for pid in "${pids[@]}"; do
  status=0
  wait "$pid" || status=$?
  target="${worker_target[$pid]}"
  if ((status != 0)) && [[ "${target_status[$target]:-0}" == 0 ]]; then
    target_status[$target]="$status"
  fi
done
pids=()

# Workers keep what is new to each of them, so the folder holds repeats; only
# the inputs that add coverage are kept for the next run.
for target in "${targets[@]}"; do
  corpus="$corpus_root/$target"
  merged="$corpus_root/.$target.merging"
  rm -rf "$merged"
  mkdir -p "$merged"
  if "$fuzz_build_dir/fuzz/$target" -merge=1 -max_len="$(fuzz_max_len "$target")" -timeout=20 \
       "$merged" "$corpus" >"$logs/$target-merge.txt" 2>&1; then
    rm -rf "$corpus"
    mv "$merged" "$corpus"
  else
    rm -rf "$merged"
  fi
done

total=0
failed=0
for target in "${targets[@]}"; do
  status="${target_status[$target]:-0}"
  fuzz_summary "$target" "$corpus_root/$target" "$status" "$logs/$target"-*.log
  total=$((total + $(fuzz_runs "$logs/$target"-*.log)))
  ((status == 0)) || failed=1
done
printf 'fuzz-long: %d runs in total in %d s\n' "$total" "$seconds"
exit "$failed"
