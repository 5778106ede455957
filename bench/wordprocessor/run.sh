#!/usr/bin/env bash
# Speed and memory of the mail merge: 30 and 1,000 pupils merged into the two-page report
# template, against the time `zip -r` needs to pack the finished document's unpacked files.
# Targets: merge within 3x the zip time; peak memory below 300 MB for 1,000 pupils. Then the
# same for the shipped OpenDocument template (target: within 2x the zip time), and a template with
# "Seite x von N", whose merge lays the document out once with LibreOffice (about one PDF export).
# Usage: bench/wordprocessor/run.sh [BUILD_DIR]   (configured with -DTAVIK_BUILD_BENCH=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVIK_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target tavik_word_bench tavik_word_merge tavik_odt_bench >/dev/null
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/tavik_word_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$work/bench.json" --benchmark_out_format=json
/usr/bin/python3 - "$work/bench.json" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
for n in (30, 1000):
    # Medians of five repetitions: the machine may be shared.
    merge = runs[f"BM_Merge/{n}_median"]["real_time"]
    pack = runs[f"BM_ZipPack/{n}_median"]["real_time"]
    verdict = "ok" if merge <= 3 * pack else "TOO SLOW"
    print(f"{n:5d} pupils: merge {merge:8.1f} ms, zip -r {pack:8.1f} ms, ratio {merge / pack:4.2f} (target <= 3: {verdict})")
PY
/usr/bin/time -f "%M" "$bin/tavik_word_merge" 1000 "$work/Zeugnisse.docx" 2>"$work/time" >/dev/null
peak=$(( $(tail -1 "$work/time") / 1024 ))
echo "peak memory, one merge of 1,000 pupils: ${peak} MB (target < 300 MB)"

"$bin/tavik_odt_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$work/odt.json" --benchmark_out_format=json
/usr/bin/python3 - "$work/odt.json" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
for n in (30, 1000):
    merge = runs[f"BM_OdtMerge/{n}_median"]["real_time"]
    pack = runs[f"BM_OdtZipPack/{n}_median"]["real_time"]
    verdict = "ok" if merge <= 2 * pack else "TOO SLOW"
    print(f"{n:5d} pupils (.odt): merge {merge:8.1f} ms, zip -r {pack:8.1f} ms, ratio {merge / pack:4.2f} (target <= 2: {verdict})")
counted = runs["BM_OdtMergePageCount/30/iterations:3_median"]["real_time"]
pdf = runs["BM_OdtPdfExport/30/iterations:3_median"]["real_time"]
print(f"   30 pupils (.odt, \"Seite x von N\"): merge with layout pass {counted:8.1f} ms, one PDF export {pdf:8.1f} ms")
PY
