#!/usr/bin/env bash
# Speed and memory of the spreadsheet engine against its peers:
#   export of 100,000 rows x 15 fields to .xlsx: the engine vs a bare libxlsxwriter program
#   (target: at most 2x its time, peak memory below 300 MB);
#   reading that workbook (open, list sheets, used range, every cell as text): the engine vs
#   openpyxl in read-only mode (target: at least 5x faster, peak memory below 100 MB).
# Usage: bench/spreadsheet/run.sh [BUILD_DIR]   (configured with -DTAVIK_BUILD_BENCH=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVIK_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target tavik_sheet_export tavik_sheet_export_bare tavik_sheet_read >/dev/null
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

peak() { # command... -> peak resident memory in MB
    /usr/bin/time -f "%M" "$@" 2>"$work/time" >/dev/null
    echo "$(( $(tail -1 "$work/time") / 1024 )) MB"
}

echo "== Export 100,000 x 15 to .xlsx"
hyperfine --warmup 1 --runs 5 --export-markdown "$work/export.md" \
    -n engine "$bin/tavik_sheet_export $work/engine.xlsx" \
    -n "bare libxlsxwriter" "$bin/tavik_sheet_export_bare $work/bare.xlsx" \
    -n "bare libxlsxwriter, constant_memory" "$bin/tavik_sheet_export_bare $work/bare-cm.xlsx --constant-memory"
cat "$work/export.md"
echo "peak memory: engine $(peak "$bin/tavik_sheet_export" "$work/engine.xlsx"), bare $(peak "$bin/tavik_sheet_export_bare" "$work/bare.xlsx"), bare constant_memory $(peak "$bin/tavik_sheet_export_bare" "$work/bare-cm.xlsx" --constant-memory)"

echo
echo "== Read that workbook: open, sheets, used range, every cell as text"
"$bin/tavik_sheet_read" "$work/engine.xlsx"
/usr/bin/python3 "$root/bench/spreadsheet/read_openpyxl.py" "$work/engine.xlsx"
hyperfine --warmup 1 --runs 3 --export-markdown "$work/read.md" \
    -n engine "$bin/tavik_sheet_read $work/engine.xlsx" \
    -n "openpyxl read-only" "/usr/bin/python3 $root/bench/spreadsheet/read_openpyxl.py $work/engine.xlsx"
cat "$work/read.md"
echo "peak memory: engine $(peak "$bin/tavik_sheet_read" "$work/engine.xlsx"), openpyxl $(peak /usr/bin/python3 "$root/bench/spreadsheet/read_openpyxl.py" "$work/engine.xlsx")"
