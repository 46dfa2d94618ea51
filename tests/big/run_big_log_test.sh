#!/usr/bin/env bash
# trovik on a log of more than 2 GiB and more than 2^31 lines: the trimmed
# log and the deck byte for byte, and the percentage worked out on 64-bit
# sizes. Opt-in: runs only with TROVIK_BIG_TESTS=1, and only with room for
# the files (about 2.2 GiB, removed afterwards) in TROVIK_BIG_DIR or TMPDIR.
#
#   run_big_log_test.sh MAKE_BIG_LOG TROVIK
set -euo pipefail
make_big_log=$1
trovik=$2
skip=77
needed_kib=$((4 * 1024 * 1024))

if [ "${TROVIK_BIG_TESTS:-}" != 1 ]; then
    echo "skipped: set TROVIK_BIG_TESTS=1 to run the test on a log over 2 GiB"
    exit $skip
fi
parent=${TROVIK_BIG_DIR:-${TMPDIR:-/tmp}}
free_kib=$(df -Pk "$parent" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt "$needed_kib" ]; then
    echo "skipped: $((free_kib / 1024)) MiB free in $parent, the test needs $((needed_kib / 1024))"
    exit $skip
fi

work=$(mktemp -d "$parent/trovik-big.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

start=$SECONDS
"$make_big_log" mol.log expected.log expected.inp
original=$(stat -c %s mol.log)
lines=$(tr -cd '\n' < mol.log | wc -c)   # every line of it ends in LF or CR LF
echo "log: $original bytes, $lines lines, made in $((SECONDS - start)) s"
[ "$original" -gt $((1 << 31)) ] && [ "$lines" -gt $((1 << 31)) ] || { echo "the log is too small"; exit 1; }

start=$SECONDS
status=0
output=$(TROVIK_ARCHIVER=true "$trovik" mol.log) || status=$?
echo "trovik: $((SECONDS - start)) s"

failed=0
# No archive is made, so the files stay: exit status 1.
[ "$status" -eq 1 ] || { echo "exit status $status, expected 1"; failed=1; }
cmp mol.log expected.log || { echo "the trimmed log differs"; failed=1; }
cmp mol.inp expected.inp || { echo "the deck differs"; failed=1; }
refined=$(stat -c %s mol.log)
# 100 x refined / original, rounded half up, in 4 columns: whole numbers only.
percent=$(printf '%4d' $(((200 * refined + original) / (2 * original))))
want="mol.log was refined -$percent percent remaind"$'\n\n\n'"oK!"
if [ "$output" != "$want" ]; then
    printf 'standard output:\n%s\nexpected:\n%s\n' "$output" "$want"
    failed=1
fi
ls -A | sort | tr '\n' ' ' | grep -qx 'expected.inp expected.log mol.inp mol.log ' || { echo "files left: $(ls -A)"; failed=1; }
exit $failed
