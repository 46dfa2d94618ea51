#!/usr/bin/env bash
# The benchmark: trovik and melvar against the speed of reading their input.
#
#   bench/run-bench.sh [--runs N] [--quick] [--callgrind] [--batch N] [--work DIR] [--keep]
#   bench/run-bench.sh --smoke        (small inputs, one run: what CI runs)
#   bench/run-bench.sh --record       (write bench/expected-checksums anew)
#
# In one run it generates the inputs, then measures each program and its
# baselines on the same files, alternating them over N rounds (default 5),
# and prints for each the median wall-clock time, the ratio to the baseline
# of the same run, the throughput (input bytes / median time) and the peak
# resident memory over the rounds:
#   trovik on GAMESS logs of 10 MB, 100 MB and 1 GB (24 atoms a step), with
#     TROVIK_ARCHIVER=true, so that the archiver costs nothing; baseline
#     "cat log log > /dev/null" (trovik reads its log twice, in principle),
#     and for information what rm of a copy of the log on disk costs;
#   trovik's first pass alone on the largest log, in each of its ways (1 to
#     8 threads each searching a part of the log, at each SIMD level), which
#     must all find the same (bench_first_pass);
#   melvar, GAMESS deck and AMPAC deck (-a), on .hin files of 10 thousand,
#     1 million and 10 million atoms, and of 1 million atoms in two harder
#     shapes: a long straight chain (coordinates of 10^4 to 4*10^6) and
#     coordinates of 12 to 17 digits and in exponent form; baselines
#     "cat f > /dev/null" and the awk script bench/reformat_atoms.awk;
#   peers, where installed: Open Babel's obabel on the 100 MB log
#     (-igamout -ogamin) and on the 1-million-atom .hin file (-ihin -ogamin);
#   a batch: N small logs (default 2000, of 100 kB, 24 shapes of molecule)
#     refined by xargs -P "$(nproc)" with the real zip, beside zip alone on
#     the same trimmed logs and decks, and the fsyncs of a run counted with
#     strace -c when it is installed.
# --quick leaves out the 1 GB log and the 10-million-atom file. The outputs of
# the first round are checked against bench/expected-checksums: the benchmark
# fails when a single byte differs. --callgrind adds the instructions per input
# byte (valgrind --tool=callgrind) on the 10 MB log and 10 MB .hin files.
# Timing never fails the run. Inputs are deleted at the end unless --keep.
set -euo pipefail
bench_dir=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$bench_dir")

runs=5
mode=full
callgrind=0
batch_logs=""
keep=0
record=0
work="$bench_dir/work"
bin_dir=""
trovik=""
melvar=""
expected="$bench_dir/expected-checksums"

usage() { sed -n '2,31s/^# \{0,1\}//p' "$0"; exit 2; }
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --quick) mode=quick; shift ;;
        --smoke) mode=smoke; runs=1; shift ;;
        --callgrind) callgrind=1; shift ;;
        --batch) batch_logs=$2; shift 2 ;;
        --keep) keep=1; shift ;;
        --record) record=1; shift ;;
        --work) work=$2; shift 2 ;;
        --bin-dir) bin_dir=$2; shift 2 ;;
        --trovik) trovik=$2; shift 2 ;;
        --melvar) melvar=$2; shift 2 ;;
        --expected) expected=$2; shift 2 ;;
        *) usage ;;
    esac
done

# The programs and tools: a Release build of their own unless given.
if [ -z "$bin_dir" ]; then
    build="$root/build-bench"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
    cmake --build "$build" -j "$(nproc)" --target trovik melvar bench_gamess_log bench_hin bench_measure \
        bench_first_pass bench_punch > /dev/null
    bin_dir="$build/bench"
    trovik="$build/refiner/trovik"
    melvar="$build/converter/melvar"
fi
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
bin_dir=$(absolute "$bin_dir")
trovik=$(absolute "$trovik")
melvar=$(absolute "$melvar")
mkdir -p "$work"
work=$(absolute "$work")
measure="$bin_dir/bench_measure"
make_log="$bin_dir/bench_gamess_log"
make_hin="$bin_dir/bench_hin"
awk_script="$bench_dir/reformat_atoms.awk"

