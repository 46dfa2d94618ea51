#!/usr/bin/env bash
# Makes the Windows download (cpack -G ZIP in the Windows build WINDOWS_BUILD),
# unpacks it into a fresh folder, runs its programs under Wine on the
# examples it carries, and compares every file they write with what the
# Linux build LINUX_BUILD writes from the same examples, byte for byte, and
# their console lines, line ends aside.
#   tools/check-windows-download.sh WINDOWS_BUILD LINUX_BUILD
# Run it with a wineserver running for WINDOWS_BUILD/wine-prefix
# (tools/test-windows.sh does) and each program starts in tens of
# milliseconds instead of half a second.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
windows_build=$(cd "$1" && pwd)
linux_build=$(cd "$2" && pwd)

fail() { echo "download check: $*"; exit 1; }

rm -f "$windows_build"/trovik-*-win64.zip  # a zip of an earlier version would be ambiguous
(cd "$windows_build" && cpack -G ZIP > /dev/null)
zips=("$windows_build"/trovik-*-win64.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || fail "expected one trovik-*-win64.zip in $windows_build, found: ${zips[*]}"
zip=${zips[0]}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
folder=$scratch/unpacked/$(basename "$zip" .zip)
for file in melvar.exe melvar.html trovik.html README.md libzip.dll libzip-LICENSE.txt; do
    [ -f "$folder/$file" ] || fail "$(basename "$zip") holds no $file"
done
shopt -s nullglob
examples=("$folder"/examples/*.hin)
[ ${#examples[@]} -gt 0 ] || fail "$(basename "$zip") holds no example .hin file"

# Every example in every deck style: the files each run leaves, and its
# console lines, must be those of the Linux build.
checked=0
for example in "${examples[@]}"; do
    for options in "" "-a" "-a -g"; do
        name=$(basename "$example")
        what="melvar $name${options:+ $options}"
        read -r -a words <<< "$options"
        rm -rf "$scratch/windows" "$scratch/linux"
        mkdir "$scratch/windows" "$scratch/linux"
        cp "$example" "$scratch/windows/"
        cp "$example" "$scratch/linux/"
        (cd "$scratch/windows" && "$source_dir/tools/wine-run.sh" "$windows_build/wine-prefix" "$folder/melvar.exe" \
            "$name" "${words[@]}" > ../windows.out 2> /dev/null < /dev/null) || fail "$what failed under Wine"
        (cd "$scratch/linux" && "$linux_build/converter/melvar" "$name" "${words[@]}" > ../linux.out < /dev/null) ||
            fail "$what failed on Linux"
        perl -pe 's/\n/\r\n/g' "$scratch/linux.out" | cmp -s - "$scratch/windows.out" ||
            fail "$what: the console lines differ from Linux's (CR LF aside)"
        diff -r "$scratch/linux" "$scratch/windows" > /dev/null || {
            diff -r -q "$scratch/linux" "$scratch/windows" || true
            fail "$what: the files differ from those of the Linux build"
        }
        checked=$((checked + 1))
    done
done
echo "== download check passed: $(basename "$zip") unpacked, $checked runs of its melvar.exe under Wine as on Linux"
