#!/usr/bin/env bash
# Installs the build tree with `cmake --install --prefix` into a temporary folder, moves the
# folder and checks the moved tree: every file the programs look for is there, run paths are
# $ORIGIN-relative per kind of file, every library resolves, no file holds a path of the build
# machine, `tavik demo` runs and tavikhost starts.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FEHLER: $*"; exit 1; }

cmake --install "$build" --prefix "$work/erst" >"$work/install.log"
mv "$work/erst" "$work/verschoben"
root=$work/verschoben

for f in bin/tavik bin/tavikhost bin/dizevezod lib/tavik/libtavikcore.so \
         lib/tavik/addons/libtavikcsvimex.so lib/tavik/addons/libtavikexcelimex.so \
         lib/tavik/addons/libTavikwordzeugnis.so share/tavik/help/Hilfeindex.txt \
         share/tavik/definitions/Exporttranslation.txt share/tavik/definitions/Zeugnisoutput.txt \
         share/tavik/definitions/Zeugnisoutputadd.txt "share/tavik/templates/Zeugnis 1. Klasse.docx" \
         share/applications/de.zadozu.tavikorellan.desktop share/metainfo/de.zadozu.tavikorellan.metainfo.xml \
         share/icons/hicolor/scalable/apps/de.zadozu.tavikorellan.svg \
         share/icons/hicolor/48x48/apps/de.zadozu.tavikorellan.png share/man/man1/tavik.1.gz \
         share/doc/tavikorellan/examples/dizevezod.upd; do
    [ -f "$root/$f" ] || fail "$f fehlt im installierten Baum"
done
[ -z "$(find "$root" -name '*_tests' -o -name 'libtaviktestaddon*' -o -name Definitions)" ] ||
    fail "Tests oder Test-Add-ons wurden installiert: $(find "$root" -name '*_tests' -o -name 'libtaviktestaddon*')"

# Run paths: programs ../lib/tavik, shared libraries their own folder, add-ons the folder above.
expect_runpath() { # file expected
    local dyn
    dyn=$(readelf -d "$1")
    ! grep -q '(RPATH)' <<<"$dyn" || fail "$1 hat ein RPATH statt RUNPATH"
    local got
    got=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p' <<<"$dyn")
    [ "$got" = "$2" ] || fail "$1: RUNPATH \"$got\", erwartet \"$2\""
}
for f in "$root"/bin/*; do expect_runpath "$f" '$ORIGIN/../lib/tavik'; done
for f in "$root"/lib/tavik/*.so; do expect_runpath "$f" '$ORIGIN'; done
for f in "$root"/lib/tavik/addons/*.so; do expect_runpath "$f" '$ORIGIN/..'; done
for f in "$root"/bin/* "$root"/lib/tavik/*.so "$root"/lib/tavik/addons/*.so; do
    ! ldd "$f" | grep -q 'not found' || fail "$f: $(ldd "$f" | grep 'not found')"
done

# No path of the build machine anywhere (the build tree lies inside or beside the sources).
for p in "$build" "$src"; do
    hits=$(grep -r -l -F "$p" "$root" || true)
    [ -z "$hits" ] || fail "Pfad $p steht in: $hits"
done

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$root/bin/tavik" demo --db "$work/demo.sqlite" --out "$work/demo" >"$work/demo.log" 2>&1 ||
    fail "tavik demo im verschobenen Baum: $(cat "$work/demo.log")"
[ -f "$work/demo/Zeugnisse-Steuerdatei - Zeugnis 3. Klasse 1. HJ.docx" ] ||
    fail "tavik demo schrieb keine Zeugnisse: $(cat "$work/demo.log")"

# tavikhost has no quit option: still running when its time is up (124) means it started.
rc=0
QT_QPA_PLATFORM=offscreen timeout 3 "$root/bin/tavikhost" --db "$work/demo.sqlite" >"$work/host.log" 2>&1 || rc=$?
[ "$rc" = 124 ] || fail "tavikhost endete mit $rc: $(cat "$work/host.log")"
echo "installierter Baum in Ordnung"
