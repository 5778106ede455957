#!/usr/bin/env bash
# Checks the Windows setup program under Wine, in a Wine folder of its own made for the run:
#   1. silent installation (/S) for the current user: files, start-menu entries, registry values
#   2. `tavik demo` and `tavik update-check` from the installed folder, with no other folder on
#      the DLL path: a local update server from updater/sample offering this setup program, which
#      update-check downloads and checks (the /UPDATE below runs that copy), then its German stop
#      without a server
#   3. tavikhost with Qt's windows platform under Xvfb and a window manager; the setup in the
#      updater's mode (/UPDATE) started by a waiting updater leaves that one open and moves its
#      program file aside; started beside a running tavikhost and dizevezod, it closes both
#   4. the uninstaller (/S) removes the program and leaves the teacher's classes and documents
#   5. the installation for all users (/ALLUSERS) and its uninstaller
#   6. an installation in a folder of the user's choice (/D=), brought up to date there by /UPDATE
#   TAVIK_SETUP         the setup program (default: made by scripts/windows-package.sh)
#   TAVIK_SCREENSHOT    a PNG file for a screenshot of tavikhost's window (ImageMagick's import)
#   TAVIK_WINE_MEMORY   memory limit per Wine process in KiB (default 6 GiB)
#   TAVIK_KEEP          1: keep the work folder (Wine folder, logs) and print its path
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
setup=${TAVIK_SETUP:-}
if [ -z "$setup" ]; then
    setup=$(bash scripts/windows-package.sh | tail -n 1)
