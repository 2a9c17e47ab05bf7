# Sourced by run.sh, scripts/soak.sh and scripts/bench-wine.sh: a private
# X display and a fresh Wine prefix with a Windows-like desktop, torn down on
# exit whatever happens.
#
#   e2e_setup <build-dir>   sets E2E_BUILD, DISPLAY, WINEPREFIX; copies the programs to C:\e2e
#   e2e_wine <args...>      runs wine in that prefix (stdout and exit status kept)
#   e2e_shot <file.png>     screenshot of the whole display
#
# The prefix sees only the fonts chosen here, whatever the host has installed:
# Wine's own from fonts-wine (Tahoma for captions and boxes), and Lato from
# fonts-lato, whose heavy "Lato Black" stands in for "Arial Black". E2E_HOST_FONTS=1 lets the host's fonts in instead, to compare.
# Drives E: and F: are small RAM disks of the run's own (mounting needs root),
# so that their readings stay exact while the host's disk under C: moves.

E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
E2E_TMP=
E2E_XVFB_PID=
E2E_MOUNTS=()
E2E_CHILD=

# The face that stands in for "Arial Black", and the package that brings it.
E2E_FONT_DIR=/usr/share/fonts/truetype/lato
E2E_FONT_FILE=Lato-Black.ttf
E2E_FONT_FACE="Lato Black"
E2E_FONT_PACKAGE=fonts-lato
# Wine's own fonts. This Wine looks for them only through fontconfig.
E2E_WINE_FONT_DIR=/usr/share/wine/fonts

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
  # The RAM disks go even with E2E_KEEP: a kept prefix is for looking at.
  local m
  for m in "${E2E_MOUNTS[@]}"; do
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || echo "could not unmount $m" >&2
  done
  E2E_MOUNTS=()
  if [ -n "$E2E_TMP" ] && [ -z "${E2E_KEEP:-}" ]; then rm -rf --one-file-system "$E2E_TMP"; fi
}

e2e_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "missing: $tool (install it to run the end-to-end checks)" >&2; exit 2; }
  done
}

# RAM disks left behind by runs that were killed outright, so that no trap
# ran: each run folder names the shell that made it.
e2e_sweep_mounts() {
  local m owner
  for m in $(awk '$1 == "marlune-e2e" && $3 == "tmpfs" {print $2}' /proc/mounts 2>/dev/null); do
    owner=$(cat "${m%/volume-*}/owner" 2>/dev/null)
    [ -n "$owner" ] && kill -0 "$owner" 2>/dev/null && continue
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
  done
}

# e2e_volume <letter> <size in MB> <MB taken | full>: a RAM disk of exactly
# that size as drive <letter>:, with that much of it taken by one file.
e2e_volume() {
  local letter=$1 size=$2 fill=$3 dir=$E2E_TMP/volume-$1
  mkdir -p "$dir"
  mount -t tmpfs -o "size=${size}m,mode=0777" marlune-e2e "$dir" 2>/dev/null || { rmdir "$dir"; return 1; }
  E2E_MOUNTS+=("$dir")
  if [ "$fill" = full ]; then
    head -c $((size * 1048576)) /dev/zero >"$dir/taken" 2>/dev/null || true
  else
    head -c $((fill * 1048576)) /dev/zero >"$dir/taken"
  fi
  ln -sfn "$dir" "$WINEPREFIX/dosdevices/$letter:"
}

# A fontconfig of the run's own: only Wine's fonts, the stand-in's folder and
# fixed smoothing rules, so that neither the host's fonts nor its rendering
# settings reach the prefix.
e2e_fonts() {
  [ -n "${E2E_HOST_FONTS:-}" ] && return 0
  [ -f "$E2E_FONT_DIR/$E2E_FONT_FILE" ] || {
    echo "missing: $E2E_FONT_DIR/$E2E_FONT_FILE (install $E2E_FONT_PACKAGE, see scripts/setup.sh)" >&2
    exit 2
  }
  mkdir -p "$E2E_TMP/fontconfig/cache"
  cat >"$E2E_TMP/fontconfig/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$E2E_WINE_FONT_DIR</dir>
  <dir>$E2E_FONT_DIR</dir>
  <cachedir>$E2E_TMP/fontconfig/cache</cachedir>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
  </match>
</fontconfig>
CONF
  export FONTCONFIG_FILE=$E2E_TMP/fontconfig/fonts.conf
  unset FONTCONFIG_PATH FONTCONFIG_SYSROOT
}