inputs="$work/inputs"
scratch="$work/run"
results="$work/results"
mkdir -p "$inputs" "$scratch"
rm -rf "$results" && mkdir -p "$results"
cleanup() {
    rm -rf "$scratch" "$results" "$work"/callgrind.* "$work"/batch-*
    [ "$keep" -eq 1 ] || rm -rf "$inputs"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ---- inputs -----------------------------------------------------------------
# name generator arguments...; each input lies in a folder of its own as
# mol.log or mol.hin, so that the decks are named mol.inp and mol.dat.
declare -a log_cases=() hin_cases=()
declare -A input_args=()
add_log() { log_cases+=("$1"); input_args[$1]="${*:2}"; }
add_hin() { hin_cases+=("$1"); input_args[$1]="${*:2}"; }
case $mode in
    smoke)
        add_log log-1MB --size 1M --atoms 24
        add_log log-lf-zmatrix --steps 6 --atoms 12 --lf --zmatrix
        add_log log-c1 --steps 6 --atoms 24 --c1
        add_hin hin-1k --atoms 1000
        add_hin hin-crlf-1k --atoms 1000 --crlf
        add_hin hin-chain-1k --atoms 1000 --shape chain
        add_hin hin-precise-1k --atoms 1000 --shape precise
        ;;
    *)
        add_log log-10MB --size 10M --atoms 24
        add_log log-100MB --size 100M --atoms 24
        [ "$mode" = quick ] || add_log log-1GB --size 1G --atoms 24
        add_hin hin-10k --atoms 10000
        add_hin hin-1M --atoms 1000000
        [ "$mode" = quick ] || add_hin hin-10M --atoms 10000000
        add_hin hin-chain-1M --atoms 1000000 --shape chain
        add_hin hin-precise-1M --atoms 1000000 --shape precise
        ;;
esac
if [ "$callgrind" -eq 1 ] && [ "$mode" != smoke ]; then
    # About 10 MB each, like the smallest log.
    input_args[hin-125k]="--atoms 125000"
    input_args[hin-chain-125k]="--atoms 125000 --shape chain"
    input_args[hin-precise-125k]="--atoms 125000 --shape precise"
fi
if [ -z "$batch_logs" ]; then
    batch_logs=2000
    [ "$mode" = smoke ] && batch_logs=20
fi

input_file() { case $1 in log-*) echo "$inputs/$1/mol.log" ;; *) echo "$inputs/$1/mol.hin" ;; esac; }

generate() {
    local name=$1 file
    file=$(input_file "$name")
    [ -s "$file" ] && return 0
    mkdir -p "$inputs/$name"
    # shellcheck disable=SC2086  # the arguments are words of our own table
    case $name in
        log-*) "$make_log" "$file" ${input_args[$name]} ;;
        *) "$make_hin" "$file" ${input_args[$name]} ;;
    esac
}

needed_mb=0
for name in "${!input_args[@]}"; do
    case $name in *1GB) needed_mb=$((needed_mb + 2100)) ;; *10M) needed_mb=$((needed_mb + 2000)) ;; esac
done
needed_mb=$((needed_mb + batch_logs * 4 / 10))  # the batch's logs, trimmed logs and copies
free_mb=$(df -Pm "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_mb" -lt $((needed_mb + 500)) ]; then
    echo "Not enough disk space in $work: $free_mb MB free, about $needed_mb MB needed" >&2
    exit 1
fi
for name in "${!input_args[@]}"; do generate "$name"; done

size_of() { stat -c %s "$1"; }

# ---- checksums ----------------------------------------------------------------
declare -A recorded=()
if [ -f "$expected" ]; then
    while read -r key sum; do
        case $key in '#'* | '') continue ;; esac
        recorded[$key]=$sum
    done < "$expected"
fi
declare -A measured_sums=()

# check KEY FILE: the file's SHA-256 must be the one recorded under KEY.
check() {
    local key=$1 sum
    if [ ! -f "$2" ]; then
        fail "$key: no such output"
        return 0
    fi
    sum=$(sha256sum < "$2" | cut -d' ' -f1)
    measured_sums[$key]=$sum
    [ "$record" -eq 1 ] && return 0
    if [ -z "${recorded[$key]:-}" ]; then
        fail "$key: no checksum recorded in $(basename "$expected")"
    elif [ "${recorded[$key]}" != "$sum" ]; then
        fail "$key: output differs from the recorded one"
    fi
}

# The inputs themselves: a generator that changed would change every output.
for name in "${log_cases[@]}" "${hin_cases[@]}"; do check "$name.input" "$(input_file "$name")"; done

