#!/usr/bin/env bash
# Builds Marlune.exe and runs it under Wine on the current X display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build-win.sh"

if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<MSG
There is no X display (DISPLAY is not set), so Marlune cannot be shown.
Start one, for instance:  Xvfb :1 -screen 0 1024x768x24 &  export DISPLAY=:1
On Windows, just run build/win/Marlune.exe (copy it anywhere; it needs no DLL).
MSG
  exit 1
fi

export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-marlune}
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1
echo "Marlune runs on $DISPLAY (settings in $WINEPREFIX/drive_c/Marlune.log); close its window to end it."
exec wine explorer /desktop=shell,1024x768 "$root/build/win/Marlune.exe"
