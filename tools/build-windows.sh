#!/usr/bin/env bash
# Cross-builds the project for 64-bit Windows into DIR (default
# build-windows/), with Debian's MinGW-w64 toolchain (cmake/mingw-w64-x86_64.cmake).
#
# Installs what it needs when missing (apt-get, as root or through sudo):
# the toolchain, Wine (which runs the tests, tools/test-windows.sh), zlib for
# the toolchain and mandoc. GoogleTest (from Debian's /usr/src/googletest)
# and libzip (from Debian's source package, fetched by `apt-get source`
# through a deb-src list of its own, built from the machine's Debian sources)
# are built for the toolchain once, into DIR/deps/, and built again only when
# their version or the compiler's changes.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=$(mkdir -p "${1:-build-windows}" && cd "${1:-build-windows}" && pwd)
deps=$build_dir/deps
prefix=$deps/prefix
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
jobs=${JOBS:-$(nproc)}

run_as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(cmake make g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 dpkg-dev mandoc)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    run_as_root apt-get update -qq
    run_as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

mkdir -p "$deps"
compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
cross_cmake=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
             -DCMAKE_FIND_ROOT_PATH="$prefix")

# Runs "$@" with its output kept in a log, shown only when it fails.
quietly() {
    local log=$1
    shift
    if ! "$@" > "$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "build-windows: failed: $*" >&2
        return 1
    fi
}

# GoogleTest, from the sources that Debian's googletest package installs.
gtest_version="$(dpkg-query -W -f='${Version}' googletest) $compiler"
if [ "$(cat "$deps/googletest.stamp" 2>/dev/null)" != "$gtest_version" ]; then
    echo "build-windows: GoogleTest $gtest_version for the toolchain"
    rm -rf "$deps/googletest-build"
    quietly "$deps/googletest.log" cmake -S /usr/src/googletest -B "$deps/googletest-build" "${cross_cmake[@]}" \
        -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
    quietly "$deps/googletest.log" cmake --build "$deps/googletest-build" -j "$jobs"
    quietly "$deps/googletest.log" cmake --install "$deps/googletest-build"
    echo "$gtest_version" > "$deps/googletest.stamp"
fi

# The deb-src entries of the machine's own Debian sources (the same URIs and
# suites), for apt-get source in a private state: the machine's own apt
# configuration and lists stay as they are.
write_source_list() {
    local list=$1
    : > "$list"
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk '$1 == "deb" && $0 ~ /\/debian/ { $1 = "deb-src"; print }' "$f" >> "$list"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # deb822 stanzas: those that carry deb and a Debian URI, as deb-src.
        awk -v RS= -v ORS='\n\n' '/(^|\n)Types:[^\n]*deb([ \n]|$)/ && /\/debian/ {
                 sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >> "$list.sources"
    done
}

libzip_source() {
    local apt=$deps/apt
    rm -rf "$apt" "$deps/libzip-src"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$deps/libzip-src"
    write_source_list "$apt/parts/debian-src.list"
    [ -s "$apt/parts/debian-src.list" ] || rm "$apt/parts/debian-src.list"
    [ -s "$apt/parts/debian-src.list.sources" ] && mv "$apt/parts/debian-src.list.sources" "$apt/parts/debian-src.sources"
    rm -f "$apt/parts/debian-src.list.sources"
    if [ -z "$(ls "$apt/parts")" ]; then
        echo "build-windows: no Debian entry in the machine's apt sources to fetch libzip's source from" >&2
        return 1
    fi
    local options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/parts"
                   -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1
                   -o APT::Sandbox::User=root)
    quietly "$deps/libzip.log" apt-get "${options[@]}" update
    (cd "$deps/libzip-src" && quietly "$deps/libzip.log" apt-get "${options[@]}" source --download-only libzip)
    local dsc
    dsc=$(ls "$deps"/libzip-src/libzip_*.dsc)
    quietly "$deps/libzip.log" dpkg-source --no-check -x "$dsc" "$deps/libzip-src/libzip"
    rm -rf "$apt"
}

# libzip as libzip.dll, with zlib linked in, Windows' own cryptography and
# none of the optional compressors: trovik loads it from beside itself.
libzip_version="$(apt-cache show --no-all-versions libzip-dev 2>/dev/null | awk '/^Version:/ { print $2 }')"
libzip_version="${libzip_version:-unknown} $compiler"
if [ "$(cat "$deps/libzip.stamp" 2>/dev/null)" != "$libzip_version" ]; then
    echo "build-windows: libzip $libzip_version for the toolchain"
    libzip_source
    rm -rf "$deps/libzip-build"
    quietly "$deps/libzip.log" cmake -S "$deps/libzip-src/libzip" -B "$deps/libzip-build" "${cross_cmake[@]}" \
        -DBUILD_SHARED_LIBS=ON -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
        -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
        -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
        -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a
    quietly "$deps/libzip.log" cmake --build "$deps/libzip-build" -j "$jobs"
    quietly "$deps/libzip.log" cmake --install "$deps/libzip-build" --strip
    install -D -m 644 "$deps/libzip-src/libzip/LICENSE" "$prefix/share/doc/libzip/LICENSE"
    echo "$libzip_version" > "$deps/libzip.stamp"
fi

# The tests run under Wine, in a prefix of the build's own, with the folder
# of the stand-in archivers on their PATH; they are listed when ctest runs,
# so the build itself needs no Wine.
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DWARNINGS_AS_ERRORS=ON \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$source_dir/tools/wine-run.sh;--path;$build_dir/tests/stand-ins;$build_dir/wine-prefix" \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST > /dev/null
cmake --build "$build_dir" -j "$jobs"
