#!/usr/bin/env bash
# Runs end-to-end scenarios of one program, trovik or melvar: each scenario
# is a folder of the same layout,
#
#   args          the arguments, one per line (no file: no arguments)
#   env           NAME=value lines added to the environment (on Windows but
#                 PATH, which would reach only the Linux tools that start
#                 the program: Wine's programs have a PATH of their own); @SCENARIO@
#                 stands for the scenario's folder, @ARCHIVERS@ for the
#                 folder of stand-in archivers (archivers/ beside the
#                 scenario folders, unless --archivers names another)
#   skip-on       lines "PLATFORM why" (PLATFORM linux or windows) for a
#                 scenario that cannot run there, such as a file name that
#                 Windows forbids
#   given/        the files the run starts with, copied into a fresh directory
#   expect/       stdout, exit-status and files/ (every file the run leaves),
#                 and archives/NAME.zip/ for an archive NAME.zip that the run
#                 makes: what it holds, entry by entry (its bytes hold the
#                 times of its files, which no two runs share)
#
# and passes when the run gives standard output, the exit status and every
# file left byte for byte as expect/ holds them.
#
#   run_scenario.sh [OPTIONS] PROGRAM SCENARIO_DIR...
#
#   --exec-prefix WORD  runs PROGRAM through WORD (an emulator, say); given
#                       more than once, the words come in that order
#   --windows           PROGRAM is a Windows program: its console lines end
#                       in CR LF where expect/stdout has LF, and scenarios
#                       that skip windows are skipped
#   --archivers DIR     the folder that @ARCHIVERS@ stands for (the Windows
#                       build's own stand-ins: Wine does not wait for the end
#                       of a Linux program, such as the shell scripts there)
#   --set-expected      writes expect/ from the runs instead of comparing, for
#                       a behaviour that changed on purpose: review the diff
#
# Exit status 0 when every scenario passed (or was written), 1 when one
# failed, 77 when every one was skipped. Standard input is the null device;
# standard error is discarded.
set -u

exec_prefix=()
platform=linux
set_expected=0
archivers=
while [ $# -gt 0 ]; do
    case $1 in
        --exec-prefix) exec_prefix+=("$2"); shift 2 ;;
        --archivers) archivers=$2; shift 2 ;;
        --windows) platform=windows; shift ;;
        --set-expected) set_expected=1; shift ;;
        --) shift; break ;;
        -*) echo "run_scenario.sh: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
