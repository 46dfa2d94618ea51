#!/usr/bin/env bash
# Builds and runs the whole test suite: a release build with warnings as
# errors, then the same tests under the address and undefined-behaviour
# sanitizers, the tests that run threads under the thread sanitizer, the
# Windows build's tests under Wine, the test on a log over 2 GiB and the
# fuzz targets.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
jobs=$(nproc)

# With the tests whatever an earlier ./demo.sh left in build/.
cmake -S . -B build -DWARNINGS_AS_ERRORS=ON -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON > /dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-sanitize -DWARNINGS_AS_ERRORS=ON -DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON > /dev/null
cmake --build build-sanitize -j "$jobs"
# The thread sanitizer's build holds only the tests that run threads.
cmake -S . -B build-tsan -DWARNINGS_AS_ERRORS=ON -DTHREAD_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=ON > /dev/null
cmake --build build-tsan -j "$jobs" --target threaded_tests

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
# Any report of the thread sanitizer ends its program with a failure. gcc
# 12's sanitizer cannot start where the kernel randomises mmap over more
# bits than it knows (vm.mmap_rnd_bits above 28: "unexpected memory
# mapping"); its programs then run with the address space laid out as
# without randomisation, under setarch -R.
echo "== tests that run threads, thread sanitizer build"
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan-suppressions.txt"
tsan_run=()
build-tsan/common/thread_team_tests --gtest_list_tests > /dev/null 2>&1 || tsan_run=(setarch "$(uname -m)" -R)
"${tsan_run[@]}" ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads
unset TSAN_OPTIONS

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
