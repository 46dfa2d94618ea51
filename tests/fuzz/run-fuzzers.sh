#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs each one
# for a bounded time, all at once. Fails when any target finds a crash, a
# leak, a hang or a broken promise; keeps the input that shows it.
#
#   tests/fuzz/run-fuzzers.sh [SECONDS_PER_TARGET]     (default 45)
#
# Each run starts from the saved regression inputs (tests/fuzz/regressions/,
# replayed first), the test fixtures, the bundled examples and the real
# files of ../shared/corpus/ when it is there; what a run learns stays in
# build-fuzz/corpus/ for the next run on this machine. The last two lines are
# the figures (executions and findings per target) and "N passed, M failed".
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-45}
build=$root/build-fuzz
fuzz=$root/tests/fuzz
shared_corpus=$root/../shared/corpus
targets=(line_reader trim_log punch_file hin_reader hin_config fixed_point)

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFUZZING=ON \
    -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzzer}" > /dev/null

# Seeds: the files under the given folders, copied flat into one folder per
# target (libFuzzer writes what it learns into the first folder it is given,
# so the sources themselves are never handed to it).
copy_seeds() {
    local into=$1 pattern=$2 max_kib=$3
    shift 3
    local dir file
    for dir in "$@"; do
        [ -d "$dir" ] || continue
        while IFS= read -r -d '' file; do
            cp "$file" "$into/$(printf '%s' "$file" | cksum | cut -d' ' -f1)-$(basename "$file")"
        done < <(find "$dir" -type f -name "$pattern" -size -"${max_kib}"k -print0)
    done
}

if [ ! -d "$shared_corpus" ]; then
    echo "== fuzzing: no ../shared/corpus beside the project; seeding from the fixtures only"
fi
declare -A max_len=([line_reader]=8192 [trim_log]=300000 [punch_file]=100000 [hin_reader]=70000 [hin_config]=4096 [fixed_point]=32)
for target in "${targets[@]}"; do
    seeds=$build/seeds/$target
    rm -rf "$seeds" "$build/findings/$target"
    mkdir -p "$seeds" "$build/corpus/$target" "$build/findings/$target"
    copy_seeds "$seeds" '*' 1024 "$fuzz/regressions/$target"
    case $target in
        line_reader) copy_seeds "$seeds" '*' 8 "$root/tests/scenarios" "$root/examples" "$shared_corpus/hin" ;;
        trim_log) copy_seeds "$seeds" '*.log' 4096 "$root/tests/scenarios/refiner" "$root/examples" "$shared_corpus/gamess" ;;
        punch_file) copy_seeds "$seeds" '*.dat' 1024 "$shared_corpus/gamess/punch" ;;
        hin_reader) copy_seeds "$seeds" '*.hin' 1024 "$root/tests/scenarios/converter" "$root/examples" "$shared_corpus/hin" ;;
        hin_config) copy_seeds "$seeds" '*.cfg' 8 "$root/tests/scenarios/converter" ;;
    esac
done

# Saved findings must stay fixed: each is run once, on its own.
for target in "${targets[@]}"; do
    dir=$fuzz/regressions/$target
    if [ -d "$dir" ] && [ -n "$(ls -A "$dir")" ]; then
        "$build/tests/fuzz/${target}_fuzzer" "$dir"/* > "$build/findings/$target/regressions.txt" 2>&1 || {
            echo "== fuzzing: a saved finding of $target fails again:"
            tail -30 "$build/findings/$target/regressions.txt"
            exit 1
        }
    fi
done

declare -A dict=()
for target in "${targets[@]}"; do
    [ -f "$fuzz/dictionaries/$target.dict" ] && dict[$target]=$fuzz/dictionaries/$target.dict
done
echo "== fuzzing: ${#targets[@]} targets, $seconds s each, in parallel"
pids=()
for target in "${targets[@]}"; do
    (
        cd "$build/findings/$target"
        exec timeout --kill-after=10 $((seconds + 120)) "$build/tests/fuzz/${target}_fuzzer" \
            -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=20 -rss_limit_mb=2048 \
            ${dict[$target]:+-dict="${dict[$target]}"} -print_final_stats=1 -artifact_prefix="$build/findings/$target/" \
            "$build/corpus/$target" "$build/seeds/$target" > "$build/findings/$target/log.txt" 2>&1
    ) &
    pids+=($!)
done

passed=0 failed=0 executions=0 total_findings=0 figures=()
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    status=0
    wait "${pids[$i]}" || status=$?
    log=$build/findings/$target/log.txt
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    runs=${runs:-0}
    findings=$(find "$build/findings/$target" -maxdepth 1 -type f \
        \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'slow-unit-*' \) | wc -l)
    if [ "$status" -ne 0 ] && [ "$findings" -eq 0 ]; then findings=1; fi   # died without saving an input
    executions=$((executions + runs))
    total_findings=$((total_findings + findings))
    figures+=("$target $runs runs, $findings findings")
    if [ "$status" -eq 0 ] && [ "$findings" -eq 0 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "== fuzzing: $target failed (status $status); its report:"
        grep -E -A25 '^(==[0-9]+==ERROR|finding:|SUMMARY|.*runtime error)' "$log" | head -60 || tail -40 "$log"
        echo "   inputs kept in $build/findings/$target/"
    fi
done

summary=$(printf '%s; ' "${figures[@]}")
echo "fuzzing figures: ${summary}$executions executions and $total_findings findings in all"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
