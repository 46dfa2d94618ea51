#!/usr/bin/env bash
# Builds and runs the whole test suite: a release build with warnings as
# errors, then the same tests under the address and undefined-behaviour
# sanitizers, the Windows build's tests under Wine, the test on a log over
# 2 GiB and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
jobs=$(nproc)

# With the tests whatever an earlier ./demo.sh left in build/.
cmake -S . -B build -DWARNINGS_AS_ERRORS=ON -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON > /dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-sanitize -DWARNINGS_AS_ERRORS=ON -DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON > /dev/null
cmake --build build-sanitize -j "$jobs"

# The Debian package, installed and used as a user would; it changes the
# machine's packages, so only in CI or when run as root.
if [ "${CI:-}" = true ] || [ "$(id -u)" -eq 0 ]; then
    echo "== Debian package"
    tools/check-package.sh build
fi

echo "== tests, sanitizer build"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
echo "== tests, release build"
ctest --test-dir build --output-on-failure -j "$jobs"

# The Windows build, cross-compiled and tested under Wine; SKIP_WINDOWS=1
# leaves it out.
if [ "${SKIP_WINDOWS:-0}" = 1 ]; then
    echo "== Windows: skipped (SKIP_WINDOWS=1)"
else
    echo "== Windows (cross-built, tests and the download under Wine)"
    tools/test-windows.sh build-windows build
fi

# A log over 2 GiB and 2^31 lines (about 2.2 GiB on disk for half a minute).
big_dir=${TMPDIR:-/tmp}
big_free_gib=$(($(df -Pk "$big_dir" | awk 'NR == 2 { print $4 }') / 1024 / 1024))
if [ "$big_free_gib" -ge 4 ]; then
    echo "== big inputs, release build"
    TROVIK_BIG_TESTS=1 ctest --test-dir build --output-on-failure -L big
else
    echo "== big inputs: skipped, $big_free_gib GiB free in $big_dir and the test needs 4"
fi
# The figure line of the crash and error loops (tests/faults), which ran above.
cat build/tests/faults/fault-points.txt
# Last, so that its "N passed, M failed" line closes the run.
echo "== fuzzing (clang, address and undefined-behaviour sanitizers)"
tests/fuzz/run-fuzzers.sh 45
