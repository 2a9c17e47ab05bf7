# Sourced by run.sh, scripts/soak.sh and scripts/bench-wine.sh: a private
# X display and a fresh Wine prefix with a Windows-like desktop, torn down on
# exit whatever happens.
#
#   e2e_setup <build-dir>   sets E2E_BUILD, DISPLAY, WINEPREFIX; copies the programs to C:\e2e
#   e2e_wine <args...>      runs wine in that prefix (stdout and exit status kept)
#   e2e_shot <file.png>     screenshot of the whole display

E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
E2E_TMP=
E2E_XVFB_PID=

E2E_CHILD=

e2e_cleanup() {
  if [ -n "$E2E_CHILD" ]; then kill "$E2E_CHILD" 2>/dev/null || true; fi
  if [ -n "$WINEPREFIX" ] && [ -d "$WINEPREFIX" ]; then
    WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$WINEPREFIX wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "$E2E_XVFB_PID" ]; then
    kill "$E2E_XVFB_PID" 2>/dev/null || true
    wait "$E2E_XVFB_PID" 2>/dev/null || true
  fi
  if [ -n "$E2E_TMP" ] && [ -z "${E2E_KEEP:-}" ]; then rm -rf "$E2E_TMP"; fi
}

e2e_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "missing: $tool (install it to run the end-to-end checks)" >&2; exit 2; }
  done
}

e2e_setup() {
  local build=${1:-$E2E_ROOT/build/win}
  case $build in /*) ;; *) build=$PWD/$build ;; esac
  E2E_BUILD=$build
  e2e_need wine wineserver wineboot Xvfb
  local f
  for f in Marlune.exe tests/e2e/marlune_e2e.exe tests/e2e/marlune_meter.exe tests/e2e/marlune_reference.exe; do
    [ -f "$E2E_BUILD/$f" ] || { echo "missing: $E2E_BUILD/$f (build it first: cmake --build $E2E_BUILD)" >&2; exit 2; }
  done

  trap e2e_cleanup EXIT
  trap 'exit 130' INT TERM
  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/marlune-e2e.XXXXXX")

  # A display number nobody uses.
  local n=
  for n in $(seq 90 250); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
  done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$E2E_XVFB_PID" 2>/dev/null || { echo "Xvfb did not start:" >&2; cat "$E2E_TMP/xvfb.log" >&2; exit 2; }
    sleep 0.1
  done

  export WINEPREFIX=$E2E_TMP/prefix WINEDEBUG=-all WINEARCH=win64
  # No Mono or Gecko installers: the programs need neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot -i >"$E2E_TMP/wineboot.log" 2>&1 || { echo "wineboot failed:" >&2; cat "$E2E_TMP/wineboot.log" >&2; exit 2; }
  # Every program opens on one virtual desktop with a taskbar; unlike
  # "explorer /desktop=...", starting programs directly keeps their stdout
  # and exit status.
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1024x768 /f >/dev/null 2>&1
  # E2E_DPI=120 gives the screen another resolution, for the scaling checks.
  if [ -n "${E2E_DPI:-}" ]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$E2E_DPI" /f >/dev/null 2>&1
    wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
      /v LogPixels /t REG_DWORD /d "$E2E_DPI" /f >/dev/null 2>&1
    wineserver -k >/dev/null 2>&1 || true
  fi
  wineserver -w

  # A second drive, E:, so that the drive list has more than C:.
  mkdir -p "$E2E_TMP/drive-e"
  ln -sfn "$E2E_TMP/drive-e" "$WINEPREFIX/dosdevices/e:"

  local c=$WINEPREFIX/drive_c/e2e
  mkdir -p "$c"
  cp "$E2E_BUILD/Marlune.exe" "$E2E_BUILD"/tests/e2e/marlune_*.exe "$c/"
}

e2e_wine() { wine "$@"; }

e2e_shot() {
  command -v xwd >/dev/null 2>&1 && command -v convert >/dev/null 2>&1 || { echo "no xwd/convert for screenshots" >&2; return 1; }
  xwd -root -display "$DISPLAY" | convert xwd:- "$1"
}
