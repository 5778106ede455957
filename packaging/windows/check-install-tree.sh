#!/usr/bin/env bash
# The Windows build's installed tree: installed with `cmake --install --prefix` into a temporary
# folder and moved below a path with an umlaut and a blank, it holds every file the programs look
# for and nothing of the build, every DLL that a program, library, add-on or Qt plug-in imports is
# beside the programs or one of Windows' own, no project file holds a path of the build machine,
# and under Wine, with no other folder on the DLL path, `tavik demo` runs and tavikhost starts.
# Usage: check-install-tree.sh BUILD SOURCE OBJDUMP (run by CTest under scripts/windows-test.sh)
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
objdump=$3
work=$(mktemp -d)
# A Wine folder of its own: `tavik demo` stores the shipped templates' paths in the Wine user's
# registry, which must not reach the other tests' programs once this tree is gone.
export WINEPREFIX=$work/wine WINEARCH=win64 WINEDEBUG=-all HOME=$work/home
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$HOME"
fail() { echo "FEHLER: $*"; exit 1; }

cmake --install "$build" --prefix "$work/erst" >"$work/install.log" || fail "$(cat "$work/install.log")"
mkdir -p "$work/Programme Jürgen"
mv "$work/erst" "$work/Programme Jürgen/Tavikorellan"
root="$work/Programme Jürgen/Tavikorellan"

for f in bin/tavik.exe bin/tavikhost.exe bin/dizevezod.exe bin/libtavikcore.dll bin/libTavikaddon.dll \
         bin/qt.conf bin/Qt6Core.dll bin/Qt6Widgets.dll bin/libstdc++-6.dll bin/libwinpthread-1.dll \
         lib/tavik/addons/tavikcsvimex.dll lib/tavik/addons/tavikexcelimex.dll \
         lib/tavik/addons/Tavikwordzeugnis.dll plugins/platforms/qwindows.dll \
         plugins/platforms/qoffscreen.dll plugins/styles/qwindowsvistastyle.dll \
         plugins/sqldrivers/qsqlite.dll plugins/sqldrivers/qsqlpsql.dll translations/qtbase_de.qm \
         share/tavik/help/Hilfeindex.txt share/tavik/definitions/Exporttranslation.txt \
         share/tavik/definitions/Zeugnisoutput.txt share/tavik/definitions/Zeugnisoutputadd.txt \
         "share/tavik/templates/Zeugnis 1. Klasse.docx" share/doc/tavikorellan/examples/dizevezod.upd \
         tavikorellan.ico; do
    [ -f "$root/$f" ] || fail "$f fehlt im installierten Baum"
done
leftovers=$(cd "$root" && find . -name '*.dll.a' -o -name '*_tests.exe' -o -name '*taviktestaddon*' \
            -o -name '*.so' -o -path ./share/applications -o -path ./share/man -o -name Definitions)
[ -z "$leftovers" ] || fail "gehört nicht in den Windows-Baum: $leftovers"

# The programs carry their icon (a group icon, type 14) and their version (type 16), which
# Explorer, the taskbar and the file's properties show.
for program in tavikhost tavik dizevezod; do
    types=$("$objdump" -p "$root/bin/$program.exe" | sed -n 's/^[0-9a-f]*   Entry: ID: 0x0000\([0-9a-f]*\),.*/\1/p')
    grep -qx 0e <<<"$types" || fail "$program.exe hat kein Symbol"
    grep -qx 10 <<<"$types" || fail "$program.exe hat keine Versionsangabe"
done

# Imports: beside the programs (bin/, any case) or a DLL of Windows itself, as Wine provides it.
wine_dlls=""
for d in /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows; do
    [ -d "$d" ] && wine_dlls=$d && break
done
[ -n "$wine_dlls" ] || fail "Wines DLL-Ordner nicht gefunden"
beside=$(ls "$root/bin" | tr '[:upper:]' '[:lower:]')
system=$(ls "$wine_dlls" | tr '[:upper:]' '[:lower:]')
while IFS= read -r -d '' f; do
    while IFS= read -r dll; do
        lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
        grep -qxF "$lower" <<<"$beside" || grep -qxF "$lower" <<<"$system" ||
            [[ "$lower" == api-ms-win-* ]] || fail "${f#"$root"/} braucht $dll, das weder in bin/ liegt noch zu Windows gehört"
    done < <("$objdump" -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r')
done < <(find "$root" \( -name '*.exe' -o -name '*.dll' \) -print0)

# No path of the build machine in the project's own files.
for p in "$build" "$src"; do
    hits=$(grep -l -F "$p" "$root"/bin/tavik*.exe "$root"/bin/dizevezod.exe "$root"/bin/lib[tT]avik*.dll \
           "$root"/bin/libLXHilfe250.dll "$root"/lib/tavik/addons/*.dll || true)
    [ -z "$hits" ] || fail "Pfad $p steht in: $hits"
done

# Under Wine with nothing but the tree: the toolchain folder is off the DLL path.
unset WINEPATH DISPLAY
wineboot -i >/dev/null 2>&1
wineserver -p 2>/dev/null || true
export WINEQT_QPA_PLATFORM=offscreen
winpath() { echo "Z:${1//\//\\}"; }
wine "$root/bin/tavik.exe" demo --db "$(winpath "$work/demo.sqlite")" --out "$(winpath "$work/demo")" \
    >"$work/demo.log" 2>&1 || fail "tavik demo im verschobenen Baum: $(cat "$work/demo.log")"
[ -f "$work/demo/Zeugnisse-Steuerdatei - Zeugnis 3. Klasse 1. HJ.docx" ] ||
    fail "tavik demo schrieb keine Zeugnisse: $(cat "$work/demo.log")"

# tavikhost (offscreen, as every test under Wine) has no quit option: still running when its
# time is up (124) means it started, with the SQLite driver found through qt.conf.
rc=0
timeout 10 wine "$root/bin/tavikhost.exe" --db "$(winpath "$work/demo.sqlite")" >"$work/host.log" 2>&1 || rc=$?
[ "$rc" = 124 ] || fail "tavikhost endete mit $rc: $(cat "$work/host.log")"
echo "installierter Windows-Baum in Ordnung"
