#!/usr/bin/env bash
# Builds both programs and runs them on the bundled examples, in a scratch
# directory, so that the examples stay as they are. It installs only what
# that takes (no test tools): the build has no tests, and holds what
# `cmake --install build` puts in place (the programs and their manual pages).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh demo
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build build -j "$(nproc)" --target trovik melvar man_pages > /dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/refine" "$scratch/convert"
cp examples/water.log examples/water.hin "$scratch/refine/"
cp examples/water.hin "$scratch/convert/"

echo "== melvar water.hin  (HyperChem file to a GAMESS deck)"
(cd "$scratch/convert" && "$OLDPWD/build/converter/melvar" water.hin)
echo "-- water.inp:"
cat "$scratch/convert/water.inp" | tr -d '\r'

echo
echo "== trovik water.log  (a 4-step GAMESS optimisation log)"
(cd "$scratch/refine" && "$OLDPWD/build/refiner/trovik" water.log)
echo "-- files left:"
ls -l "$scratch/refine"
if [ -f "$scratch/refine/water.zip" ]; then
    echo "-- water.zip holds:"
    unzip -l "$scratch/refine/water.zip"
fi
