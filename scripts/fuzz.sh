#!/usr/bin/env bash
# Builds the fuzz harnesses (build-fuzz) and runs each of them for SECONDS (default 60), several
# at a time. Fails when a harness finds a crash, a leak, a time-out or an out-of-memory, and
# names each with its reproducer. The corpus each harness grows is kept in
# build-fuzz/fuzz/corpus/<name>, so later runs start where earlier ones ended.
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
mapfile -t harnesses < "$out/harnesses.txt"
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

run_one() {
    local name=$1 dict=$2
    local corpus=$out/corpus/$name findings=$out/findings/$name log=$out/logs/$name.log
    mkdir -p "$corpus" "$findings" "$out/logs"
    local args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
                -artifact_prefix="$findings/")
    [ "$dict" != "-" ] && args+=(-dict="$dict")
    # New inputs go to the first folder; the seeds stay as the build gathered them.
    if "$build/bin/fuzz_$name" "${args[@]}" "$corpus" "$out/seeds/$name" >"$log" 2>&1; then
        echo "ok      $name ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') Läufe)"
        return 0
    fi
    local what="Absturz"
    if grep -q "ERROR: LeakSanitizer" "$log"; then what="Speicherleck"
    elif grep -q "ERROR: libFuzzer: timeout" "$log"; then what="Zeitüberschreitung"
    elif grep -q "ERROR: libFuzzer: out-of-memory\|ERROR: libFuzzer: malloc" "$log"; then what="Speicher erschöpft"
    elif grep -q "runtime error:" "$log"; then what="undefiniertes Verhalten"
    fi
    local input known=""
    input=$(grep -m1 -o "Test unit written to [^ ]*" "$log" | sed 's/Test unit written to //' || true)
    # Frames #0 to #3 of the first stack in the report.
    local top
    top=$(grep -m4 -E "^ *#[0-3] " "$log" || true)
    while IFS=$'\t' read -r text reason; do
        [[ -z $text || $text == \#* ]] && continue
        if [[ $top == *"$text"* ]]; then known=$reason; break; fi
    done < fuzz/known-findings.txt
    if [ -n "$known" ]; then
        echo "bekannt $name: $what; Eingabe: ${input:-?}; $known"
        return 0
    fi
    echo "FEHLER  $name: $what; Eingabe: ${input:-?}; Protokoll: $log"
    grep -m1 -E "ERROR: |runtime error:" "$log" | sed 's/^/        /' || true
    grep -E "^ *#[0-9]+ " "$log" | grep -v -E "libFuzzer|__sanitizer|compiler-rt|libc\.so|__libc_start|/usr/include/|/lib/gcc/" |
        head -10 | sed 's/^/        /' || true
    return 1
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
