#!/usr/bin/env bash
# Runs a command as if inside a user's running desktop session, to check that
# it behaves there as on a bare machine (the test command must: every suite
# pins what it depends on).
#
#   scripts/desktop-session.sh [--desktop xfce|kde] [--lang LOCALE] COMMAND...
#   scripts/desktop-session.sh --desktop kde --lang ru_RU.UTF-8 bash scripts/test.sh
#
# It installs the desktop's packages when they are missing (as root; not part
# of scripts/setup.sh, which stays lean), starts a private Xvfb with the
# desktop's window manager on it and a session bus, and runs COMMAND with
# DISPLAY, DBUS_SESSION_BUS_ADDRESS, the desktop's XDG_CURRENT_DESKTOP,
# DESKTOP_SESSION, Qt platform theme, icon theme, a scale factor, an input
# method and LANG (default de_DE.UTF-8) set as such a session sets them.
set -euo pipefail
desktop=xfce
lang=de_DE.UTF-8
while [ $# -gt 0 ]; do
  case $1 in
    --desktop) desktop=$2; shift 2 ;;
    --lang) lang=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--desktop xfce|kde] [--lang LOCALE] COMMAND..." >&2; exit 2; }

case $desktop in
  xfce) packages=(xfce4 xfwm4 qt6-gtk-platformtheme adwaita-icon-theme dbus-x11)
        wm=(xfwm4 --compositor=off) current=XFCE session=xfce theme=gtk3 ;;
  kde)  packages=(kwin-x11 breeze-icon-theme dbus-x11)
        wm=(kwin_x11) current=KDE session=plasma theme=kde ;;
  *) echo "desktop-session: unknown desktop $desktop (xfce or kde)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends \
    "${missing[@]}"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/desktop-session.XXXXXX")
xvfb= wm_pid= bus_pid=
cleanup() {
  local p
  for p in $wm_pid $bus_pid $xvfb; do kill "$p" 2>/dev/null || true; done
  for p in $wm_pid $bus_pid $xvfb; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The display: the number Xvfb picked itself, written to a pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 15 number <"$work/display" || { echo "desktop-session: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"

# The session bus, as a login starts it (dbus-launch also sets the X11
# autolaunch address up).
eval "$(dbus-launch --sh-syntax)"
bus_pid=$DBUS_SESSION_BUS_PID
export DBUS_SESSION_BUS_ADDRESS

export XDG_CURRENT_DESKTOP=$current XDG_SESSION_DESKTOP=$session DESKTOP_SESSION=$session XDG_SESSION_TYPE=x11
export QT_QPA_PLATFORMTHEME=$theme QT_SCALE_FACTOR=1.25 QT_IM_MODULE=ibus XMODIFIERS=@im=ibus GTK_IM_MODULE=ibus
export LANG=$lang LANGUAGE=${lang%%.*}
unset LC_ALL
[ "$desktop" = kde ] && export KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
"${wm[@]}" >"$work/wm.log" 2>&1 &
wm_pid=$!
echo "desktop-session: $desktop on $DISPLAY, bus $DBUS_SESSION_BUS_ADDRESS, LANG=$LANG, Qt theme $QT_QPA_PLATFORMTHEME"
"$@"
