#!/bin/sh
# Checks one manual page: mandoc finds nothing to warn about, man-db renders
# it without a groff warning, and its header carries the project's version.
# Exit status 77 (skipped) when the checkers are not installed.
set -u
page=$1
version=$2

for tool in mandoc man; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

status=0
if ! mandoc -T lint -W warning "$page"; then
    echo "FAIL: mandoc -T lint found problems in $page"
    status=1
fi

warnings=$(MANWIDTH=80 man --warnings=all -l "$page" 2>&1 > /dev/null)
if [ -n "$warnings" ]; then
    echo "FAIL: man -l warns about $page:"
    echo "$warnings"
    status=1
fi

name=$(basename "$page" .1)
if ! head -n 1 "$page" | grep -q "^\.TH [A-Z]* 1 [0-9-]* \"$name $version\" "; then
    echo "FAIL: the .TH line of $page does not name $name $version"
    status=1
fi

rendered=$(MANWIDTH=80 man -l "$page" 2> /dev/null)
for section in NAME SYNOPSIS DESCRIPTION FILES ENVIRONMENT "EXIT STATUS" EXAMPLES "DIFFERENCES FROM THE DOS ORIGINAL"; do
    if ! printf '%s\n' "$rendered" | grep -qx "$section"; then
        echo "FAIL: $page has no $section section"
        status=1
    fi
done
exit $status
