#!/usr/bin/env bash
# Builds the Debian package from a build directory, installs it with apt-get
# as a user would, runs the bundled examples through the installed programs
# in a scratch directory, checks that man finds the pages, and removes the
# package again. Needs root (or sudo): it changes the machine's packages.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

run() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
apt_get() { run env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 "$@"; }
fail() { echo "package check: $*"; exit 1; }

rm -f "$build"/trovik_*.deb  # a package of an earlier version would be ambiguous
(cd "$build" && cpack -G DEB > /dev/null)
packages=("$build"/trovik_*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || fail "expected one trovik_*.deb in $build, found: ${packages[*]}"
package=$(realpath "${packages[0]}")
version=$(dpkg-deb -f "$package" Version)
echo "== package $(basename "$package"): $(dpkg-deb -f "$package" Depends); recommends $(dpkg-deb -f "$package" Recommends)"

scratch=$(mktemp -d)
# apt's download user must be able to read the package file
cp "$package" "$scratch/" && chmod 755 "$scratch" && chmod 644 "$scratch/$(basename "$package")"
cleanup() {
    apt_get remove -y -qq trovik > /dev/null || echo "package check: could not remove the trovik package"
    rm -rf "$scratch"
}
trap cleanup EXIT
apt_get install -y -qq --no-install-recommends "$scratch/$(basename "$package")" > /dev/null

for program in trovik melvar; do
    [ -x /usr/bin/$program ] || fail "/usr/bin/$program is not installed"
done

# The licence goes with the package, where Debian looks for it (read from the
# package: a slim system may leave /usr/share/doc out when it installs).
copyright=$(dpkg-deb --fsys-tarfile "$package" | tar -xO ./usr/share/doc/trovik/copyright 2> /dev/null) ||
    fail "the package has no /usr/share/doc/trovik/copyright"
grep -q '^License: Expat$' <<< "$copyright" && grep -q '^Copyright: .* the trovik and melvar developers$' <<< "$copyright" ||
    fail "the package's copyright file does not give the MIT (Expat) licence of the trovik and melvar developers"

# The documentation pages go with it, beside the copyright file.
contents=$(dpkg-deb -c "$package")
for page in docs/*.md; do
    grep -q "/usr/share/doc/trovik/$(basename "$page")\$" <<< "$contents" ||
        fail "the package has no /usr/share/doc/trovik/$(basename "$page")"
done

mkdir "$scratch/work"
cp examples/water.log examples/water.hin "$scratch/work/"
converted=$(cd "$scratch/work" && /usr/bin/melvar water.hin)
[ "$(tail -n 1 <<< "$converted")" = "oK!" ] || fail "installed melvar did not convert water.hin: $converted"
grep -q '^ \$DATA' "$scratch/work/water.inp" || fail "installed melvar wrote no GAMESS deck"
rm "$scratch/work/water.inp"

refined=$(cd "$scratch/work" && /usr/bin/trovik water.log)
echo "$refined"
[ "$(tail -n 1 <<< "$refined")" = "oK!" ] || fail "installed trovik did not finish on water.log"
[ -f "$scratch/work/water.zip" ] || fail "installed trovik made no water.zip (is zip installed?)"
unzip -p "$scratch/work/water.zip" water.log | grep -q 'FINAL STEP' || fail "water.zip holds no trimmed water.log"
unzip -p "$scratch/work/water.zip" water.inp | grep -q '^ \$END' || fail "water.zip holds no complete water.inp"

# A system set up to leave manual pages out (as slim container images are)
# drops them when it installs; then the package itself must hold them.
if grep -qsh '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    echo "dpkg here leaves manual pages out; checking the package holds them"
    for program in trovik melvar; do
        dpkg-deb -c "$package" | grep -q "/usr/share/man/man1/$program.1.gz" || fail "the package has no $program(1)"
    done
else
    for program in trovik melvar; do
        page=$(man -w "$program") || fail "man finds no page for $program"
        [ "$page" = "/usr/share/man/man1/$program.1.gz" ] || fail "man finds $program at $page, not the package's page"
        man "$program" 2> /dev/null | grep -q "$program $version" || fail "man $program does not show version $version"
    done
fi
echo "== package check passed: installed, ran the examples, man pages found, removing it again"
