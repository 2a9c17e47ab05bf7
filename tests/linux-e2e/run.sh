#!/usr/bin/env bash
# The end-to-end suite of the real marlune on a private Xvfb with openbox.
# Needs marlune and marlune_overlay_probe built in the given folder; mapping a
# drive to a tmpfs of known size needs root (those tests are skipped without).
#
#   tests/linux-e2e/run.sh BUILD-DIR [--filter TEXT] [--shots DIR] [--session-bus]
#
# The programs see a pinned environment (xsession.py), never the caller's
# desktop; with --session-bus they reach a private session bus, started for
# the run with dbus-run-session, as they would a desktop's.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 BUILD-DIR [--filter TEXT] [--shots DIR] [--session-bus]" >&2; exit 2; }
for tool in Xvfb openbox xdotool xprop xwininfo import python3; do
  command -v "$tool" >/dev/null || { echo "linux-e2e: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
for arg in "$@"; do
  if [ "$arg" = --session-bus ]; then
    command -v dbus-run-session >/dev/null || { echo "linux-e2e: dbus-run-session is missing (run scripts/setup.sh)" >&2; exit 1; }
    exec dbus-run-session -- python3 "$here/e2e.py" "$@"
  fi
done
exec python3 "$here/e2e.py" "$@"
