#!/usr/bin/env bash
# Runs a command with DISPLAY on a private Xvfb of its own (1024x768, 24-bit,
# 96 dpi), ended when the command ends: the overlay draws on a real X server
# even where Qt itself runs offscreen.
#
#   tests/qt/on_xvfb.sh <program> [arguments...]
set -u
command -v Xvfb >/dev/null || { echo "on_xvfb: Xvfb is missing (run scripts/setup.sh)" >&2; exit 1; }
number=$(mktemp)
trap 'rm -f "$number"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do
  [ -s "$number" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if ! [ -s "$number" ]; then
  echo "on_xvfb: Xvfb did not start" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
DISPLAY=":$(tr -d '\n' <"$number")" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