fi
[ -f "$setup" ] || { echo "Setup-Programm fehlt: $setup" >&2; exit 1; }
for tool in wine wineserver Xvfb openbox xdotool minisign python3; do
    command -v "$tool" >/dev/null || { echo "$tool fehlt (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tavik-setup-check.XXXXXX)
# Wine links the Windows user's folders (Documents, ...) to those below HOME: an empty one here.
export HOME=$work/home
mkdir -p "$HOME"
export WINEPREFIX=$work/wine WINEARCH=win64 WINEDEBUG=-all
# A German teacher's Windows: German locale for the Wine user.
export LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH DISPLAY WAYLAND_DISPLAY WINEQT_QPA_PLATFORM
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wineserver -k 2>/dev/null || true
    if [ "${TAVIK_KEEP:-0}" = 1 ]; then echo "Arbeitsordner: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
fail() { echo "FEHLER: $*" >&2; exit 1; }
step() { echo "== $*" >&2; }
# Wine reserves far more address space than it uses: the limit is on data, as in windows-test.sh.
ulimit -d "${TAVIK_WINE_MEMORY:-6291456}"

step "Wine-Ordner $WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w
wineserver -p 2>/dev/null || true
user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -n 1)
home="$WINEPREFIX/drive_c/users/$user"
inst="$home/AppData/Local/Programs/Tavikorellan"
winst='C:\users\'"$user"'\AppData\Local\Programs\Tavikorellan'
menu="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tavikorellan"
docs="$home/Documents/Tavikorellan"
# The program's data (the demo class, settings files, reports): roaming, and local on older
# versions of the program.
appdata="$home/AppData/Roaming/ZADozu/Tavikorellan"
localdata="$home/AppData/Local/ZADozu/Tavikorellan"
winpath() { echo "Z:${1//\//\\}"; }
regvalue() { # key value -> data
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

step "Setup-Programm: $(basename "$setup")"
[[ "$(x86_64-w64-mingw32-objdump -f "$setup")" == *"file format pei-x86-64"* ]] ||
    fail "das Setup-Programm ist kein 64-Bit-Programm"
rc=0
timeout 300 wine "$setup" /S >"$work/setup.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "stille Installation endete mit $rc: $(cat "$work/setup.log")"
for f in bin/tavikhost.exe bin/tavik.exe bin/dizevezod.exe bin/qt.conf bin/Qt6Core.dll \
         bin/libstdc++-6.dll bin/libpq.dll lib/tavik/addons/tavikcsvimex.dll \
         lib/tavik/addons/tavikexcelimex.dll lib/tavik/addons/Tavikwordzeugnis.dll \
         plugins/platforms/qwindows.dll plugins/styles/qwindowsvistastyle.dll \
         plugins/sqldrivers/qsqlite.dll plugins/sqldrivers/qsqlpsql.dll translations/qtbase_de.qm \
         share/tavik/help/inhalt.html share/tavik/definitions/Exporttranslation.txt \
         "share/tavik/templates/Zeugnis 1. Klasse.docx" tavikorellan.ico Deinstallieren.exe; do
    [ -f "$inst/$f" ] || fail "$f fehlt in $inst"
done
[ -z "$(find "$inst" -name '*.dll.a' -o -name '*_tests.exe' -o -name '*.so')" ] ||
    fail "Baudateien installiert: $(find "$inst" -name '*.dll.a' -o -name '*_tests.exe' -o -name '*.so')"
# Each start-menu entry and the file or folder it opens (the .lnk holds the target's path).
while IFS='|' read -r link target; do
    [ -f "$menu/$link.lnk" ] || fail "Startmenü-Eintrag „$link“ fehlt"
    texts=$(strings "$menu/$link.lnk"; strings -el "$menu/$link.lnk")
    grep -qixF "$winst\\$target" <<<"$texts" ||
        fail "Startmenü-Eintrag „$link“ führt nicht zu $target"
done <<'LINKS'
Tavikorellan – Klassenliste|bin\tavikhost.exe
Tavikorellan aktualisieren|bin\dizevezod.exe
Hilfe zu Tavikorellan|share\tavik\help\inhalt.html
Zeugnisvorlagen|share\tavik\templates
Definitionsdateien|share\tavik\definitions
Tavikorellan deinstallieren|Deinstallieren.exe
LINKS
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavikorellan'
[ "$(regvalue "$uninstall_key" InstallLocation)" = "$winst" ] ||
    fail "Deinstallationseintrag: InstallLocation „$(regvalue "$uninstall_key" InstallLocation)“"
[ "$(regvalue 'HKCU\Software\ZADozu\Tavikorellan' Version)" = 1.0.0.0 ] ||
    fail "Version in HKCU\\Software\\ZADozu\\Tavikorellan: „$(regvalue 'HKCU\Software\ZADozu\Tavikorellan' Version)“"

step "tavik demo aus dem installierten Ordner"
wine "$inst/bin/tavik.exe" demo --db "$(winpath "$work/demo/Demoklasse.sqlite")" \
    --out "$(winpath "$work/demo")" >"$work/demo.log" 2>&1 || fail "tavik demo: $(cat "$work/demo.log")"
[ -f "$work/demo/Zeugnisse-Steuerdatei - Zeugnis 3. Klasse 1. HJ.docx" ] ||
    fail "tavik demo schrieb keine Zeugnisse: $(cat "$work/demo.log")"
[ -f "$work/demo/Tavikorellan.xlsx" ] || fail "tavik demo schrieb keine Excel-Datei: $(cat "$work/demo.log")"

step "tavik update-check gegen einen Update-Server auf 127.0.0.1"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The sample server offers this setup program, signed, as the publisher's server does.
sh updater/sample/make-sample-server.sh "$work/server" "$port" "$setup" >"$work/server-make.log"
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/server/server" >"$work/http.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
    sleep 0.1
done
mkdir -p "$work/download"
# The installed version comes from the registry value the setup wrote.
env -u http_proxy -u https_proxy wine "$inst/bin/tavik.exe" update-check \
    --config "$(winpath "$work/server/dizevezod.upd")" --download "$(winpath "$work/download")" \
    >"$work/update.log" 2>&1 || fail "tavik update-check: $(cat "$work/update.log")"
grep -q "Installierte Version: 1.0.0.0" "$work/update.log" || fail "update-check: $(cat "$work/update.log")"
grep -q "Version auf Server: " "$work/update.log" || fail "update-check: $(cat "$work/update.log")"
downloaded="$work/download/$(basename "$setup")"
cmp -s "$downloaded" "$setup" || fail "update-check lud nicht das Setup-Programm: $(cat "$work/update.log")"
kill "${pids[-1]}" && wait "${pids[-1]}" 2>/dev/null || true
rc=0
env -u http_proxy -u https_proxy wine "$inst/bin/tavik.exe" update-check \
    --config "$(winpath "$work/server/dizevezod.upd")" >"$work/update-none.log" 2>&1 || rc=$?
[ "$rc" != 0 ] || fail "update-check ohne Server meldete Erfolg: $(cat "$work/update-none.log")"
grep -q "Laden der Versionsinformationen fehlgeschlagen" "$work/update-none.log" ||
    fail "update-check ohne Server: $(cat "$work/update-none.log")"

step "tavikhost mit Qts Windows-Plattform unter Xvfb"
display=""
for n in $(seq 90 99); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || fail "keine freie X-Anzeige zwischen :90 und :99"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb startete nicht: $(cat "$work/xvfb.log")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1
(cd "$home" && exec wine "$inst/bin/tavikhost.exe") >"$work/host.log" 2>&1 &
host_pid=$!
pids+=($host_pid)
window=""
for _ in $(seq 120); do
    window=$(xdotool search --onlyvisible --name 'Tavikorellan' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$host_pid" 2>/dev/null || fail "tavikhost endete: $(cat "$work/host.log")"
    sleep 0.5
done
[ -n "$window" ] || fail "tavikhost zeigte kein Fenster: $(cat "$work/host.log")"
sleep 3
kill -0 "$host_pid" 2>/dev/null || fail "tavikhost endete: $(cat "$work/host.log")"
if [ -n "${TAVIK_SCREENSHOT:-}" ]; then
    import -window root "$TAVIK_SCREENSHOT"
    echo "Bildschirmfoto: $TAVIK_SCREENSHOT" >&2
fi
# The first start made the demo class and the teacher's documents folder.
[ -f "$appdata/Demoklasse.sqlite" ] || [ -f "$localdata/Demoklasse.sqlite" ] ||
    fail "keine Demoklasse in $appdata: $(cat "$work/host.log")"
[ -d "$docs" ] || fail "kein Dokumentenordner $docs: $(cat "$work/host.log")"

step "Setup im Update-Modus (/UPDATE) bei laufendem tavikhost und dizevezod"
(cd "$home" && exec wine "$inst/bin/dizevezod.exe") >"$work/updater.log" 2>&1 &
updater_pid=$!
pids+=($updater_pid)
for _ in $(seq 60); do
    [ "$(xdotool search --onlyvisible --name 'Update' 2>/dev/null | wc -l)" -gt 0 ] && break
    sleep 0.5
done
kill -0 "$updater_pid" 2>/dev/null || fail "dizevezod endete: $(cat "$work/updater.log")"
echo "nicht vom Setup" >"$inst/bin/tavik.exe.1.alt"
cp "$inst/bin/tavik.exe" "$work/tavik-before.exe"
: >"$inst/bin/tavik.exe" # the update must write the program again
rc=0
timeout 120 wine "$downloaded" /UPDATE >"$work/update-setup.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "Setup /UPDATE endete mit $rc: $(cat "$work/update-setup.log")"
# Both ended through their close message (exit code 0), not by force.
for pid in "$host_pid" "$updater_pid"; do
    for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
    ! kill -0 "$pid" 2>/dev/null || fail "Setup /UPDATE ließ ein Programm der Installation laufen"
    rc=0
    wait "$pid" || rc=$?
    [ "$rc" = 0 ] || fail "ein Programm der Installation endete beim Update mit $rc statt geschlossen zu werden"
done
cmp -s "$inst/bin/tavik.exe" "$work/tavik-before.exe" || fail "Setup /UPDATE schrieb tavik.exe nicht neu"
[ -z "$(find "$inst" -name '*.alt')" ] || fail "Setup /UPDATE ließ beiseitegelegte Reste liegen: $(find "$inst" -name '*.alt')"
wine "$inst/bin/tavik.exe" --help >/dev/null 2>&1 || fail "tavik.exe läuft nach dem Update nicht"

step "Setup im Update-Modus, gestartet von einem Update-Programm, das auf sein Ende wartet"
# As dizevezod with "Wartenaufsetup=Wahr": the updater starts the setup with /UPDATE and waits.
# It stays open, and its program file, in use, moves aside for the new one.
cat >"$work/waiting-updater.c" <<'C'
#include <windows.h>
#include <wchar.h>
int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 100;
    wchar_t command[4096];
    swprintf(command, 4096, L"\"%ls\" /UPDATE", argv[1]);
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return 101;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD rc = 102;
    GetExitCodeProcess(process.hProcess, &rc);
    return (int)rc;
}
C
x86_64-w64-mingw32-gcc -municode -O2 -o "$work/waiting-updater.exe" "$work/waiting-updater.c"
cp "$inst/bin/dizevezod.exe" "$work/dizevezod-installed.exe"
cp "$work/waiting-updater.exe" "$inst/bin/dizevezod.exe"
rc=0
timeout 120 wine "$inst/bin/dizevezod.exe" "$(winpath "$setup")" >"$work/waiting-update.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "Setup /UPDATE aus dem wartenden Update-Programm endete mit $rc: $(cat "$work/waiting-update.log")"
cmp -s "$inst/bin/dizevezod.exe" "$work/dizevezod-installed.exe" ||
    fail "Setup /UPDATE ersetzte das laufende dizevezod.exe nicht"
ls "$inst"/bin/dizevezod.exe.*.alt >/dev/null 2>&1 || fail "das laufende dizevezod.exe wurde nicht beiseitegelegt"

step "Deinstallation (/S)"
# The teacher's files: a class of their own, a report, and a template of their own beside the
# shipped ones; the uninstaller leaves all of them, and the settings.
mkdir -p "$docs/Zeugnisse"
cp "$work/demo/Demoklasse.sqlite" "$docs/Klasse 3b.sqlite"
cp "$work/demo/Zeugnisse-Steuerdatei - Zeugnis 3. Klasse 1. HJ.docx" "$docs/Zeugnisse/Zeugnisse 3b.docx"
cp "$inst/share/tavik/templates/Zeugnis 1. Klasse.docx" "$inst/share/tavik/templates/Eigene Vorlage.docx"
teacher_files() {
    (cd "$home" && for d in "$docs" "$appdata" "$localdata"; do
        [ ! -d "$d" ] || find "${d#"$home"/}" -type f
    done | LC_ALL=C sort | xargs -d '\n' sha256sum)
}
before=$(teacher_files)
rc=0
timeout 120 wine "$inst/Deinstallieren.exe" /S >"$work/uninstall.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "Deinstallation endete mit $rc: $(cat "$work/uninstall.log")"
# The uninstaller runs on as a copy in the temporary folder; its last step removes the entry.
for _ in $(seq 120); do
    [ -e "$inst/Deinstallieren.exe" ] || [ -n "$(regvalue "$uninstall_key" InstallLocation)" ] || break
    sleep 0.5
done
sleep 1
for f in bin lib plugins translations share/tavik/help share/tavik/definitions Deinstallieren.exe \
         tavikorellan.ico; do
    [ ! -e "$inst/$f" ] || fail "$f blieb nach der Deinstallation"
done
[ ! -e "$menu" ] || fail "Startmenü-Ordner blieb: $(ls "$menu")"
[ -z "$(regvalue "$uninstall_key" InstallLocation)" ] || fail "Deinstallationseintrag blieb"
[ -f "$inst/share/tavik/templates/Eigene Vorlage.docx" ] || fail "die eigene Vorlage wurde gelöscht"
[ "$(ls "$inst/share/tavik/templates")" = "Eigene Vorlage.docx" ] ||
    fail "mitgelieferte Vorlagen blieben: $(ls "$inst/share/tavik/templates")"
after=$(teacher_files)
[ "$before" = "$after" ] || fail "die Dateien der Lehrerin änderten sich: $(diff <(echo "$before") <(echo "$after"))"
# (asked up to three times: reg.exe under a busy Wine now and then answers nothing at all)
settings=""
for _ in 1 2 3; do
    settings=$(wine reg query 'HKCU\Software\ZADozu\Tavikorellan\Zuletzt geöffnet' 2>&1 || true)
    grep -q "Klasse1" <<<"$settings" && break
    sleep 1
done
grep -q "Klasse1" <<<"$settings" ||
    fail "die Einstellungen unter HKCU\\Software\\ZADozu\\Tavikorellan wurden gelöscht: $settings"
step "Installation für alle Benutzer (/S /ALLUSERS) und ihre Deinstallation"
# The Wine user counts as an administrator, as a teacher who started the setup with
# "Als Administrator ausführen" does.
shared="$WINEPREFIX/drive_c/Program Files/Tavikorellan"
shared_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tavikorellan"
machine_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavikorellan'
rc=0
timeout 300 wine "$setup" /S /ALLUSERS >"$work/setup-all.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "Installation für alle Benutzer endete mit $rc: $(cat "$work/setup-all.log")"
[ -f "$shared/bin/tavikhost.exe" ] || fail "nicht in $shared installiert"
[ -f "$shared_menu/Tavikorellan – Klassenliste.lnk" ] || fail "kein Startmenü-Eintrag für alle Benutzer"
[ "$(regvalue "$machine_key" InstallLocation)" = 'C:\Program Files\Tavikorellan' ] ||
    fail "HKLM-Deinstallationseintrag: „$(regvalue "$machine_key" InstallLocation)“"
[ -z "$(regvalue "$uninstall_key" InstallLocation)" ] || fail "Eintrag auch unter HKCU"
wine "$shared/bin/tavik.exe" --help >/dev/null 2>&1 || fail "tavik.exe für alle Benutzer läuft nicht"
rc=0
timeout 120 wine "$shared/Deinstallieren.exe" /S >"$work/uninstall-all.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "Deinstallation für alle Benutzer endete mit $rc"
for _ in $(seq 120); do
    [ -e "$shared/Deinstallieren.exe" ] || [ -n "$(regvalue "$machine_key" InstallLocation)" ] || break
    sleep 0.5
done
sleep 1
[ ! -e "$shared" ] || fail "$shared blieb: $(find "$shared" | head)"
[ ! -e "$shared_menu" ] || fail "Startmenü-Ordner für alle Benutzer blieb"
[ -z "$(regvalue "$machine_key" InstallLocation)" ] || fail "HKLM-Deinstallationseintrag blieb"

step "Installation in einen eigenen Ordner (/D=) und ihr Update dort"
own="$WINEPREFIX/drive_c/Grundschule-Süd/Tavikorellan"
rc=0
timeout 300 wine "$setup" /S '/D=C:\Grundschule-Süd\Tavikorellan' >"$work/setup-own.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "Installation nach /D= endete mit $rc: $(cat "$work/setup-own.log")"
[ -f "$own/bin/tavikhost.exe" ] || fail "nicht in $own installiert"
[ ! -e "$inst/bin" ] || fail "trotz /D= in $inst installiert"
: >"$own/bin/tavik.exe"
rc=0
timeout 120 wine "$setup" /UPDATE >"$work/update-own.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "Setup /UPDATE endete mit $rc"
cmp -s "$own/bin/tavik.exe" "$work/tavik-before.exe" || fail "Setup /UPDATE fand die Installation in $own nicht"
[ ! -e "$inst/bin" ] || fail "Setup /UPDATE installierte in $inst statt in $own"
rc=0
timeout 120 wine "$own/Deinstallieren.exe" /S >"$work/uninstall-own.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "Deinstallation aus $own endete mit $rc"
for _ in $(seq 120); do [ -e "$own" ] || break; sleep 0.5; done
[ ! -e "$own" ] || fail "$own blieb: $(find "$own" | head)"

echo "Setup-Programm in Ordnung: $(basename "$setup")"
