#!/usr/bin/env bash
# Runs unit tests as an unprivileged user, where the system itself enforces
# file permissions that root passes over.
#
#   tests/run_unprivileged.sh <test-program> [gtest arguments...]
#
# As root it switches to nobody with setpriv, in a fresh folder that only
# nobody can use; as anyone else it runs the tests as they are. Exits 77
# (skipped) when it cannot switch.
set -u
program=$1
shift
if [ "$(id -u)" != 0 ]; then
  exec "$program" "$@"
fi
if ! command -v setpriv >/dev/null 2>&1; then
  echo "setpriv (util-linux) is missing: the unprivileged run is skipped"
  exit 77
fi
if ! group=$(id -gn nobody 2>/dev/null); then
  echo "there is no user nobody: the unprivileged run is skipped"
  exit 77
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/marlune-unprivileged.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
# A copy nobody may run, wherever the build folder lives.
cp "$program" "$dir/tests" && chmod 755 "$dir" "$dir/tests" || exit 1
mkdir "$dir/home" && chown nobody "$dir/home" && chmod 700 "$dir/home" || exit 1
cd "$dir/home" || exit 1
TMPDIR=$dir/home HOME=$dir/home setpriv --reuid=nobody --regid="$group" --clear-groups -- "$dir/tests" "$@"
