#!/usr/bin/env bash
# Installs the Debian package made by scripts/package.sh with apt-get (as root, or with sudo),
# checks the installed programs and metadata, and removes the package again:
#   - `tavik demo` writes its files; tavikhost starts offscreen (still running after 5 s, nothing
#     on stderr about a failed start) and under Xvfb shows its main window;
#   - the desktop entry and the AppStream data pass their validators;
#   - Qt's German translation is there.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${TAVIK_PACKAGE_DIR:-dist}
shopt -s nullglob
debs=("$dir"/tavikorellan_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "Genau ein tavikorellan_*.deb in $dir erwartet (bash scripts/package.sh)"; exit 1; }
deb=$(cd "$(dirname "${debs[0]}")" && pwd)/$(basename "${debs[0]}")
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

work=$(mktemp -d)
remove() {
    $SUDO apt-get purge -y -qq tavikorellan >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap remove EXIT
fail() { echo "FEHLER: $*"; exit 1; }

$SUDO apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    fail "apt-get install: $(tail -20 "$work/apt.log")"
dpkg-query -W -f='${Depends}\n' tavikorellan

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

# The command line on the installed files.
tavik demo --db "$work/demo.sqlite" --out "$work/demo" >"$work/demo.log" 2>&1 ||
    fail "tavik demo: $(cat "$work/demo.log")"
cat "$work/demo.log"
[ -f "$work/demo/Zeugnisse-Steuerdatei - Zeugnis 3. Klasse 1. HJ.docx" ] || fail "tavik demo schrieb keine Zeugnisse"

# tavikhost has no quit option: exit code 124 of timeout means it was still running.
started_fine() { # log
    ! grep -E -i "fehler|kann nicht|konnte nicht|failed|cannot|could not|error" "$1"
}
rc=0
QT_QPA_PLATFORM=offscreen timeout 5 tavikhost --db "$work/demo.sqlite" >"$work/host.log" 2>&1 || rc=$?
[ "$rc" = 124 ] || fail "tavikhost endete nach weniger als 5 s mit $rc: $(cat "$work/host.log")"
started_fine "$work/host.log" || fail "tavikhost meldete beim Start: $(cat "$work/host.log")"

# An error box at the start would keep it running too: under Xvfb its main window must appear.
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
    xvfb-run -a -s '-screen 0 1280x900x24' bash -c '
        tavikhost --db "$1" >"$2" 2>&1 &
        host=$!
        found=0
        for _ in $(seq 50); do
            if xdotool search --name "demo\.sqlite – Tavikorellan$" >/dev/null 2>&1; then found=1; break; fi
            sleep 0.2
        done
        kill "$host"; wait "$host" 2>/dev/null || true
        [ "$found" = 1 ]' _ "$work/demo.sqlite" "$work/host-x.log" ||
        fail "tavikhost zeigte unter Xvfb kein Hauptfenster: $(cat "$work/host-x.log")"
    echo "tavikhost: Hauptfenster unter Xvfb"
else
    fail "xvfb-run oder xdotool fehlt (bash scripts/install-deps.sh)"
fi

desktop-file-validate /usr/share/applications/de.zadozu.tavikorellan.desktop
appstreamcli validate --no-net /usr/share/metainfo/de.zadozu.tavikorellan.metainfo.xml
[ -f /usr/share/qt6/translations/qtbase_de.qm ] || fail "qtbase_de.qm fehlt (qt6-translations-l10n)"
man -w tavik >/dev/null || fail "keine Handbuchseite für tavik"
echo "Paket in Ordnung: $(basename "$deb")"
