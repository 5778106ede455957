#!/usr/bin/env bash
# The Windows build's whole test suite under Wine: the toolchain folder (cached per machine), the
# cross-build into build-win (scripts/windows-build.sh), then every CTest test run by wine64.
#   TAVIK_WIN_BUILD_DIR   the build folder (default build-win)
#   TAVIK_JOBS            parallel jobs for the build and the tests (default: all cores)
#   TAVIK_WINEPREFIX      Wine's folder (default: beside the toolchain folders, made once)
#   TAVIK_WINE_MEMORY     memory limit per test process in KiB (default 6 GiB)
# Further arguments go to ctest (for example -R Codepage).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TAVIK_WIN_BUILD_DIR:-build-win}
jobs=${TAVIK_JOBS:-$(nproc)}
bash scripts/windows-build.sh >&2
prefix=$(bash scripts/windows-toolchain.sh --folder)
root=$(pwd)

# Wine's own folder, made once per machine; no desktop integration, no Mono or Gecko prompts.
export WINEPREFIX=${TAVIK_WINEPREFIX:-$(dirname "$prefix")/wineprefix}
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Wine-Ordner wird angelegt: $WINEPREFIX" >&2
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi

winpath() { echo "Z:${1//\//\\}"; }
# The programs find the project's DLLs and the toolchain's (Qt, SQLite, OpenSSL, ...) on the path.
export WINEPATH="$(winpath "$root/$build/bin");$(winpath "$prefix/bin")"
# Wine hands no QT_* variables to Windows programs; WINEQT_* arrive without the WINE prefix.
export WINEQT_QPA_PLATFORM=offscreen
export WINEQT_FORCE_STDERR_LOGGING=1
export WINEQT_QPA_FONTDIR=$(winpath /usr/share/fonts/truetype/dejavu)
# No display: a test that asks for the windows platform anyway fails instead of growing without
# bound, and the memory limit stops any process that does.
unset DISPLAY WAYLAND_DISPLAY
# (the data limit: Wine reserves far more address space than it uses, so no limit on that)
ulimit -d "${TAVIK_WINE_MEMORY:-6291456}"

# The Wine server runs for the whole suite: started by the first test, ctest would wait for it.
# Its services (winedevice) start with the first program and keep that program's output open:
# they are started here, with no tie to ctest's pipes.
wineserver -p 2>/dev/null || true # (a server already running serves as well)
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot </dev/null >/dev/null 2>&1 || true
# Each test process keeps its settings, and those of the programs it starts, below
# HKCU\Software\TavikTests\<process>; the few tests of the user's own key use subkeys of their own.
# Each run starts from none of either, whatever an earlier run that was stopped left behind.
wine reg delete 'HKCU\Software\ZADozu' /f >/dev/null 2>&1 || true
wine reg delete 'HKCU\Software\TavikTests' /f >/dev/null 2>&1 || true
cd "$build"
# Now and then a program under Wine does not end after its test passed (seen about once per whole
# run, each time in another test, never again in repeats): a test that timed out runs once more;
# one that fails is not repeated.
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 ctest --output-on-failure --parallel "$jobs" --timeout 300 \
    --repeat after-timeout:2 "$@"
