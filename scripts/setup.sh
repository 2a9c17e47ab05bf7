#!/usr/bin/env bash
# Installs everything the build, the program under Wine and the tests need,
# on Debian or Ubuntu. Run as root (or through sudo).
set -euo pipefail

packages=(
  cmake make g++ clang libclang-rt-14-dev python3
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 fonts-wine xvfb x11-apps imagemagick
  openbox xdotool x11-utils conky-std
  procps util-linux e2fsprogs  # pgrep, setpriv and chattr for scripts/killloop-wine.sh
  bindfs  # a FUSE mount whose daemon the Linux suite stops: a drive that does not answer
  fonts-lato  # its "Lato Black" stands in for "Arial Black" in the end-to-end prefix
  qt6-base-dev libgl-dev libxcb1-dev libxcb-shape0-dev libfreetype-dev libfontconfig-dev dpkg-dev
  lintian desktop-file-utils appstream man-db  # the package checks (scripts/package.sh)
  nsis osslsigncode openssl  # the Windows installer, its signature and a throwaway key for the test
  clang-format  # scripts/format.sh
  # What a user's desktop has and the tests must meet as they are: a session
  # bus (started on demand by dbus-x11's dbus-launch, privately by
  # dbus-run-session), a desktop's fonts (the benchmark's too), an icon
  # theme, and the locales of the regional-settings tests.
  dbus dbus-x11
  at-spi2-core python3-pyatspi  # the accessibility bus and what a screen reader reads it with
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk
  adwaita-icon-theme
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # Another installation on the machine holds the lock for a while, not forever.
  apt-get update -qq -o DPkg::Lock::Timeout=600
  apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi

# The locales the tests switch to, generated once: a decimal comma
# (de_DE, ru_RU), the program's own Windows-1251 (ru_RU.CP1251) and a
# decimal separator outside ASCII (fa_IR). Listed in /etc/locale.gen as
# well, so that a later locale-gen keeps them.
locales=(en_US.UTF-8 de_DE.UTF-8 ru_RU.UTF-8 ru_RU.CP1251 fa_IR.UTF-8)
known() { locale -a 2>/dev/null | tr 'A-Z' 'a-z' | tr -d '-'; }
have="$(known)"
for name in "${locales[@]}"; do
  charset=${name#*.}
  line="$name $charset"
  if [ -f /etc/locale.gen ] && ! grep -qxF "$line" /etc/locale.gen; then
    sed -i "s/^# *${line//./\\.}\$/$line/" /etc/locale.gen
    grep -qxF "$line" /etc/locale.gen || echo "$line" >>/etc/locale.gen
  fi
  normal="$(printf '%s' "$name" | tr 'A-Z' 'a-z' | tr -d '-')"
  grep -qx "$normal" <<<"$have" && continue
  # localedef exits 1 after mere warnings; what counts is the locale it made.
  localedef -i "${name%%.*}" -f "$charset" "$name" 2>/dev/null ||
    grep -qx "$normal" <<<"$(known)" ||
    { echo "setup: could not generate the locale $name" >&2; exit 1; }
done
echo "setup: all packages and locales present"
