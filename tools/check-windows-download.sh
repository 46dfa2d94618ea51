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
for file in trovik.exe melvar.exe melvar.html trovik.html README.txt LICENSE.txt libzip.dll libzip-LICENSE.txt \
    mingw-w64-LICENSE.txt gcc-runtime-LICENSE.txt zlib-LICENSE.txt; do
    [ -f "$folder/$file" ] || fail "$(basename "$zip") holds no $file"
done
# Every documentation page of the source tree, in a docs folder.
pages=()
for page in docs/*.md; do
    [ -f "$folder/$page" ] || fail "$(basename "$zip") holds no $page"
    pages+=("$page")
done
# What a Windows user opens first: every line ends in CR LF, as Windows
# editors show lines, and the licence is the project's own.
for file in README.txt LICENSE.txt "${pages[@]}"; do
    perl -ne 'exit 1 unless /\r\n\z/' "$folder/$file" || fail "$file has a line that does not end in CR LF"
done
grep -q "the trovik and melvar developers" "$folder/LICENSE.txt" || fail "LICENSE.txt is not the project's licence"
shopt -s nullglob
examples=("$folder"/examples/*.hin)
[ ${#examples[@]} -gt 0 ] || fail "$(basename "$zip") holds no example .hin file"
logs=("$folder"/examples/*.log)
[ ${#logs[@]} -gt 0 ] || fail "$(basename "$zip") holds no example .log file"

# Compares the console lines of both runs (CR LF for LF on Windows) and the
# files they left, byte for byte; an archive by what it holds, since its
# bytes hold the times of its files.
compare_runs() {
    local what=$1
    perl -pe 's/\n/\r\n/g' "$scratch/linux.out" | cmp -s - "$scratch/windows.out" || {
        diff <(perl -pe 's/\n/\r\n/g' "$scratch/linux.out") "$scratch/windows.out" | cat -A || true
        fail "$what: the console lines differ from Linux's (CR LF aside)"
    }
    local archive
    for archive in "$scratch"/linux/*.zip; do
        [ -f "$archive" ] || continue
        local name
        name=$(basename "$archive")
        [ -f "$scratch/windows/$name" ] || fail "$what: no $name under Wine"
        mkdir -p "$scratch/entries/linux" "$scratch/entries/windows"
        unzip -qq "$archive" -d "$scratch/entries/linux" || fail "$what: $name of the Linux build cannot be read"
        unzip -qq "$scratch/windows/$name" -d "$scratch/entries/windows" || fail "$what: $name cannot be read"
        diff -r "$scratch/entries/linux" "$scratch/entries/windows" > /dev/null || {
            diff -r -q "$scratch/entries/linux" "$scratch/entries/windows" || true
            fail "$what: $name holds other files than on Linux"
        }
        rm -rf "$scratch/entries" "$archive" "$scratch/windows/$name"
    done
    diff -r "$scratch/linux" "$scratch/windows" > /dev/null || {
        diff -r -q "$scratch/linux" "$scratch/windows" || true
        fail "$what: the files differ from those of the Linux build"
    }
}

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
        compare_runs "$what"
        checked=$((checked + 1))
    done
done

# Every example log, with an archiver that does nothing (the deck and the
# trimmed log stay to be compared) and with the archive trovik writes itself
# when there is no zip.exe, as a Windows user's runs have it. Wine starts a
# Linux program without waiting for it, so the archiver that does nothing is
# the Windows build's stand-in.
stand_ins=$windows_build/tests/stand-ins
[ -f "$stand_ins/true.exe" ] || fail "no stand-in archiver in $stand_ins (a build without its tests?)"
trovik_runs=0
for log in "${logs[@]}"; do
    name=$(basename "$log")
    for archiver in none own; do
        what="trovik $name, archiver: $archiver"
        rm -rf "$scratch/windows" "$scratch/linux"
        mkdir "$scratch/windows" "$scratch/linux"
        cp "$log" "$scratch/windows/"
        cp "$log" "$scratch/linux/"
        if [ "$archiver" = none ]; then
            # A name that starts with '/' lies on Wine's drive of the root.
            windows_env=(TROVIK_ARCHIVER="$stand_ins/true.exe")
            linux_env=(TROVIK_ARCHIVER=true)
        else
            windows_env=(TROVIK_ARCHIVER=)
            linux_env=(TROVIK_ARCHIVER= PATH=/no-such-directory-of-trovik-checks)
        fi
        # A run without an archive ends with exit status 1 on both: the status
        # is held against Linux's, with the files and lines.
        windows_status=0 linux_status=0
        (cd "$scratch/windows" && env "${windows_env[@]}" "$source_dir/tools/wine-run.sh" "$windows_build/wine-prefix" \
            "$folder/trovik.exe" "$name" > ../windows.out 2> /dev/null < /dev/null) || windows_status=$?
        (cd "$scratch/linux" && env "${linux_env[@]}" "$linux_build/refiner/trovik" "$name" > ../linux.out < /dev/null) ||
            linux_status=$?
        [ "$windows_status" = "$linux_status" ] ||
            fail "$what: exit status $windows_status under Wine, $linux_status on Linux"
        compare_runs "$what"
        trovik_runs=$((trovik_runs + 1))
    done
done
# README.txt's steps in cmd.exe, as written, in the folder that Explorer's
# "Extract All" makes in Downloads (the zip's own folder inside one named
# like the zip): its "cd" line must lead to the examples, and each step must
# end with exit status 0, leave the files it names after "->" and the same
# files as the Linux build's programs given the same words.
readme_steps=$(perl -ne 'tr/\r//d; $on = 1 if /^Running them in cmd\.exe/; $on = 0 if /^Running them in PowerShell/;
    print "$_" if $on && /^  (cd |\.\.\\)/' "$folder/README.txt")
cd_line=$(grep '^  cd ' <<< "$readme_steps") || fail "README.txt has no cd line for cmd.exe"
downloads_path=${cd_line#  cd %USERPROFILE%\\Downloads\\}
[ "$downloads_path" != "$cd_line" ] || fail "README.txt's cd line does not start in Downloads: $cd_line"
zip_folder=$(basename "$zip" .zip)
rm -rf "$scratch/Downloads" "$scratch/linux-steps"
mkdir -p "$scratch/Downloads/$zip_folder"
cp -r "$folder" "$scratch/Downloads/$zip_folder/"
steps_dir=$scratch/Downloads/${downloads_path//\\//}
[ -d "$steps_dir" ] || fail "README.txt's \"$cd_line\" leads to no folder of the unpacked download"
cp -r "$folder/examples" "$scratch/linux-steps"
steps=0
while IFS= read -r step; do
    [[ $step == "  cd "* ]] && continue
    command=${step#  }
    command=${command%%  *}   # two blanks begin what the step leaves
    read -r -a words <<< "$command"
    program=${words[0]#..\\}
    words=("${words[@]:1}")
    (cd "$steps_dir" && TROVIK_ARCHIVER= "$source_dir/tools/wine-run.sh" "$windows_build/wine-prefix" \
        "$steps_dir/../$program" "${words[@]}" > "$scratch/windows.out" 2> /dev/null < /dev/null) ||
        fail "README.txt's step \"$command\" failed under Wine"
    linux_program=$linux_build/refiner/trovik
    [ "$program" = melvar.exe ] && linux_program=$linux_build/converter/melvar
    linux_words=()
    for word in "${words[@]}"; do [ "$word" = "/?" ] && linux_words+=(--help) || linux_words+=("$word"); done
    (cd "$scratch/linux-steps" && TROVIK_ARCHIVER= PATH=/no-such-directory-of-trovik-checks \
        "$linux_program" "${linux_words[@]}" > /dev/null < /dev/null) ||
        fail "README.txt's step \"$command\" failed on Linux"
    if [[ $step == *"-> "* ]]; then
        promised=${step#*-> }
        promised=${promised%%;*}
        for name in ${promised//,/ }; do
            [ -e "$steps_dir/$name" ] || fail "README.txt's step \"$command\" leaves no $name"
        done
    fi
    [ "$(ls "$steps_dir")" = "$(ls "$scratch/linux-steps")" ] ||
        fail "README.txt's step \"$command\" leaves other files than on Linux: $(ls "$steps_dir" | tr '\n' ' ')"
    steps=$((steps + 1))
done <<< "$readme_steps"
[ "$steps" -ge 3 ] || fail "README.txt shows only $steps steps in cmd.exe"

echo "== download check passed: $(basename "$zip") unpacked, $checked runs of its melvar.exe and $trovik_runs of its trovik.exe under Wine as on Linux, and README.txt's $steps steps as written"
