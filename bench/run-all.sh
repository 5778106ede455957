#!/usr/bin/env bash
# The speed and memory table of the exchanges: each work of `tavik` against its peer on the same
# data (100,025 pupils of the class database's 14 fields; the report cards: a class of 1,000),
# both run as whole commands.
#   bash bench/run-all.sh BUILD [PAIRS] [PUPILS]
# BUILD is a tree configured with -DTAVIK_BUILD_BENCH=ON (Release, for example
#   cmake -S . -B build-bench -G Ninja -DTAVIK_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
#         -DTAVIK_BUILD_TESTS=OFF);
# the script builds `tavik` and the peers in it. Each ratio is the median over PAIRS (default 5)
# paired runs (PUPILS: the size of the class, default 100,025; 1000250 for ten times the data,
# where both imports must stay in the same memory and within 11x the time): one hyperfine call
# per pair runs the command and then its peer, so both see the
# same state of the machine. Peak memory is the maximum resident set size of one run of each
# (/usr/bin/time -v). The runs are sequential, so two cores give the same picture as sixteen.
#
# A row is a function row_NAME that sets LABEL, CMD, PEER, PEER_CMD, TARGET (the ratio to stay
# at or below), TARGET_MB (peak memory, empty for none) and optionally PREPARE (run before each
# run of both commands); add its name to ROWS. BENCH_ROWS (names separated by blanks) picks rows,
# BENCH_DOWNLOAD=no leaves out the download table.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 1 ]; then
    echo "Aufruf: $0 BUILD [PAARE]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
pairs=${2:-5}
pupils=${3:-100025}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake --build "$build" --parallel "$jobs" --target tavik tavik_csvbench_data tavik_sheet_export_bare_db \
    tavik_zeugnis_bench_class tavikupdater_download_bench >/dev/null
bin=$build/bin
tavik=$bin/tavik
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A private settings folder: the runs never read or change the user's settings.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME"

# The data: a class database of PUPILS pupils and an empty one to import into.
"$bin/tavik_csvbench_data" "$work" "$pupils" >/dev/null
db=$work/schueler.sqlite
"$tavik" csv-export --db "$db" --out "$work/import.csv" >/dev/null 2>&1
"$tavik" excel-export --db "$db" --out "$work/import.xlsx" >/dev/null 2>&1
# The shell's table: the columns of "Namen" plus one for the empty field after the trailing
# separator of each line.
sqlite3 "$work/shell.sqlite" "$(sqlite3 "$db" "SELECT sql FROM sqlite_master WHERE name='Namen'" |
    sed 's/AUTOINCREMENT//; s/)$/, Rest TEXT)/')"
echo "Daten: $(sqlite3 "$db" 'SELECT count(*) FROM Namen') Schüler;" \
    "Textdatei $(du -m "$work/import.csv" | cut -f1) MB, Arbeitsmappe $(du -m "$work/import.xlsx" | cut -f1) MB"

# The report cards: a class of 1,000 pupils, each with marks in every subject, and the template
# slots set to the shipped templates (slot 3: "Zeugnis 3. Klasse 1. HJ"). The peer packs the
# unpacked merged document, so one merge makes its folder.
zeugnis=$work/zeugnis
mkdir -p "$zeugnis/peer"
"$bin/tavik_zeugnis_bench_class" "$zeugnis/klasse.sqlite" 1000 >/dev/null
zeugnis_doc=$("$tavik" zeugnis --db "$zeugnis/klasse.sqlite" --out "$zeugnis/Steuerdatei.xlsx" --slot 3 2>/dev/null)
(cd "$zeugnis/peer" && unzip -q "$zeugnis_doc")
rm -f "$zeugnis_doc"
echo "Zeugnisse: 1000 Schüler mit Noten; Dokument entpackt $(du -sm "$zeugnis/peer" | cut -f1) MB" \
    "in $(find "$zeugnis/peer" -type f | wc -l) Teilen"

row_csv_export() {
    LABEL="tavik csv-export"
    CMD="'$tavik' csv-export --db '$db' --out '$work/out.csv'"
    PEER="sqlite3 -csv"
    PEER_CMD="sqlite3 -csv '$db' 'SELECT * FROM Namen' > '$work/shell.csv'"
    TARGET=1.2 TARGET_MB= PREPARE=
}

