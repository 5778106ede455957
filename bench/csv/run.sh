#!/usr/bin/env bash
# Text export and import of 100,000 pupils against the sqlite3 shell, side by side in one
# hyperfine run each, and the peak memory of both sides.
#   bash bench/csv/run.sh [BUILD_DIR]   (a build with -DTAVIK_BUILD_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build-bench}
build=$(cd "$build" && pwd)
cmake --build "$build" --target tavik tavik_csvbench_data >/dev/null
tavik=$build/bin/tavik
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen LANG=de_DE.UTF-8

"$build/bin/tavik_csvbench_data" "$work" 100000
db=$work/schueler.sqlite
# The import file: the export with the defaults (";" separator, header, ANSI).
"$tavik" csv-export --db "$db" --out "$work/import.csv" 2>/dev/null
lines=$(wc -l <"$work/import.csv")
echo "Importdatei: $lines Zeilen, $(du -h "$work/import.csv" | cut -f1)"

# The shell imports into a table of the same columns plus one for the empty field after the
# trailing separator, so every line fits without a warning.
cols="Nummer INTEGER PRIMARY KEY, Name VARCHAR(40), Vorname VARCHAR(40), Geschlecht VARCHAR(1),
 Geburtsdatum DATE, Strasse VARCHAR(60), PLZ VARCHAR(10), Ort VARCHAR(40), Telefon VARCHAR(30),
 Eintritt DATE, Fahrschueler BOOLEAN, Religion VARCHAR(20), Erziehungsberechtigte VARCHAR(80),
 Geschwister INTEGER, Bemerkung TEXT, Rest TEXT"
sqlite3 "$work/shell.sqlite" "CREATE TABLE Namen ($cols)"

hyperfine --warmup 2 --runs 10 --export-json "$work/export.json" \
    -n "tavik csv-export" "'$tavik' csv-export --db '$db' --out '$work/out.csv' 2>/dev/null" \
    -n "sqlite3 -csv" "sqlite3 -csv '$db' 'SELECT * FROM Namen' > '$work/shell.csv'"

hyperfine --warmup 2 --runs 10 --export-json "$work/import.json" \
    --prepare "cp '$work/leer.sqlite' '$work/ziel.sqlite'; cp '$work/shell.sqlite' '$work/shellziel.sqlite'" \
    -n "tavik csv-import" "'$tavik' csv-import --db '$work/ziel.sqlite' --in '$work/import.csv' --auto >/dev/null 2>&1" \
    -n "sqlite3 .import" "sqlite3 '$work/shellziel.sqlite' -cmd '.mode csv' -cmd '.separator ;' '.import --skip 1 $work/import.csv Namen'"

peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2/1024}'; }
cp "$work/leer.sqlite" "$work/ziel.sqlite"
cp "$work/shell.sqlite" "$work/shellziel.sqlite"
mem_export=$(peak "$tavik" csv-export --db "$db" --out "$work/out.csv")
mem_shell_export=$(peak sqlite3 -csv "$db" "SELECT * FROM Namen")
mem_import=$(peak "$tavik" csv-import --db "$work/ziel.sqlite" --in "$work/import.csv" --auto)
mem_shell_import=$(peak sqlite3 "$work/shellziel.sqlite" -cmd ".mode csv" -cmd ".separator ;" ".import --skip 1 $work/import.csv Namen")
echo "Datensätze nach dem Import: $(sqlite3 "$work/ziel.sqlite" 'SELECT count(*) FROM Namen') (tavik)," \
     "$(sqlite3 "$work/shellziel.sqlite" 'SELECT count(*) FROM Namen') (sqlite3)"

/usr/bin/python3 - "$work/export.json" "$work/import.json" "$mem_export" "$mem_shell_export" "$mem_import" "$mem_shell_import" <<'PY'
import json, sys
def means(path):
    return [(r["command"], r["mean"], r["stddev"]) for r in json.load(open(path))["results"]]
ex, im = means(sys.argv[1]), means(sys.argv[2])
print()
print("%-20s %10s %10s" % ("", "Mittel s", "Streuung"))
for name, mean, sd in ex + im:
    print("%-20s %10.3f %10.3f" % (name, mean, sd))
print()
print("Export: tavik / sqlite3 = %.2f (Ziel <= 1.5)" % (ex[0][1] / ex[1][1]))
print("Import: tavik / sqlite3 = %.2f (Ziel <= 2.0)" % (im[0][1] / im[1][1]))
print("Spitzenspeicher: csv-export %s MB, sqlite3 -csv %s MB, csv-import %s MB, sqlite3 .import %s MB (Ziel < 200 MB)"
      % tuple(sys.argv[3:7]))
PY
