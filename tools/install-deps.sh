#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those
# that are missing. Runs apt-get as root, or through sudo otherwise.
#   tools/install-deps.sh        everything the test suite uses (./test.sh)
#   tools/install-deps.sh demo   only what building both programs and running
#                                them on the examples takes (./demo.sh)
set -euo pipefail

# Building trovik and melvar, and the zip that trovik archives with (unzip
# lists the archive).
packages=(cmake g++ make pkg-config libzip-dev zlib1g-dev zip unzip)
case "${1:-all}" in
    demo) ;;
    all)
        # GoogleTest, the fuzzers (clang), the manual-page lint, the Debian
        # package; openbabel, mopac and cclib read what the programs write
        # (tests/interop).
        packages+=(libgtest-dev clang libclang-rt-dev mandoc man-db openbabel mopac python3-cclib dpkg-dev file)
        # The Windows build (tools/build-windows.sh) and its tests under Wine.
        packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64)
        ;;
    *)
        echo "usage: tools/install-deps.sh [demo]" >&2
        exit 2
        ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
run() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
export DEBIAN_FRONTEND=noninteractive
run apt-get update -qq
run apt-get install -y -qq --no-install-recommends "${missing[@]}"
