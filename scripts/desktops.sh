#!/usr/bin/env bash
# The real marlune on other people's desktops, each on its own X server or
# headless Wayland session: the settings window under KWin (X11) with tint2,
# Xfce's xfwm4 with xfce4-panel and openbox with tint2; a logout and login
# under xfce4-session; the reading under
# sway, weston, GNOME Shell and KWin on Wayland, through XWayland. Installs
# the desktops it needs (Debian's packages, once); builds marlune and the
# test window into the build folder when they are missing. One line per
# desktop; exits non-zero when one failed.
#
#   scripts/desktops.sh [BUILD-DIR] [--quick] [--only NAME,...] [--shots DIR]
#
# --quick: the desktops whose packages are small (everything but GNOME Shell
# and KWin on Wayland), a few seconds each.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/native"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  build="$1"
  shift
fi
quick=no
for a in "$@"; do
  [ "$a" = --quick ] && quick=yes
done

# The quick set's packages, then the rest's.
packages=(
  xvfb x11-utils xdotool imagemagick xterm dbus
  openbox tint2 xfwm4 xfce4-panel xfce4-session kwin-x11 kwin-style-breeze
  xwayland sway grim weston qt6-wayland
)
if [ "$quick" = no ]; then
  packages+=(gnome-shell kwin-wayland python3-dbus)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "desktops: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    # Each on its own: one that this release lacks leaves that desktop "not
    # available", not all of them.
    for p in "${missing[@]}"; do
      apt-get install -y -qq --no-install-recommends "$p" >/dev/null 2>&1 || echo "desktops: $p could not be installed"
    done
  else
    echo "desktops: not root, so ${missing[*]} stay missing (their desktops are not available)"
  fi
fi

if [ ! -x "$build/marlune" ] || [ ! -x "$build/marlune_native_window" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$build" -j"${JOBS:-6}" --target marlune marlune_native_window >/dev/null
fi
exec python3 "$root/tests/desktops/desktops.py" "$build" "$@"