if [ $# -lt 2 ]; then
    echo "usage: run_scenario.sh [--exec-prefix WORD]... [--windows] [--archivers DIR] [--set-expected] PROGRAM SCENARIO_DIR..." >&2
    exit 2
fi
# The runs start in a directory of their own: a relative name of a file or
# folder (a word with a '/') is made absolute first.
absolute() { case $1 in /*) echo "$1" ;; */*) echo "$PWD/$1" ;; *) echo "$1" ;; esac; }
program=$(absolute "$1")
shift
for i in "${!exec_prefix[@]}"; do exec_prefix[i]=$(absolute "${exec_prefix[i]}"); done
[ -n "$archivers" ] && archivers=$(cd "$archivers" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The console lines a run on this platform prints for the lines of `file`.
expected_console() {
    if [ "$platform" = windows ]; then perl -pe 's/\n/\r\n/g' "$1"; else cat "$1"; fi
}

# Runs the scenario in folder $1; answers 0 (passed or written), 1 or 77.
run_one() {
    local scenario
    scenario=$(cd "$1" && pwd)
    if [ -f "$scenario/skip-on" ] && grep -q "^$platform\b" "$scenario/skip-on"; then
        echo "skipped on $platform: $(grep "^$platform\b" "$scenario/skip-on" | head -1 | cut -d' ' -f2-)"
        return 77
    fi
    local work=$scratch/work output=$scratch/stdout empty=$scratch/empty
    rm -rf "$work" "$empty"
    mkdir "$work" "$empty"
    [ -d "$scenario/given" ] && cp -a "$scenario/given/." "$work/"
    local args=() envs=() line
    [ -f "$scenario/args" ] && mapfile -t args < "$scenario/args"
    if [ -f "$scenario/env" ]; then
        local stand_ins=${archivers:-$(dirname "$scenario")/archivers}
        while IFS= read -r line; do
            [ "$platform" = windows ] && [[ $line == PATH=* ]] && continue
            line=${line//@SCENARIO@/$scenario}
            envs+=("${line//@ARCHIVERS@/$stand_ins}")
        done < "$scenario/env"
    fi

    (cd "$work" && exec env "${envs[@]}" "${exec_prefix[@]}" "$program" "${args[@]}" > "$output" 2>/dev/null < /dev/null)
    local status=$?

    if [ "$set_expected" = 1 ]; then
        mkdir -p "$scenario/expect"
        if [ "$platform" = windows ]; then
            perl -pe 's/\r\n/\n/g' "$output" > "$scenario/expect/stdout"
        else
            cp "$output" "$scenario/expect/stdout"
        fi
        echo "$status" > "$scenario/expect/exit-status"
        rm -rf "$scenario/expect/files" "$scenario/expect/archives"
        mkdir "$scenario/expect/files"
        # An archive that the run made or changed, and that can be read, is
        # kept by what it holds.
        local zip name
        for zip in "$work"/*.zip; do
            [ -f "$zip" ] || continue
            name=$(basename "$zip")
            cmp -s "$zip" "$scenario/given/$name" && continue
            unzip -qq -t "$zip" > /dev/null 2>&1 || continue
            mkdir -p "$scenario/expect/archives/$name"
            unzip -qq "$zip" -d "$scenario/expect/archives/$name"
            rm "$zip"
        done
        cp -a "$work/." "$scenario/expect/files/"
        return 0
    fi

    local failed=0 name
    if ! cmp -s "$output" <(expected_console "$scenario/expect/stdout"); then
        echo "standard output differs (- expected, + actual):"
        diff -u <(expected_console "$scenario/expect/stdout") "$output" | cat -A | head -40
        failed=1
    fi
    local want_status
    want_status=$(cat "$scenario/expect/exit-status")
    if [ "$status" != "$want_status" ]; then
        echo "exit status $status, expected $want_status"
        failed=1
    fi
    # The archives kept by what they hold are compared entry by entry, and
    # taken out of the directory before its files are compared.
    local archive
    for archive in "$scenario"/expect/archives/*; do
        [ -d "$archive" ] || continue
        name=$(basename "$archive")
        rm -rf "$scratch/extracted"
        mkdir "$scratch/extracted"
        if [ ! -f "$work/$name" ] || ! unzip -qq "$work/$name" -d "$scratch/extracted" > /dev/null 2>&1; then
            echo "the run leaves no readable $name"
            failed=1
        elif ! diff -r "$archive" "$scratch/extracted" > /dev/null 2>&1; then
            echo "what $name holds differs:"
            diff -r -q "$archive" "$scratch/extracted"
            failed=1
        fi
        rm -f "$work/$name"
    done
    # A scenario that leaves no file at all has no expect/files (git keeps
    # no empty folder).
    local want_files=$scenario/expect/files
    [ -d "$want_files" ] || want_files=$empty
    if ! diff -r --no-dereference "$want_files" "$work" > /dev/null 2>&1; then
        echo "files left differ:"
        diff -r --no-dereference -q "$want_files" "$work"
        failed=1
    fi
    return $failed
}

passed=0 failed=0 skipped=0
for dir in "$@"; do
    [ $# -gt 1 ] && echo "== $(basename "$dir")"
    run_one "$dir"
    case $? in
        0) passed=$((passed + 1)) ;;
        77) skipped=$((skipped + 1)) ;;
        *) failed=$((failed + 1)) ;;
    esac
done
[ $# -gt 1 ] && echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -gt 0 ] && exit 1
[ "$passed" -eq 0 ] && [ "$skipped" -gt 0 ] && exit 77
exit 0
