#!/usr/bin/env bash
# The installer under Wine, in a fresh prefix on a private display, as a user
# would meet it: an install of the previous version with the start at login,
# the Start-menu shortcut, an upgrade while that copy runs, a login in a new
# session, and the uninstall. Each step is checked by a test of the suite's
# DISABLED_Installer group; every step installs silently (/S).
#
#   tests/e2e/install.sh [build-dir]      after scripts/package.sh nsis [build-dir]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

build=${1:-$E2E_ROOT/build/win}
e2e_setup "$build"
setup=$(ls "$E2E_BUILD"/marlune-*-win64-setup.exe 2>/dev/null | head -n 1)
[ -n "$setup" ] || { echo "missing: the installer (run scripts/package.sh nsis first)" >&2; exit 2; }
version=${setup##*/marlune-}
version=${version%-win64-setup.exe}
# The version before: the same script and program under an older number.
makensis -V1 -DVERSION=0.9 -DOUTFILE="$E2E_TMP/old-setup.exe" "$E2E_BUILD/packaging/Marlune.nsi" >/dev/null ||
  { echo "makensis could not make the older installer" >&2; exit 2; }
cp "$setup" "$WINEPREFIX/drive_c/e2e/setup.exe"
cp "$E2E_TMP/old-setup.exe" "$WINEPREFIX/drive_c/e2e/old-setup.exe"
uninstaller="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/Marlune/Uninstall.exe"

passed=0 failed=0
# check TEST [VERSION]: one test of the group, the version it expects in the entry.
check() {
  E2E_EXPECT_VERSION=${2:-} wine 'C:\e2e\marlune_e2e.exe' --gtest_color=no --gtest_also_run_disabled_tests \
    --gtest_filter="DISABLED_Installer.$1" | tr -d '\r' | grep -vE '^(Running main|Note: |\[(==========|----------)\]|$)'
  if [ "${PIPESTATUS[0]}" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}
step() {
  echo "+ $*"
  wine "$@" || { echo "exit status $?" >&2; failed=$((failed + 1)); }
}

step 'C:\e2e\old-setup.exe' /S /AUTOSTART
check InstalledItsFilesShortcutEntryAndStartAtLogin 0.9
check ShortcutStartsIt
step 'C:\e2e\setup.exe' /S
check UpgradeClosedTheRunningCopyAndKeptTheSettingsAndStartAtLogin "$version"
check InstalledItsFilesShortcutEntryAndStartAtLogin "$version"
# A new session; the test starts what a session starts at login.
wineserver -k >/dev/null 2>&1
wineserver -w
check LoginStartsItMinimizedWithoutTakingTheKeyboard
# The uninstaller goes on from a copy of itself, whose end the session's end awaits.
step "$uninstaller" /S
wineserver -w
check UninstallLeftOnlyTheSettings
echo "e2e-install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
