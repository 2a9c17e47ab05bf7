#!/usr/bin/env bash
# Builds Marlune and runs it on the current X display.
#
#   scripts/run.sh            the native Linux program (Qt 6)
#   scripts/run.sh --wine     Marlune.exe under Wine
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

no_display() {
  cat >&2 <<MSG
There is no X display (DISPLAY is not set), so Marlune cannot be shown.
Start one, for instance:  Xvfb :1 -screen 0 1024x768x24 &  export DISPLAY=:1
$1
MSG
  exit 1
}

if [ "${1:-}" = "--wine" ]; then
  shift
  "$root/scripts/build-win.sh"
  [ -n "${DISPLAY:-}" ] || no_display "On Windows, just run build/win/Marlune.exe (copy it anywhere; it needs no DLL)."
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-marlune}
  [ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1
  echo "Marlune.exe runs on $DISPLAY (settings in $WINEPREFIX/drive_c/Marlune.log); close its window to end it."
  exec wine explorer /desktop=shell,1024x768 "$root/build/win/Marlune.exe" "$@"
fi

build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARLUNE_TESTS=OFF -DMARLUNE_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target marlune
[ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || no_display "Or run it on your desktop session: $build/marlune"
echo "Marlune runs on ${DISPLAY:-$WAYLAND_DISPLAY} (settings in ${XDG_CONFIG_HOME:-$HOME/.config}/marlune); close its window to end it."
exec "$build/marlune" "$@"