e2e_setup() {
  local build=${1:-$E2E_ROOT/build/win}
  case $build in /*) ;; *) build=$PWD/$build ;; esac
  E2E_BUILD=$build
  e2e_need wine wineserver wineboot Xvfb
  # The prefix's Windows takes its regional settings and code pages from the
  # locale, and Wine reaches for a session bus and an input method when a
  # desktop session offers them: the same for every run, a user's desktop
  # session included.
  export LC_ALL=C.UTF-8 LANG=C.UTF-8 DBUS_SESSION_BUS_ADDRESS=disabled:
  unset LANGUAGE XMODIFIERS GTK_IM_MODULE QT_IM_MODULE
  local f
  for f in Marlune.exe tests/e2e/marlune_e2e.exe tests/e2e/marlune_meter.exe tests/e2e/marlune_reference.exe; do
    [ -f "$E2E_BUILD/$f" ] || { echo "missing: $E2E_BUILD/$f (build it first: cmake --build $E2E_BUILD)" >&2; exit 2; }
  done

  trap e2e_cleanup EXIT
  trap 'exit 130' INT TERM
  e2e_sweep_mounts
  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/marlune-e2e.XXXXXX")
  echo $$ >"$E2E_TMP/owner"

  # A display number nobody uses. Runs started side by side can pick the same
  # one: the server whose number the lock file holds has it, the other one
  # goes on to the next number.
  local n= i
  for n in $(seq 90 250); do
    { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    for i in $(seq 1 100); do
      kill -0 "$E2E_XVFB_PID" 2>/dev/null || break
      [ -e "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$E2E_XVFB_PID" ] && break
      sleep 0.1
    done
    kill -0 "$E2E_XVFB_PID" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ] && break
    wait "$E2E_XVFB_PID" 2>/dev/null
    E2E_XVFB_PID=
  done
  [ -n "$E2E_XVFB_PID" ] || { echo "Xvfb did not start:" >&2; cat "$E2E_TMP/xvfb.log" >&2; exit 2; }
  export DISPLAY=":$n"

  e2e_fonts
  export WINEPREFIX=$E2E_TMP/prefix WINEDEBUG=-all WINEARCH=win64
  # No Mono or Gecko installers: the programs need neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot -i >"$E2E_TMP/wineboot.log" 2>&1 || { echo "wineboot failed:" >&2; cat "$E2E_TMP/wineboot.log" >&2; exit 2; }
  # Every program opens on one virtual desktop with a taskbar; unlike
  # "explorer /desktop=...", starting programs directly keeps their stdout
  # and exit status. Wine takes the font replacement only for a face that is
  # not installed.
  cat >"$E2E_TMP/prefix.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"="shell"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"shell"="1024x768"

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"Arial Black"="$E2E_FONT_FACE"
REG
  # E2E_DPI=120 (or 192) gives the screen another resolution, for the
  # scaling checks.
  if [ -n "${E2E_DPI:-}" ]; then
    cat >>"$E2E_TMP/prefix.reg" <<REG

[HKEY_CURRENT_USER\\Control Panel\\Desktop]
"LogPixels"=dword:$(printf '%08x' "$E2E_DPI")

[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts]
"LogPixels"=dword:$(printf '%08x' "$E2E_DPI")
REG
  fi
  wine regedit /S "$E2E_TMP/prefix.reg" >/dev/null 2>&1 || { echo "the prefix settings did not take" >&2; exit 2; }
  # The resolution takes effect in a new session.
  [ -n "${E2E_DPI:-}" ] && { wineserver -k >/dev/null 2>&1 || true; }
  wineserver -w

  # E: 48 MB with 7 taken (free 41 mb, used 7 mb), so that the drive list has
  # more than C: and the overlay a reading that does not move; F: full, which
  # the drive list leaves out. Without the right to mount, E: is a folder on
  # the host's disk and the tests of exact readings skip.
  export E2E_FIXED_DRIVE= E2E_FIXED_FREE_MB= E2E_FIXED_USED_MB=
  if e2e_volume e 48 7 && e2e_volume f 1 full; then
    E2E_FIXED_DRIVE=E: E2E_FIXED_FREE_MB=41 E2E_FIXED_USED_MB=7
  else
    echo "no RAM disks (mounting needs root): the tests of exact readings skip" >&2
    mkdir -p "$E2E_TMP/drive-e"
    ln -sfn "$E2E_TMP/drive-e" "$WINEPREFIX/dosdevices/e:"
  fi

  # G: so large that its free megabytes make the widest reading a run can
  # show: wider than the room after the overlay position at any resolution.
  export E2E_WIDE_DRIVE= E2E_WIDE_FREE_MB=
  if [ -n "$E2E_FIXED_DRIVE" ] && e2e_volume g 123456 0; then
    E2E_WIDE_DRIVE=G: E2E_WIDE_FREE_MB=123456
  fi

  local c=$WINEPREFIX/drive_c/e2e
  mkdir -p "$c"
  cp "$E2E_BUILD/Marlune.exe" "$E2E_BUILD"/tests/e2e/marlune_*.exe "$c/"
}

e2e_wine() { wine "$@"; }

e2e_shot() {
  command -v xwd >/dev/null 2>&1 && command -v convert >/dev/null 2>&1 || { echo "no xwd/convert for screenshots" >&2; return 1; }
  xwd -root -display "$DISPLAY" | convert xwd:- "$1"
}
