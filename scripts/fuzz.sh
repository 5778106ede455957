#!/usr/bin/env bash
# Builds the fuzz harnesses (build-fuzz) and runs each of them for SECONDS (default 60), several
# at a time. Each harness first replays the reproducers of earlier findings (fuzz/regressions/),
# then fuzzes from its seeds. Fails when a harness finds a crash, a leak, a time-out or an
# out-of-memory that fuzz/known-findings.txt does not list, and names each with its input and the
# top of its stack. The corpus each harness grows stays in build-fuzz/fuzz/corpus/<name>, so
# later runs start where earlier ones ended.
# Usage: scripts/fuzz.sh [SECONDS] [HARNESS...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=${TAVIK_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${TAVIK_JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVIK_BUILD_TESTS=OFF -DTAVIK_FUZZ=ON >/dev/null
cmake --build "$build" --target tavik_fuzz --parallel "$jobs"

out=$build/fuzz
mapfile -t harnesses <"$out/harnesses.txt"
if [ $# -gt 0 ]; then
    wanted=" $* "
    selected=()
    for line in "${harnesses[@]}"; do
        [[ $wanted == *" ${line%% *} "* ]] && selected+=("$line")
    done
    harnesses=("${selected[@]}")
fi

# Each harness may use up to 2 GB: run no more at once than the free memory allows.
available_mb=$(awk '/MemAvailable/ { print int($2 / 1024) }' /proc/meminfo)
slots=$((available_mb / 2048))
[ "$slots" -lt 1 ] && slots=1
[ "$slots" -gt "$jobs" ] && slots=$jobs

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer || true)}
export QT_QPA_PLATFORM=offscreen

# Reads a failed run's log: prints the verdict line and the top of the stack; returns 0 when
# the finding is a known one.
judge() {
    local name=$1 log=$2 input=$3
    local what="Absturz"
    if grep -q "ERROR: LeakSanitizer" "$log"; then what="Speicherleck"
    elif grep -q "ERROR: libFuzzer: timeout" "$log"; then what="Zeitüberschreitung"
    elif grep -q -E "ERROR: libFuzzer: (out-of-memory|malloc)" "$log"; then what="Speicher erschöpft"
    elif grep -q "runtime error:" "$log"; then what="undefiniertes Verhalten"
    fi
    [ -z "$input" ] && input=$(grep -m1 -o "Test unit written to [^ ]*" "$log" | sed 's/Test unit written to //' || true)
    # The frames of the first stack that belong to the program, not to the sanitizers,
    # libFuzzer, the C library or the standard library's headers.
    local frames
    frames=$(sed -n '/^ *#0 /,/^$/p' "$log" | grep -E "^ *#[0-9]+ " |
        grep -v -E "libFuzzer|fuzzer::|__sanitizer|compiler-rt|libc\.so|__libc_start|_start |/usr/include/|/lib/gcc/|nptl/|stdlib/|assert/|signal/" || true)
    local top known=""
    top=$(head -4 <<<"$frames")
    while IFS=$'\t' read -r text reason; do
        [[ -z $text || $text == \#* ]] && continue
        if [[ $top == *"$text"* ]]; then known=$reason; break; fi
    done <fuzz/known-findings.txt
    if [ -n "$known" ]; then
        echo "bekannt $name: $what; Eingabe: ${input:-?}; $known"
        return 0
    fi
    echo "FEHLER  $name: $what; Eingabe: ${input:-?}; Protokoll: $log"
    grep -m1 -E "ERROR: |runtime error:" "$log" | sed 's/^/        /' || true
    head -10 <<<"$frames" | sed 's/^/        /'
    return 1
}

run_one() {
    local name=$1 dict=$2
    local corpus=$out/corpus/$name findings=$out/findings/$name log=$out/logs/$name.log
    local binary=$build/bin/fuzz_$name
    mkdir -p "$corpus" "$findings" "$out/logs"
    local status=0 reproducer
    for reproducer in fuzz/regressions/"$name"/*; do
        [ -f "$reproducer" ] || continue
        if ! "$binary" -rss_limit_mb=2048 -timeout=10 "$reproducer" >"$log" 2>&1; then
            judge "$name" "$log" "$reproducer" || status=1
        fi
    done
    [ $status -eq 0 ] || return 1
    local args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
        -artifact_prefix="$findings/")
    [ "$dict" != "-" ] && args+=(-dict="$dict")
    # New inputs go to the first folder; the seeds stay as the build gathered them.
    if "$binary" "${args[@]}" "$corpus" "$out/seeds/$name" >"$log" 2>&1; then
        local runs
        runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
        echo "ok      $name (${runs:-?} Läufe)"
        return 0
    fi
    judge "$name" "$log" ""
}

status=0
pids=()
names=()
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for line in "${harnesses[@]}"; do
    read -r name dict <<<"$line"
    while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do
        wait -n || true
    done
    run_one "$name" "$dict" >"$results/$name" 2>&1 &
    pids+=($!)
    names+=("$name")
done
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
    cat "$results/${names[$i]}"
done
[ $status -eq 0 ] && echo "Alle ${#names[@]} Fuzz-Ziele liefen ${seconds} s ohne neuen Befund."
exit $status
