#!/usr/bin/env bash
# Two real marlune instances saving into one settings folder, and a third
# process reading the file as fast as it can; prints the reads and how many
# found the file empty, torn or missing.
#
#   scripts/readerloop-linux.sh [BUILD-DIR] [--seconds S] [--cases normal,readonly-folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="build/native"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build="$1"; shift; fi
for tool in Xvfb openbox xdotool xprop xwininfo setpriv python3; do
  command -v "$tool" >/dev/null || { echo "readerloop: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
exec python3 "$root/tests/linux-e2e/readerloop.py" "$build" "$@"