# ---- measuring ----------------------------------------------------------------
# timed JOB_KEY [bench_measure options] -- PROGRAM ARG...: one timed run,
# appended to the results of the job (wall seconds, peak RSS, CPU seconds).
timed() {
    local key=$1 line seconds rss status cpu
    shift
    line=$("$measure" "$@")
    read -r seconds rss status cpu <<< "$line"
    if [ "$status" -ne "${expected_status:-0}" ]; then fail "$key: exit status $status"; fi
    echo "$seconds $rss $cpu" >> "$results/$key"
}

# Open Babel, the peer on both kinds of file, when installed.
obabel=$(command -v obabel || true)
peer_log=log-100MB
peer_hin=hin-1M

fresh_scratch() {
    rm -rf "$scratch"
    mkdir -p "$scratch"
}

# trovik trims its log in place, so each run gets a fresh copy (made outside
# the timed region, in the page cache like the log cat reads). Replacing the
# log frees the copy; one that had been written to disk would cost what the
# "rm" row shows as well (on a file system mounted with discard, mostly I/O
# waits), which is the file system's price, not trovik's. What the cases
# before this one left to be written (the copies of the 1 GB log, the decks
# of the 10-million-atom file) is written out first, also outside the timed
# region: on ext4 an fsync waits for the journal, and so for whatever else
# is being written back at the time, which would measure those cases again.
run_trovik() {
    local name=$1 log
    log=$(input_file "$name")
    fresh_scratch
    sync -f "$scratch"
    cp --reflink=auto "$log" "$scratch/mol.log"
    # No archive is made, so every file stays: exit status 1.
    TROVIK_ARCHIVER=true expected_status=1 timed "$name.trovik" -C "$scratch" -- "$trovik" mol.log
}

# rm of a copy of the log written to disk: what freeing a log costs here.
run_rm() {
    local name=$1
    fresh_scratch
    cp --reflink=auto "$(input_file "$name")" "$scratch/mol.log"
    sync "$scratch/mol.log"
    timed "$name.rm" -C "$scratch" -- rm mol.log
}

run_melvar() {
    local name=$1 style=$2 deck hin
    hin="../inputs/$name/mol.hin"  # relative: an argument beginning with '/' is an option
    rm -f "$scratch/mol.inp" "$scratch/mol.dat"
    if [ "$style" = ampac ]; then
        timed "$name.melvar-ampac" -C "$scratch" -- "$melvar" -a "$hin"
    else
        timed "$name.melvar-gamess" -C "$scratch" -- "$melvar" "$hin"
    fi
}

for round in $(seq 1 "$runs"); do
    for name in "${log_cases[@]}"; do
        log=$(input_file "$name")
        # Alternate the order, so that neither always comes first.
        if [ $((round % 2)) -eq 1 ]; then
            timed "$name.cat" -o /dev/null -- cat "$log" "$log"
            run_trovik "$name"
        else
            run_trovik "$name"
            timed "$name.cat" -o /dev/null -- cat "$log" "$log"
        fi
        if [ "$round" -eq 1 ]; then
            check "$name.trovik.mol.log" "$scratch/mol.log"
            check "$name.trovik.mol.inp" "$scratch/mol.inp"
        fi
        run_rm "$name"
        if [ -n "$obabel" ] && [ "$name" = "$peer_log" ]; then
            timed "$name.obabel" -e /dev/null -- "$obabel" -igamout "$log" -ogamin
        fi
    done
    fresh_scratch
    (cd "$scratch" && "$melvar" -INFO > /dev/null)  # writes the default hin.cfg
    for name in "${hin_cases[@]}"; do
        hin=$(input_file "$name")
        jobs=(cat awk gamess ampac)
        [ $((round % 2)) -eq 1 ] || jobs=(ampac gamess awk cat)
        [ -n "$obabel" ] && [ "$name" = "$peer_hin" ] && jobs+=(obabel)
        for job in "${jobs[@]}"; do
            case $job in
                cat) timed "$name.cat" -o /dev/null -- cat "$hin" ;;
                awk) timed "$name.awk" -o /dev/null -- awk -f "$awk_script" "$hin" ;;
                obabel) timed "$name.obabel" -e /dev/null -- "$obabel" -ihin "$hin" -ogamin ;;
                gamess)
                    run_melvar "$name" gamess
                    [ "$round" -eq 1 ] && check "$name.melvar.mol.inp" "$scratch/mol.inp"
                    ;;
                ampac)
                    run_melvar "$name" ampac
                    [ "$round" -eq 1 ] && check "$name.melvar-a.mol.dat" "$scratch/mol.dat"
                    ;;
            esac
        done
    done
    rm -f "$scratch/mol.inp" "$scratch/mol.dat"
