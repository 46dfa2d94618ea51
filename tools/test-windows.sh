#!/usr/bin/env bash
# Cross-builds for Windows (tools/build-windows.sh DIR, default
# build-windows/) and runs the Windows build's tests under Wine, in a Wine
# prefix of the build's own, with one wineserver for the whole run: started
# here, so that each test program starts in tens of milliseconds, and
# stopped at the end whatever happens. Given a Linux build LINUX_BUILD as
# well, it then checks the download against it
# (tools/check-windows-download.sh).
#   tools/test-windows.sh [DIR [LINUX_BUILD]]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-windows}
tools/build-windows.sh "$build_dir"
build_dir=$(cd "$build_dir" && pwd)

export WINEPREFIX=$build_dir/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
# A wineserver left running for the prefix (by a run that was killed) is
# stopped first, and waited for: one that is still going away when the
# tests start would take some of their programs with it.
wineserver -k 2> /dev/null || true
wineserver -w
wineserver -p
trap 'wineserver -k 2> /dev/null || true' EXIT
# Makes the prefix on its first use (in a few seconds), and starts Wine's
# own services now: started by the first test instead, they would hold on
# to its output and keep ctest waiting for its end.
wine wineboot > /dev/null 2>&1

# Under load Wine now and then fails to start a program at all (the test
# then fails in a few milliseconds with no output, CreateProcessW's error
# 1359): a test that fails is run once more, and a real failure fails twice.
ctest --test-dir "$build_dir" --output-on-failure -j "${JOBS:-$(nproc)}" --repeat until-pass:2
if [ -n "${2:-}" ]; then
    tools/check-windows-download.sh "$build_dir" "$2"
fi