row_csv_import() {
    LABEL="tavik csv-import --auto"
    CMD="'$tavik' csv-import --db '$work/ziel.sqlite' --in '$work/import.csv' --auto"
    PEER="sqlite3 .import"
    PEER_CMD="sqlite3 '$work/shellziel.sqlite' -cmd '.mode csv' -cmd '.separator ;' '.import --skip 1 $work/import.csv Namen'"
    TARGET=1.3 TARGET_MB=40
    PREPARE="cp '$work/leer.sqlite' '$work/ziel.sqlite'; cp '$work/shell.sqlite' '$work/shellziel.sqlite'"
}

row_excel_export() {
    LABEL="tavik excel-export"
    CMD="'$tavik' excel-export --db '$db' --out '$work/out.xlsx'"
    PEER="libxlsxwriter constant_memory"
    PEER_CMD="'$bin/tavik_sheet_export_bare_db' '$db' '$work/bare.xlsx'"
    TARGET=1.2 TARGET_MB=60 PREPARE=
}

row_excel_import() {
    LABEL="tavik excel-import --auto"
    CMD="'$tavik' excel-import --db '$work/ziel.sqlite' --in '$work/import.xlsx' --auto"
    PEER="openpyxl read-only"
    PEER_CMD="/usr/bin/python3 '$here/spreadsheet/read_openpyxl.py' '$work/import.xlsx'"
    TARGET=0.1 TARGET_MB=60
    PREPARE="cp '$work/leer.sqlite' '$work/ziel.sqlite'"
}

row_zeugnis() {
    LABEL="tavik zeugnis --slot 3"
    CMD="'$tavik' zeugnis --db '$zeugnis/klasse.sqlite' --out '$zeugnis/Steuerdatei.xlsx' --slot 3"
    PEER="zip -r"
    PEER_CMD="cd '$zeugnis/peer' && zip -r -q '$zeugnis/out.zip' ."
    TARGET=2.5 TARGET_MB=300
    # Each run makes a new document beside the workbook (an existing one is never replaced), and
    # zip would add to an existing archive: both start from nothing.
    PREPARE="rm -f '$zeugnis/Steuerdatei - '*.docx '$zeugnis/out.zip'"
}

# BENCH_ROWS="excel_import csv_import" measures only those rows.
read -r -a ROWS <<<"${BENCH_ROWS:-csv_export csv_import excel_export excel_import zeugnis}"

peak_mb() { # shell command -> maximum resident set size in MB
    /usr/bin/time -v sh -c "exec $1 >/dev/null 2>&1" 2>&1 >/dev/null |
        awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}'
}

printf '\n%-28s %-30s %9s %9s %7s %7s %9s %8s\n' "Arbeit" "Vergleich" "tavik s" "Peer s" \
    "Faktor" "Ziel" "tavik MB" "Ziel MB"
for name in "${ROWS[@]}"; do
    "row_$name"
    prep=${PREPARE:-true}
    # One run of each first, so that both find the files in the page cache.
    eval "$prep"
    sh -c "$CMD" >/dev/null 2>&1
    sh -c "$PEER_CMD" >/dev/null 2>&1
    ratios=()
    tsum=0 psum=0
    for i in $(seq "$pairs"); do
        hyperfine --runs 1 --prepare "$prep" --export-json "$work/pair.json" \
            "$CMD >/dev/null 2>&1" "$PEER_CMD >/dev/null 2>&1" >/dev/null 2>&1
        read -r t p < <(/usr/bin/python3 -c 'import json,sys
r=json.load(open(sys.argv[1]))["results"]
print(r[0]["mean"], r[1]["mean"])' "$work/pair.json")
        ratios+=("$(/usr/bin/python3 -c "print($t / $p)")")
        tsum=$(/usr/bin/python3 -c "print($tsum + $t)")
        psum=$(/usr/bin/python3 -c "print($psum + $p)")
    done
    ratio=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}')
    eval "$prep"
    mb=$(peak_mb "$CMD")
    printf '%-28s %-30s %9.3f %9.3f %6.2fx %6sx %9s %8s\n' "$LABEL" "$PEER" \
        "$(/usr/bin/python3 -c "print($tsum / $pairs)")" "$(/usr/bin/python3 -c "print($psum / $pairs)")" \
        "$ratio" "$TARGET" "$mb" "${TARGET_MB:--}"
done

# The download row has a server of its own: bench/updater/run.sh prints its side-by-side table.
[ "${BENCH_DOWNLOAD:-yes}" = no ] && exit 0
echo
echo "Download und Prüfung eines signierten 200-MB-Pakets (tavik update-check --download gegen curl -o):"
sh "$here/updater/run.sh" "$build"
