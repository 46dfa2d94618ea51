#!/usr/bin/env bash
# Runs one end-to-end scenario: copies given/ into a fresh directory, runs the
# program there with the arguments of `args` (one per line; no file means no
# arguments) and the variables of `env` (NAME=value lines; @SCENARIO@ stands
# for the scenario's folder), then compares standard output, the exit status
# and every file left with expect/, byte for byte.
#
#   run_scenario.sh PROGRAM SCENARIO_DIR
set -u
program=$1
scenario=$(cd "$2" && pwd)
work=$(mktemp -d)
output=$(mktemp)
trap 'rm -rf "$work" "$output"' EXIT

[ -d "$scenario/given" ] && cp -a "$scenario/given/." "$work/"
args=()
[ -f "$scenario/args" ] && mapfile -t args < "$scenario/args"
envs=()
if [ -f "$scenario/env" ]; then
    while IFS= read -r line; do envs+=("${line//@SCENARIO@/$scenario}"); done < "$scenario/env"
fi

(cd "$work" && exec env "${envs[@]}" "$program" "${args[@]}" > "$output" 2>/dev/null < /dev/null)
status=$?

failed=0
if ! cmp -s "$output" "$scenario/expect/stdout"; then
    echo "standard output differs (- expected, + actual):"
    diff -u "$scenario/expect/stdout" "$output" | cat -A | head -40
    failed=1
fi
want_status=$(cat "$scenario/expect/exit-status")
if [ "$status" != "$want_status" ]; then
    echo "exit status $status, expected $want_status"
    failed=1
fi
mkdir -p "$scenario/expect/files"
if ! diff -r --no-dereference "$scenario/expect/files" "$work" > /dev/null 2>&1; then
    echo "files left differ:"
    diff -r --no-dereference -q "$scenario/expect/files" "$work"
    failed=1
fi
exit $failed
