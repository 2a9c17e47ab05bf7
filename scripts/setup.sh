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
  fonts-lato  # its "Lato Black" stands in for "Arial Black" in the end-to-end prefix
  qt6-base-dev libgl-dev libxcb1-dev libxcb-shape0-dev libfreetype-dev libfontconfig-dev dpkg-dev
  lintian desktop-file-utils appstream man-db  # the package checks (scripts/package.sh)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
echo "setup: all packages present"
