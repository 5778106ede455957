#!/usr/bin/env bash
# Text export and import of 100,025 pupils out of and into a class on a PostgreSQL server
# against psql's \copy of the same rows, side by side in one hyperfine run each. The server is a
# private cluster (scripts/postgres-test-server.sh) that the script starts and removes again.
#   bash bench/postgres/run.sh [BUILD_DIR]   (a build with -DTAVIK_BUILD_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build-bench}
build=$(cd "$build" && pwd)
cmake --build "$build" --target tavik tavik_csvbench_data >/dev/null
tavik=$build/bin/tavik
work=$(mktemp -d)
chmod 755 "$work"
server="$here/../../scripts/postgres-test-server.sh"
trap 'bash "$server" stop "$work/pg" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen LANG=de_DE.UTF-8

# psql of the server's own version, without Debian's wrapper script (which only adds start-up
# time and locale warnings).
psql=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)/psql
psql() { "$psql" "$@"; }
bash "$server" start "$work/pg" >/dev/null
# The password stays in the cluster's pgpass file, which libpq and psql read.
export PGPASSFILE=$work/pg/pgpass
base=$(cat "$work/pg/uri")
uri="$base?schema=bench"
psql -q -X -v ON_ERROR_STOP=1 "$base" -c 'CREATE SCHEMA bench'

# The class: the demo class (25 pupils) and the 100,000 pupils of the text benchmarks.
"$build/bin/tavik_csvbench_data" "$work" 100000
"$tavik" demo --db "$uri" >/dev/null
"$tavik" csv-export --db "$work/schueler.sqlite" --out "$work/quelle.csv" 2>/dev/null
"$tavik" csv-import --db "$uri" --in "$work/quelle.csv" --auto >/dev/null 2>&1
echo "Klasse auf dem Server: $(psql -X -At "$base" -c 'SELECT count(*) FROM bench."Namen"') Schüler"

cols='"Name","Vorname","Geschlecht","Geburtsdatum","Strasse","PLZ","Ort","Telefon","Eintritt","Fahrschueler","Religion","Erziehungsberechtigte","Geschwister","Bemerkung"'
select="SELECT \"Nummer\",$cols FROM bench.\"Namen\" ORDER BY \"Nummer\""
# The import files: the program's export of the class and the same rows in COPY's text form.
# psql's commands go into files: their SQL holds quoted identifiers.
echo "\\copy ($select) TO '$work/out.copy'" >"$work/export.sql"
echo "\\copy (SELECT $cols FROM bench.\"Namen\" ORDER BY \"Nummer\") TO '$work/import.copy'" >"$work/copy.sql"
echo "\\copy bench.\"Namen\" ($cols) FROM '$work/import.copy'" >"$work/import.sql"
# Before each import run: the rows of the last one go, and VACUUM clears them away, so that every
# run of either program starts from the same table (not from a varying heap of dead rows).
printf '%s\n' 'DELETE FROM bench."Namen" WHERE "Nummer" > 100025;' 'VACUUM bench."Namen";' >"$work/reset.sql"
"$tavik" csv-export --db "$uri" --out "$work/import.csv" 2>/dev/null
psql -q -X -v ON_ERROR_STOP=1 "$base" -f "$work/copy.sql"
echo "Importdatei: $(wc -l <"$work/import.csv") Zeilen, $(du -h "$work/import.csv" | cut -f1)"

hyperfine --warmup 2 --runs 10 --export-json "$work/export.json" \
    -n "tavik csv-export" "'$tavik' csv-export --db '$uri' --out '$work/out.csv' 2>/dev/null" \
    -n "psql \\copy TO" "'$psql' -q -X -v ON_ERROR_STOP=1 '$base' -f '$work/export.sql'"

reset="'$psql' -q -X -v ON_ERROR_STOP=1 '$base' -f '$work/reset.sql'"
hyperfine --warmup 1 --runs 10 --export-json "$work/import.json" --prepare "$reset" \
    -n "tavik csv-import" "'$tavik' csv-import --db '$uri' --in '$work/import.csv' --auto >/dev/null 2>&1" \
    -n "psql \\copy FROM" "'$psql' -q -X -v ON_ERROR_STOP=1 '$base' -f '$work/import.sql'"
eval "$reset"

/usr/bin/python3 - "$work/export.json" "$work/import.json" <<'PY'
import json, sys
def means(path):
    return [(r["command"], r["mean"], r["stddev"]) for r in json.load(open(path))["results"]]
ex, im = means(sys.argv[1]), means(sys.argv[2])
print()
print("%-20s %10s %10s" % ("", "Mittel s", "Streuung"))
for name, mean, sd in ex + im:
    print("%-20s %10.3f %10.3f" % (name, mean, sd))
print()
print("Export: tavik / psql = %.2f (Ziel <= 1.5)" % (ex[0][1] / ex[1][1]))
print("Import: tavik / psql = %.2f (Ziel <= 1.5)" % (im[0][1] / im[1][1]))
PY
