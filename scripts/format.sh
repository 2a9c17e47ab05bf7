#!/usr/bin/env bash
# Checks or applies the C++ style (.clang-format, and tests/e2e/.clang-format
# for the Wine suite) over every C++ source in git; build folders, where the
# generated files lie, are not in git.
#
#   scripts/format.sh [--check]   lists the files a reformat would change, exit 1 if any
#   scripts/format.sh --fix       reformats them in place
#
# CLANG_FORMAT names the clang-format to use (default: clang-format, version
# 14 on Debian 12, which scripts/setup.sh installs; other versions break
# some lines differently).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mode=${1:---check}
case $mode in
  --check|--fix) ;;
  *) echo "usage: $0 [--check|--fix]" >&2; exit 2 ;;
esac
tool=${CLANG_FORMAT:-clang-format}
command -v "$tool" >/dev/null || { echo "format: $tool is missing (run scripts/setup.sh)" >&2; exit 2; }

mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c')
if [ "$mode" = --fix ]; then
  "$tool" -i --style=file "${files[@]}"
  echo "format: ${#files[@]} files formatted with $("$tool" --version)"
  exit 0
fi

changed=0 lines=0
for f in "${files[@]}"; do
  n=$("$tool" --style=file "$f" | diff "$f" - | grep -c '^[<>]' || true)
  if [ "$n" -gt 0 ]; then
    echo "  $f: $n lines"
    changed=$((changed + 1)) lines=$((lines + n))
  fi
done
if [ $changed -gt 0 ]; then
  echo "format: $changed of ${#files[@]} files are not in the style ($lines lines differ);" \
       "scripts/format.sh --fix reformats them ($("$tool" --version))" >&2
  exit 1
fi
echo "format: all ${#files[@]} files in the style"
