#!/usr/bin/env bash
# Makes the German setup program of the Windows build, "Tavikorellan-Setup-VERSION.exe": the
# cross-build (scripts/windows-build.sh), its installed tree (cmake --install, which also collects
# the DLLs from the import tables), then makensis with packaging/windows/tavikorellan.nsi.
#   TAVIK_WIN_BUILD_DIR   the build folder (default build-win)
#   TAVIK_PACKAGE_DIR     where the setup program goes (default dist)
#   TAVIK_JOBS            parallel jobs for the build
#   TAVIK_UPDATER_CONFIG  the publisher's dizevezod.upd, installed beside dizevezod (default:
#                         none; the sample configuration is only an example, see docs/updater.md)
# The last line of the output is the setup program's path.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TAVIK_WIN_BUILD_DIR:-build-win}
out=$(mkdir -p "${TAVIK_PACKAGE_DIR:-dist}" && cd "${TAVIK_PACKAGE_DIR:-dist}" && pwd)
command -v makensis >/dev/null || { echo "makensis fehlt (Debian-Paket nsis)" >&2; exit 1; }
bash scripts/windows-build.sh >&2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "Keine Version in $build/CMakeCache.txt" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
cmake --install "$build" --prefix "$stage" >"$work/install.log" ||
    { cat "$work/install.log" >&2; exit 1; }
grep -E 'DLLs aus den Importtabellen' "$work/install.log" >&2 || true
if [ -n "${TAVIK_UPDATER_CONFIG:-}" ]; then
    cp "$TAVIK_UPDATER_CONFIG" "$stage/bin/dizevezod.upd"
fi

# The tree's files as NSIS commands (makensis reads this machine's paths, the setup writes
# Windows paths below $INSTDIR): each folder's files for the setup, and for the uninstaller
# each file, then each folder from the deepest (RMDir keeps a folder that holds other files).
winpath() { printf '%s' "${1//\//\\}"; }
lists=$work/lists
mkdir -p "$lists"
: >"$lists/install-files.nsh"
: >"$lists/uninstall-files.nsh"
(cd "$stage" && find . -type d | sed 's|^\./\?||' | LC_ALL=C sort) >"$work/dirs"
while IFS= read -r dir; do
    files=$(cd "$stage/${dir:-.}" && find . -maxdepth 1 -type f | sed 's|^\./||' | LC_ALL=C sort)
    [ -n "$files" ] || continue
    target='$INSTDIR'${dir:+\\$(winpath "$dir")}
    printf 'SetOutPath "%s"\n' "$target" >>"$lists/install-files.nsh"
    while IFS= read -r f; do
        case "$f" in *'"'* | *'$'*) echo "Dateiname, den NSIS nicht fassen kann: $dir/$f" >&2; exit 1 ;; esac
        printf 'File "%s"\n' "$stage/${dir:+$dir/}$f" >>"$lists/install-files.nsh"
        printf 'Delete "%s\\%s"\n' "$target" "$(winpath "$f")" >>"$lists/uninstall-files.nsh"
    done <<<"$files"
done <"$work/dirs"
LC_ALL=C sort -r "$work/dirs" | while IFS= read -r dir; do
    if [ -n "$dir" ]; then
        printf 'RMDir "$INSTDIR\\%s"\n' "$(winpath "$dir")" >>"$lists/uninstall-files.nsh"
    fi
done

setup="$out/Tavikorellan-Setup-$version.exe"
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DFILELISTS="$lists" -DOUTFILE="$setup" packaging/windows/tavikorellan.nsi >&2
ls -l "$setup" >&2
echo "$setup"
