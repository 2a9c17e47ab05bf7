#!/usr/bin/env bash
# Kills Marlune.exe under Wine at random moments during rapid saves and
# prints, for each case, what the kills left in c:\Marlune.log:
#
#   scripts/killloop-wine.sh [--runs N] [--cases abc] [--max-delay S] [build-dir]
#
# a) a writable C:\; b) a C:\ that takes no new file while the file may be
# written (the prefix run as nobody, drive_c mode 555, the file 0644);
# c) the old temporary name c:\Marlune.log.new made immutable. One line per
# case: "N runs, M missing, E empty, T torn, U unexpected" (0 the goal), then
# figures to read them by. Cases b and c need root. About 3 s a run, so the
# default 60 runs a case take some 3 minutes, 8 for all three (after
# bash scripts/build-win.sh).
set -euo pipefail
exec python3 "$(dirname "$0")/killloop_wine.py" "$@"
