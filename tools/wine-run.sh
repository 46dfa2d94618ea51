#!/usr/bin/env bash
# Runs a Windows program under Wine in the Wine prefix PREFIX (created on
# first use), quietly: the emulator of a Windows build's tests. Each
# --path FOLDER goes in front of the program's PATH (through WINEPATH), as
# the folder of the stand-in programs that the tests start.
#   tools/wine-run.sh [--path FOLDER]... PREFIX PROGRAM.exe [ARGUMENTS...]
# Start `wineserver -p` for the prefix first (tools/test-windows.sh does) and
# each program starts in a few tens of milliseconds instead of half a second.
set -euo pipefail
while [ "${1:-}" = --path ]; do
    WINEPATH="$2${WINEPATH:+;$WINEPATH}"
    export WINEPATH
    shift 2
done
export WINEPREFIX=$1
shift
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or HTML, and without the
# override the first start would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
exec wine "$@"