done

# ---- trovik's first pass, in each of its ways ---------------------------------------
# On the largest log, whose parts are large enough for every number of
# threads; the log is only read.
first_pass_log=${log_cases[${#log_cases[@]} - 1]}
for name in "${log_cases[@]}"; do
    [ "$(size_of "$(input_file "$name")")" -gt "$(size_of "$(input_file "$first_pass_log")")" ] && first_pass_log=$name
done
if ! "$bin_dir/bench_first_pass" "$(input_file "$first_pass_log")" --runs "$runs" > "$results/first-pass"; then
    fail "first pass: a way of reading $first_pass_log found other cards or steps than the first"
fi

# ---- batch ----------------------------------------------------------------------
# Many small logs refined at once, as a user tidies a directory of finished
# jobs: each log in a folder of its own (trovik's "tmpfile" and decks are
# in the current directory), run by xargs -P "$(nproc)", with the real zip.
# Beside it, zip alone with the very arguments trovik gives it, on the same
# trimmed logs and decks (made once, with TROVIK_ARCHIVER=true): the
# difference is trovik's own cost, fsyncs included.
batch_inputs="$inputs/batch"
batch_run="$work/batch-run"
zip=$(command -v zip || true)
batch_jobs=$(nproc)
if [ -z "$zip" ]; then
    echo "batch: no zip installed; left out"
    batch_logs=0
fi
if [ "$batch_logs" -gt 0 ]; then
    if [ "$(cat "$batch_inputs/count" 2> /dev/null)" != "$batch_logs" ]; then
        rm -rf "$batch_inputs"
        mkdir -p "$batch_inputs/logs" "$batch_inputs/trimmed"
        for i in $(seq -w 1 "$batch_logs"); do
            mkdir -p "$batch_inputs/logs/$i" "$batch_inputs/trimmed/$i"
            # 3 to 26 atoms a step, so that the logs' shapes vary as real ones do.
            "$make_log" "$batch_inputs/logs/$i/mol.log" --size 100K --atoms $((3 + 10#$i % 24)) --seed "$((10#$i))"
            cp "$batch_inputs/logs/$i/mol.log" "$batch_inputs/trimmed/$i/mol.log"
            # No archive is made: exit status 1, the trimmed log and the deck stay.
            (cd "$batch_inputs/trimmed/$i" && TROVIK_ARCHIVER=true "$trovik" mol.log > /dev/null) || [ $? -eq 1 ]
        done
        (cd "$batch_inputs/logs" && printf '%s\n' *) > "$batch_inputs/folders"
        echo "$batch_logs" > "$batch_inputs/count"
    fi
    batch_bytes=$(cat "$batch_inputs"/logs/*/mol.log | wc -c)
    # batch_copy FROM: fresh copies of the folders under FROM, outside the timed region.
    batch_copy() {
        rm -rf "$batch_run"
        mkdir -p "$batch_run"
        cp -r "$1"/. "$batch_run"/
        sync -f "$batch_run"
    }
    # After trovik each folder must hold the archive alone.
    check_batch() {
        local left
        left=$(find "$batch_run" \( -name mol.log -o -name mol.inp -o -name tmpfile \) -print -quit)
        [ -z "$left" ] || fail "batch: ${left#"$batch_run"/} was left beside its archive"
        [ "$(find "$batch_run" -name mol.zip | wc -l)" -eq "$batch_logs" ] || fail "batch: an archive is missing"
    }
    run_batch_trovik() {
        batch_copy "$batch_inputs/logs"
        timed batch.trovik -C "$batch_run" -- xargs -a "$batch_inputs/folders" -P "$batch_jobs" -n 1 \
            sh -c 'cd "$1" && exec "$0" mol.log' "$trovik"
        if [ "$1" -eq 1 ]; then check_batch; fi
    }
    run_batch_zip() {
        batch_copy "$batch_inputs/trimmed"
        timed batch.zip -C "$batch_run" -- xargs -a "$batch_inputs/folders" -P "$batch_jobs" -n 1 \
            sh -c 'cd "$1" && exec "$0" mol mol.log mol.inp' "$zip"
    }
    for round in $(seq 1 "$runs"); do
        if [ $((round % 2)) -eq 1 ]; then
            run_batch_trovik "$round"
            run_batch_zip
        else
            run_batch_zip
            run_batch_trovik "$round"
        fi
    done
    # The fsyncs of 50 runs one after another, with their wall-clock time
    # (strace -c -w); trovik's and zip's together, as the batch runs them.
    fsync_summary=""
    if command -v strace > /dev/null; then
        batch_copy "$batch_inputs/logs"
        head -50 "$batch_inputs/folders" > "$work/batch-sample"
        sample=$(wc -l < "$work/batch-sample")
        # A sanitizer build's leak check cannot run under a tracer.
        if (cd "$batch_run" && ASAN_OPTIONS=detect_leaks=0 strace -f -c -w -e trace=fsync,fdatasync,syncfs,sync \
            -o "$work/batch-strace" xargs -a "$work/batch-sample" -n 1 sh -c 'cd "$1" && exec "$0" mol.log' "$trovik" \
            > /dev/null); then
            fsync_summary=$(awk -v n="$sample" '$NF ~ /^(fsync|fdatasync|syncfs|sync)$/ { calls += $4; seconds += $2 }
            END { if (calls > 0) printf "%.1f a log, %.2f ms each, %.1f ms a log (strace -c -w, %d logs one at a time)",
                  calls / n, seconds / calls * 1e3, seconds / n * 1e3, n }' "$work/batch-strace")
        else
            fsync_summary="not counted: the run under strace failed"
        fi
    fi
    rm -rf "$batch_run" "$work/batch-sample" "$work/batch-strace"
fi

# ---- the punch file -------------------------------------------------------------
# A log beside its punch file: what reading the punch file (several hundred
# MB of $VEC, 1000 basis functions; a few MB in the smoke run) adds to
# trovik's run, against cat of the punch file. The generated log is not the
# punch file's job, so the run reads the whole file and carries nothing,
# which is the most a run reads of it. cat reads a copy made just as the
# run's is: a file just copied lies in the page cache in smaller pieces than
# one written in large blocks, which makes any reader of it slower.
punch_dir="$inputs/punch"
case $mode in
    smoke) punch_args=(--size 4M --basis 100 --occupied 50) ;;
    quick) punch_args=(--size 300M --basis 1000 --occupied 500) ;;
    *) punch_args=(--size 500M --basis 1000 --occupied 500) ;;
esac
mkdir -p "$punch_dir"
[ -s "$punch_dir/mol.dat" ] || "$bin_dir/bench_punch" "$punch_dir/mol.dat" "${punch_args[@]}" > /dev/null
punch_log=$(input_file "${log_cases[0]}")
# One timed run on fresh copies: cat of the punch file (punch.cat), or
# trovik on the log with the punch file beside it or without it.
run_punch() {
    local key=$1
    fresh_scratch
    sync -f "$scratch"
    [ "$key" = punch.trovik-alone ] || cp --reflink=auto "$punch_dir/mol.dat" "$scratch/mol.dat"
    if [ "$key" = punch.cat ]; then
        timed punch.cat -o /dev/null -- cat "$scratch/mol.dat"
        return
    fi
    cp --reflink=auto "$punch_log" "$scratch/mol.log"
    TROVIK_ARCHIVER=true expected_status=1 timed "$key" -C "$scratch" -- "$trovik" mol.log
}
for round in $(seq 1 "$runs"); do
    if [ $((round % 2)) -eq 1 ]; then
        for key in punch.cat punch.trovik-with punch.trovik-alone; do run_punch "$key"; done
    else
        for key in punch.trovik-alone punch.trovik-with punch.cat; do run_punch "$key"; done
    fi
done

# ---- report ----------------------------------------------------------------
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
median_of() { cut -d' ' -f1 "$results/$1" | median; }
peak_of() { cut -d' ' -f2 "$results/$1" | sort -g | tail -1; }
cpu_median_of() { cut -d' ' -f3 "$results/$1" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "machine: $(lscpu 2> /dev/null | sed -n 's/^Model name: *//p' | head -1), $(nproc) CPUs, $(uname -sr)"
echo "runs: $runs, hot page cache; MB/s = input bytes / median time; ratio = median / median of the baseline"
printf '%-16s %-26s %10s %9s %9s %9s %10s\n' input job "median s" "x cat" "x awk" "MB/s" "peak RSS"
report_row() {
    local name=$1 job=$2 label=$3 base_cat=$4 base_awk=$5 bytes=$6 t rss awk_ratio
    t=$(median_of "$name.$job")
    rss=$(peak_of "$name.$job")
    awk_ratio=-
    [ -n "$base_awk" ] && awk_ratio=$(awk -v a="$t" -v b="$base_awk" 'BEGIN { printf "%.2f", a / b }')
    awk -v n="$name" -v l="$label" -v t="$t" -v c="$base_cat" -v ar="$awk_ratio" -v s="$bytes" -v r="$rss" 'BEGIN {
        printf "%-16s %-26s %10.3f %9.2f %9s %9.0f %6.1f MiB\n", n, l, t, t / c, ar, s / t / 1e6, r / 1024 }'
}
for name in "${log_cases[@]}"; do
    bytes=$(size_of "$(input_file "$name")")
    base=$(median_of "$name.cat")
    report_row "$name" cat "cat log log > /dev/null" "$base" "" "$bytes"
    report_row "$name" trovik "trovik" "$base" "" "$bytes"
    report_row "$name" rm "(rm of the log on disk)" "$base" "" "$bytes"
    [ -f "$results/$name.obabel" ] && report_row "$name" obabel "obabel -igamout -ogamin" "$base" "" "$bytes"
done
for name in "${hin_cases[@]}"; do
    bytes=$(size_of "$(input_file "$name")")
    base=$(median_of "$name.cat")
    base_awk=$(median_of "$name.awk")
    report_row "$name" cat "cat f > /dev/null" "$base" "$base_awk" "$bytes"
    report_row "$name" awk "awk %12.7f script" "$base" "$base_awk" "$bytes"
    report_row "$name" melvar-gamess "melvar (GAMESS deck)" "$base" "$base_awk" "$bytes"
    report_row "$name" melvar-ampac "melvar -a (AMPAC deck)" "$base" "$base_awk" "$bytes"
    [ -f "$results/$name.obabel" ] && report_row "$name" obabel "obabel -ihin -ogamin" "$base" "$base_awk" "$bytes"
done
for name in "${log_cases[@]}" "${hin_cases[@]}"; do
    printf '%-16s %s\n' "$name" "$(size_of "$(input_file "$name")") bytes: ${input_args[$name]}"
done

if [ -s "$results/first-pass" ]; then
    echo
    echo "trovik's first pass alone on $first_pass_log, in each way (median of $runs; ratio to the first way):"
    sed 's/^/  /' "$results/first-pass"
fi

# MB/s of a job on one input as a share of the same job's on another.
throughput_share() {
    local a=$1 b=$2 job=$3
    awk -v ta="$(median_of "$a.$job")" -v tb="$(median_of "$b.$job")" -v sa="$(size_of "$(input_file "$a")")" \
        -v sb="$(size_of "$(input_file "$b")")" 'BEGIN { printf "%.2f", (sa / ta) / (sb / tb) }'
}
typical=""
for name in "${hin_cases[@]}"; do case $name in hin-1M | hin-1k) typical=$name ;; esac; done
if [ -n "$typical" ]; then
    echo
    echo "melvar's MB/s on the harder shapes, as a share of its MB/s on $typical:"
    for name in "${hin_cases[@]}"; do
        case $name in
            hin-chain-* | hin-precise-*)
                printf '  %-16s GAMESS deck %s, AMPAC deck %s\n' "$name" "$(throughput_share "$name" "$typical" melvar-gamess)" \
                    "$(throughput_share "$name" "$typical" melvar-ampac)"
                ;;
        esac
    done
fi
if [ -f "$results/$peer_log.obabel" ] || [ -f "$results/$peer_hin.obabel" ]; then
    echo
    echo "peers, median time of obabel over ours on the same file:"
    [ -f "$results/$peer_log.obabel" ] &&
        echo "  $peer_log: obabel -igamout -ogamin $(ratio "$(median_of "$peer_log.obabel")" "$(median_of "$peer_log.trovik")") x trovik"
    [ -f "$results/$peer_hin.obabel" ] &&
        echo "  $peer_hin: obabel -ihin -ogamin $(ratio "$(median_of "$peer_hin.obabel")" "$(median_of "$peer_hin.melvar-gamess")") x melvar"
fi
if [ -f "$results/batch.trovik" ]; then
    echo
    echo "batch: $batch_logs logs, $batch_bytes bytes, xargs -P $batch_jobs, real zip; per log = median / $batch_logs"
    printf '  %-34s %10s %12s %14s\n' job "median s" "ms a log" "CPU ms a log"
    batch_row() {
        awk -v l="$1" -v t="$2" -v c="$3" -v n="$batch_logs" \
            'BEGIN { printf "  %-34s %10.3f %12.3f %14.3f\n", l, t, t / n * 1e3, c / n * 1e3 }'
    }
    bt=$(median_of batch.trovik) bc=$(cpu_median_of batch.trovik)
    zt=$(median_of batch.zip) zc=$(cpu_median_of batch.zip)
    batch_row "trovik (with zip)" "$bt" "$bc"
    batch_row "zip alone, same files and arguments" "$zt" "$zc"
    batch_row "trovik's own (the difference)" "$(awk -v a="$bt" -v b="$zt" 'BEGIN { print a - b }')" \
        "$(awk -v a="$bc" -v b="$zc" 'BEGIN { print a - b }')"
    echo "  trovik's share of the batch's time: $(awk -v a="$bt" -v b="$zt" 'BEGIN { printf "%.0f %%", (a - b) / a * 100 }')"
    [ -n "$fsync_summary" ] && echo "  fsyncs: $fsync_summary"
fi

if [ -f "$results/punch.cat" ]; then
    echo
    pc=$(median_of punch.cat) pw=$(median_of punch.trovik-with) pa=$(median_of punch.trovik-alone)
    echo "punch file: $(size_of "$punch_dir/mol.dat") bytes (${punch_args[*]}) beside ${log_cases[0]}; median s"
    echo "  cat mol.dat $pc, trovik with it $pw, without it $pa, peak RSS $(peak_of punch.trovik-with) KiB with, $(peak_of punch.trovik-alone) without"
    echo "  what the punch file adds to the run: $(awk -v w="$pw" -v a="$pa" -v c="$pc" 'BEGIN { printf "%.2f x cat", (w - a) / c }')"
fi

# ---- instructions per byte ------------------------------------------------------
# callgrind_ir KEY PROGRAM ARG...: instructions of one run in the scratch folder.
callgrind_ir() {
    local key=$1
    shift
    rm -f "$work"/callgrind.*
    (cd "$scratch" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.%p" "$@" > /dev/null 2>&1) || true  # trovik without an archive ends with 1
    # A forked child writes a file of its own; the run's own is the largest.
    awk '/^(summary|totals):/ { if ($2 > m) m = $2 } END { print m }' "$work"/callgrind.*
}
if [ "$callgrind" -eq 1 ] && [ "$mode" != smoke ]; then
    echo
    echo "instructions per input byte (valgrind --tool=callgrind):"
    log=$(input_file log-10MB)
    fresh_scratch
    cp "$log" "$scratch/mol.log"
    ir=$(TROVIK_ARCHIVER=true callgrind_ir trovik "$trovik" mol.log)
    awk -v i="$ir" -v s="$(size_of "$log")" 'BEGIN { printf "  %-34s %14d instructions %8.2f per byte\n", "trovik, log-10MB", i, i / s }'
    fresh_scratch
    (cd "$scratch" && "$melvar" -INFO > /dev/null)
    for name in hin-125k hin-chain-125k hin-precise-125k; do
        hin=$(input_file "$name")
        for style in gamess ampac; do
            flag=()
            [ "$style" = ampac ] && flag=(-a)
            ir=$(callgrind_ir "melvar-$style" "$melvar" "${flag[@]}" "../inputs/$name/mol.hin")
            awk -v i="$ir" -v s="$(size_of "$hin")" -v l="melvar $style, $name" \
                'BEGIN { printf "  %-34s %14d instructions %8.2f per byte\n", l, i, i / s }'
        done
    done
fi

if [ "$record" -eq 1 ]; then
    {
        echo "# SHA-256 of the benchmark's outputs, written by bench/run-bench.sh --record;"
        echo "# every optimisation must leave them as they are."
        for key in $(printf '%s\n' "${!recorded[@]}" "${!measured_sums[@]}" | sort -u); do
            echo "$key ${measured_sums[$key]:-${recorded[$key]}}"
        done
    } > "$expected"
    echo "checksums written to $expected"
fi
if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
[ "$record" -eq 1 ] || echo "outputs byte-identical to the recorded checksums"
