#!/usr/bin/env bash
# Spreadsheet export and import of 100,025 pupils out of and into a class on a PostgreSQL server
# against the same work on the same class in an SQLite file. Each ratio is the median over PAIRS
# (default 7) paired runs: one hyperfine call per pair runs the server command and then the file
# command, so both see the same state of the machine. The server is a private cluster
# (scripts/postgres-test-server.sh) that the script starts and removes again.
#   bash bench/postgres/sheet.sh [BUILD_DIR] [PAIRS]   (a build with -DTAVIK_BUILD_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build-bench}
build=$(cd "$build" && pwd)
pairs=${2:-7}
cmake --build "$build" --target tavik tavik_csvbench_data >/dev/null
tavik=$build/bin/tavik
work=$(mktemp -d)
chmod 755 "$work"
server="$here/../../scripts/postgres-test-server.sh"
trap 'bash "$server" stop "$work/pg" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
# A private settings folder: the runs never read or change the user's settings.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_QPA_PLATFORM=offscreen LANG=de_DE.UTF-8
mkdir -p "$XDG_CONFIG_HOME"

psql=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)/psql
bash "$server" start "$work/pg" >/dev/null
# The password stays in the cluster's pgpass file, which libpq and psql read.
export PGPASSFILE=$work/pg/pgpass
base=$(cat "$work/pg/uri")
sql() { "$psql" -q -X -v ON_ERROR_STOP=1 "$base" "$@"; }

# The class file of 100,025 pupils and an empty one; on the server the same pupils with the same
# numbers in the schema "Klasse 4ü b" (a name that needs quoting) and an empty class "Ziel".
"$build/bin/tavik_csvbench_data" "$work" 100025 >/dev/null
db=$work/schueler.sqlite
sql -c 'CREATE SCHEMA "Klasse 4ü b"' -c 'CREATE SCHEMA "Ziel"'
uri="$base?schema=Klasse%204%C3%BC%20b"
target="$base?schema=Ziel"
for class in "$uri" "$target"; do
    "$tavik" demo --db "$class" >/dev/null
done
echo 'TRUNCATE "Klasse 4ü b"."Namen" RESTART IDENTITY' >"$work/empty-class.sql"
echo 'TRUNCATE "Ziel"."Namen" RESTART IDENTITY' >"$work/empty-target.sql"
sql -f "$work/empty-class.sql" -f "$work/empty-target.sql"
"$tavik" csv-export --db "$db" --out "$work/quelle.csv" >/dev/null 2>&1
"$tavik" csv-import --db "$uri" --in "$work/quelle.csv" --auto >/dev/null 2>&1
"$tavik" excel-export --db "$db" --out "$work/import.xlsx" >/dev/null
echo "Daten: $(sqlite3 "$db" 'SELECT count(*) FROM Namen') Schüler in der Datei," \
    "$(sql -At -c 'SELECT count(*) FROM "Klasse 4ü b"."Namen"') auf dem Server;" \
    "Arbeitsmappe $(du -m "$work/import.xlsx" | cut -f1) MB"

# The same cells: libxlsxwriter writes the sheet part of equal cells byte for byte alike.
sheet_xml() { unzip -p "$1" xl/worksheets/sheet1.xml; }
same_sheet() {
    if cmp -s <(sheet_xml "$1") <(sheet_xml "$2"); then echo "gleich"; else echo "VERSCHIEDEN"; fi
}

export_server="'$tavik' excel-export --db '$uri' --out '$work/server.xlsx'"
export_file="'$tavik' excel-export --db '$db' --out '$work/datei.xlsx'"
import_server="'$tavik' excel-import --db '$target' --in '$work/import.xlsx' --auto"
import_file="'$tavik' excel-import --db '$work/ziel.sqlite' --in '$work/import.xlsx' --auto"
reset_import="'$psql' -q -X -v ON_ERROR_STOP=1 '$base' -f '$work/empty-target.sql'; cp '$work/leer.sqlite' '$work/ziel.sqlite'"

peak_mb() { # shell command -> maximum resident set size in MB
    /usr/bin/time -v sh -c "exec $1 >/dev/null 2>&1" 2>&1 >/dev/null |
        awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}'
}

# LABEL SERVER_CMD FILE_CMD PREPARE: paired runs, then one run of each for its peak memory.
measure() {
    local label=$1 on_server=$2 on_file=$3 prep=${4:-true}
    eval "$prep"
    sh -c "$on_server" >/dev/null 2>&1
    sh -c "$on_file" >/dev/null 2>&1
    : >"$work/pairs.txt"
    for _ in $(seq "$pairs"); do
        hyperfine --runs 1 --prepare "$prep" --export-json "$work/pair.json" \
            "$on_server >/dev/null 2>&1" "$on_file >/dev/null 2>&1" >/dev/null 2>&1
        /usr/bin/python3 -c 'import json,sys
r=json.load(open(sys.argv[1]))["results"]
print(r[0]["mean"], r[1]["mean"])' "$work/pair.json" >>"$work/pairs.txt"
    done
    eval "$prep"
    local server_mb file_mb
    server_mb=$(peak_mb "$on_server")
    eval "$prep"
    file_mb=$(peak_mb "$on_file")
    /usr/bin/python3 - "$work/pairs.txt" "$label" "$server_mb" "$file_mb" <<'PY'
import statistics, sys
pairs = [tuple(map(float, line.split())) for line in open(sys.argv[1])]
server = [s for s, _ in pairs]
file = [f for _, f in pairs]
ratio = statistics.median(s / f for s, f in pairs)
print("%-22s %9.3f %9.3f %8.2fx %9s %9s" % (sys.argv[2], statistics.median(server),
      statistics.median(file), ratio, sys.argv[3], sys.argv[4]))
PY
}

printf '\n%-22s %9s %9s %9s %9s %9s\n' "Arbeit" "Server s" "Datei s" "Faktor" "Server MB" "Datei MB"
measure "tavik excel-export" "$export_server" "$export_file"
measure "tavik excel-import" "$import_server" "$import_file" "$reset_import"

echo
echo "Export vom Server und aus der Datei: $(same_sheet "$work/server.xlsx" "$work/datei.xlsx")"
eval "$reset_import"
sh -c "$import_server" >/dev/null
sh -c "$import_file" >/dev/null
"$tavik" excel-export --db "$target" --out "$work/ziel-server.xlsx" >/dev/null
"$tavik" excel-export --db "$work/ziel.sqlite" --out "$work/ziel-datei.xlsx" >/dev/null
echo "Import auf den Server und in die Datei, wieder exportiert: $(same_sheet "$work/ziel-server.xlsx" "$work/ziel-datei.xlsx")"
