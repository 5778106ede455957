#!/usr/bin/env bash
# The Excel export of the add-on end to end: `tavik excel-export` reads the table "Namen" of a
# class database (100,000 rows x 15 fields) and writes the translated workbook; the bare
# libxlsxwriter program of bench/spreadsheet writes the same cells (target: at most 2x its time,
# peak memory below 300 MB). Reading that workbook is measured by bench/spreadsheet/run.sh.
# Usage: bench/excel/run.sh [BUILD_DIR]   (configured with -DTAVIK_BUILD_BENCH=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVIK_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target tavik tavik_excel_benchdb tavik_sheet_export_bare tavik_sheet_read >/dev/null
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

peak() { # command... -> peak resident memory in MB
    /usr/bin/time -f "%M" "$@" 2>"$work/time" >/dev/null
    echo "$(( $(tail -1 "$work/time") / 1024 )) MB"
}

"$bin/tavik_excel_benchdb" "$work/klasse.sqlite"
echo "== Export of the table Namen, 100,000 x 15, to .xlsx"
hyperfine --warmup 1 --runs 5 --export-markdown "$work/export.md" \
    -n "tavik excel-export" "env LC_ALL=de_DE.UTF-8 $bin/tavik excel-export --db $work/klasse.sqlite --out $work/export.xlsx" \
    -n "bare libxlsxwriter" "$bin/tavik_sheet_export_bare $work/bare.xlsx"
cat "$work/export.md"
echo "peak memory: tavik excel-export $(peak env LC_ALL=de_DE.UTF-8 "$bin/tavik" excel-export --db "$work/klasse.sqlite" --out "$work/export.xlsx"), bare $(peak "$bin/tavik_sheet_export_bare" "$work/bare.xlsx")"

echo
echo "== Read the exported workbook: open, sheets, used range, every cell as text"
hyperfine --warmup 1 --runs 3 --export-markdown "$work/read.md" \
    -n engine "$bin/tavik_sheet_read $work/export.xlsx" \
    -n "openpyxl read-only" "/usr/bin/python3 $root/bench/spreadsheet/read_openpyxl.py $work/export.xlsx"
cat "$work/read.md"
echo "peak memory: engine $(peak "$bin/tavik_sheet_read" "$work/export.xlsx"), openpyxl $(peak /usr/bin/python3 "$root/bench/spreadsheet/read_openpyxl.py" "$work/export.xlsx")"

echo
echo "== A shared text of a million characters in 20,000 cells (targets: under 1 s and 100 MB)"
cp "$work/klasse.sqlite" "$work/ziel.sqlite"
for variant in "" --headings; do
    /usr/bin/python3 "$root/bench/excel/make_shared_workbook.py" "$work/geteilt.xlsx" $variant
    /usr/bin/time -f "%e s, %M KB" "$bin/tavik" excel-import --db "$work/ziel.sqlite" --in "$work/geteilt.xlsx" \
        --auto >/dev/null 2>"$work/time" || true
    echo "$(du -k "$work/geteilt.xlsx" | cut -f1) KB workbook ${variant:-(the shared text in the heading row)}: $(tail -1 "$work/time")"
done
