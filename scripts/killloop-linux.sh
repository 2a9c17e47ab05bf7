#!/usr/bin/env bash
# kill -9 of the real marlune at random moments during rapid saves, in a
# normal folder, a folder it may not write (as nobody), beside another user's
# stale temporary files and with two instances at once; prints what the
# settings file held after each case's kills.
#
#   scripts/killloop-linux.sh [BUILD-DIR] [--runs N] [--jobs J] [--cases a,b] [--seed S]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="build/native"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build="$1"; shift; fi
for tool in Xvfb openbox xdotool xprop xwininfo setpriv python3; do
  command -v "$tool" >/dev/null || { echo "killloop: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
exec python3 "$root/tests/linux-e2e/killloop.py" "$build" "$@"
