#!/usr/bin/env bash
# Builds the archives users install and checks each with its format's own
# tools; any error or warning fails the run.
#
#   scripts/package.sh deb [build-dir]   (default build/package) the .deb: lintian,
#                                        desktop-file-validate (the menu entry and the
#                                        autostart entry), appstreamcli, man, the icons
#   scripts/package.sh zip [build-dir]   (default build/win, made by scripts/build-win.sh)
#                                        marlune-<version>-win64.zip: its files and line ends
#   scripts/package.sh nsis [build-dir]  (default build/win) marlune-<version>-win64-setup.exe,
#                                        the per-user installer: 64-bit, signed when
#                                        MARLUNE_SIGN_CERT and MARLUNE_SIGN_KEY name a
#                                        certificate and its key (MARLUNE_SIGN_PASS_FILE a
#                                        file holding the key's password), unsigned otherwise
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
what="${1:-}"
fail() { echo "package: $*" >&2; exit 1; }

check_deb() {
  local build="${1:-$root/build/package}"
  for tool in lintian desktop-file-validate appstreamcli man dpkg-deb dpkg-buildflags; do
    command -v "$tool" >/dev/null || fail "$tool is missing (run scripts/setup.sh)"
  done
  # Built as Debian builds its packages: with dpkg-buildflags' hardening.
  flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARLUNE_TESTS=OFF -DMARLUNE_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
  rm -f "$build"/marlune_*.deb
  (cd "$build" && cpack -G DEB >/dev/null)
  local deb
  deb=$(ls "$build"/marlune_*.deb)
  echo "package: $deb"

  # lintian's errors and warnings fail; its notes are shown.
  lintian --fail-on error,warning -I "$deb" || fail "lintian found errors or warnings in $deb"

  local tree
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' RETURN
  dpkg-deb -x "$deb" "$tree"
  local usr=$tree/usr/share
  # desktop-file-validate says hints without failing: any word from it fails here.
  local said
  said=$(desktop-file-validate "$usr/applications/marlune.desktop" 2>&1 || true)
  [ -z "$said" ] || fail "desktop-file-validate: $said"
  local metainfo
  metainfo=$(ls "$usr"/metainfo/*.metainfo.xml)
  appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli found problems in $metainfo"
  said=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$usr/man/man1/marlune.1.gz" 2>&1 >/dev/null)
  [ -z "$said" ] || fail "the manual: $said"

  # Every hicolor size is a PNG of that size, beside the scalable picture.
  python3 - "$usr/icons/hicolor" <<'PY' || fail "the icons are not as the theme expects"
import struct, sys
theme = sys.argv[1]
for size in (16, 24, 32, 48, 64, 128, 256):
    with open(f"{theme}/{size}x{size}/apps/marlune.png", "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{size}: not a PNG"
    w, h = struct.unpack(">II", head[16:24])
    assert (w, h) == (size, size), f"{size}x{size}/apps/marlune.png is {w}x{h}"
with open(f"{theme}/scalable/apps/marlune.svg") as f:
    assert "<svg" in f.read(), "scalable/apps/marlune.svg is no SVG"
print("package: icons at 16, 24, 32, 48, 64, 128 and 256 px and scalable")
PY

  # The autostart entry the packaged program writes, for a path with a blank too.
  local bin="$tree/usr/bin/marlune" spaced="$tree/opt/My Apps"
  mkdir -p "$spaced"
  cp "$bin" "$spaced/marlune"
  for program in "$bin" "$spaced/marlune"; do
    local home="$tree/home-$RANDOM"
    XDG_CONFIG_HOME="$home" "$program" --autostart on || fail "--autostart on failed"
    said=$(desktop-file-validate "$home/autostart/marlune.desktop" 2>&1 || true)
    [ -z "$said" ] || fail "the autostart entry: $said"
    [ "$(XDG_CONFIG_HOME="$home" "$program" --autostart)" = on ] || fail "--autostart does not say on"
    XDG_CONFIG_HOME="$home" "$program" --autostart off
    [ ! -e "$home/autostart/marlune.desktop" ] || fail "--autostart off left the entry"
  done
  echo "package: lintian, desktop-file-validate, appstreamcli and man found nothing to report"
}

check_zip() {
  local build="${1:-$root/build/win}"
  [ -f "$build/Marlune.exe" ] || fail "no $build/Marlune.exe (run scripts/build-win.sh first)"
  rm -f "$build"/marlune-*-win64.zip
  (cd "$build" && cpack -G ZIP >/dev/null)
  local zip
  zip=$(ls "$build"/marlune-*-win64.zip)
  python3 - "$zip" <<'PY' || fail "$zip is not as users should get it"
import os, sys, zipfile
path = sys.argv[1]
top = os.path.basename(path)[:-len(".zip")]
with zipfile.ZipFile(path) as z:
    names = sorted(n for n in z.namelist() if not n.endswith("/"))
    for info in z.infolist():
        if not info.is_dir():
            print(f"  {info.file_size:>9}  {info.filename}")
    want = sorted(f"{top}/{n}" for n in ("Marlune.exe", "LICENSE.txt", "README.txt"))
    assert names == want, f"the archive holds {names}, not {want}"
    assert z.read(f"{top}/Marlune.exe")[:2] == b"MZ", "Marlune.exe is no Windows program"
    for text in ("LICENSE.txt", "README.txt"):
        data = z.read(f"{top}/{text}")
        assert data.count(b"\n") > 5 and data.count(b"\n") == data.count(b"\r\n"), f"{text} has other line ends than CR LF"
PY
  echo "package: $zip"
}

check_nsis() {
  local build="${1:-$root/build/win}"
  [ -f "$build/Marlune.exe" ] || fail "no $build/Marlune.exe (run scripts/build-win.sh first)"
  build=$(cd "$build" && pwd)  # makensis reads paths from its script's folder
  command -v makensis >/dev/null || fail "makensis is missing (run scripts/setup.sh)"
  local version program="$build/Marlune.exe" sign=() work
  version=$(sed -n 's/^!define VERSION "\(.*\)"$/\1/p' "$build/packaging/Marlune.nsi")
  local out="$build/marlune-$version-win64-setup.exe"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  if [ -n "${MARLUNE_SIGN_KEY:-}${MARLUNE_SIGN_CERT:-}" ]; then
    [ -f "${MARLUNE_SIGN_KEY:-}" ] && [ -f "${MARLUNE_SIGN_CERT:-}" ] || fail "MARLUNE_SIGN_CERT and MARLUNE_SIGN_KEY must both name files"
    command -v osslsigncode >/dev/null || fail "osslsigncode is missing (run scripts/setup.sh)"
    # The password, if any, from a file: never on a command line that ps shows.
    cat >"$work/sign" <<SIGN
#!/bin/sh
set -e
osslsigncode sign -certs "$MARLUNE_SIGN_CERT" -key "$MARLUNE_SIGN_KEY" ${MARLUNE_SIGN_PASS_FILE:+-readpass "$MARLUNE_SIGN_PASS_FILE"} \\
  -n Marlune -h sha256 -in "\$1" -out "\$1.signed" >/dev/null
mv "\$1.signed" "\$1"
SIGN
    chmod +x "$work/sign"
    cp "$program" "$work/Marlune.exe"
    "$work/sign" "$work/Marlune.exe"
    program=$work/Marlune.exe
    sign=(-DSIGN="$work/sign")
  fi
  rm -f "$build"/marlune-*-win64-setup.exe
  makensis -V2 -DOUTFILE="$out" -DPROGRAM="$program" "${sign[@]}" "$build/packaging/Marlune.nsi" || fail "makensis failed"
  [ ${#sign[@]} -eq 0 ] || "$work/sign" "$out"
  # A 64-bit program (a 32-bit installer needs the system's 32-bit part), with
  # a signature exactly when one was asked for.
  python3 - "$out" "${#sign[@]}" <<'PY' || fail "$out is not as users should get it"
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 60)[0]
assert data[pe:pe + 4] == b"PE\0\0", "no Windows program"
assert struct.unpack_from("<H", data, pe + 4)[0] == 0x8664, "not a 64-bit program"
assert struct.unpack_from("<H", data, pe + 24)[0] == 0x20B, "not a PE32+ image"
signature = struct.unpack_from("<II", data, pe + 24 + 112 + 4 * 8)
assert (signature[1] > 0) == (sys.argv[2] != "0"), "signed" if signature[1] else "unsigned"
PY
  echo "package: $out ($([ ${#sign[@]} -eq 0 ] && echo unsigned || echo signed), $(stat -c %s "$out") bytes)"
}

case "$what" in
  deb) shift; check_deb "$@" ;;
  zip) shift; check_zip "$@" ;;
  nsis) shift; check_nsis "$@" ;;
  *) echo "usage: $0 deb|zip|nsis [build-dir]" >&2; exit 2 ;;
esac
