#!/usr/bin/env bash
# Cross-builds the whole project (programs, add-ons, tests) for 64-bit Windows into build-win:
# the toolchain folder first (scripts/windows-toolchain.sh, cached per machine), then configure
# and build with Debian's mingw-w64 compiler. Warnings are errors, as in CI.
#   TAVIK_WIN_BUILD_DIR   the build folder (default build-win)
#   TAVIK_JOBS            parallel jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TAVIK_WIN_BUILD_DIR:-build-win}
jobs=${TAVIK_JOBS:-$(nproc)}
prefix=$(bash scripts/windows-toolchain.sh | tail -n 1)
[ -f "$prefix/.complete" ] || { echo "Windows-Werkzeugkette unvollständig: $prefix" >&2; exit 1; }
# A build folder configured against another toolchain folder keeps that folder's package paths.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q "^Qt6_DIR:PATH=$prefix/" "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
# Qt's texts are the same files on every system (Debian's qt6-translations-l10n): the Windows Qt
# finds them in its own translations folder. Every language, since Qt's dialogs follow the
# user's language (German where Qt has none).
mkdir -p "$prefix/translations"
for file in /usr/share/qt6/translations/qtbase_*.qm /usr/share/qt6/translations/qt_de.qm; do
    qm=$(basename "$file")
    if [ -f "$file" ] && [ ! -f "$prefix/translations/$qm" ]; then
        cp "$file" "$prefix/translations/"
    fi
done
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # ccache caches the users of a precompiled header only when told to accept its time stamps.
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi
host_multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig cmake -S . -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DTAVIK_MINGW_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$host_multiarch/cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTAVIK_BUILD_TESTS=ON -DTAVIK_WERROR=ON -DTAVIK_PCH=ON "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "$jobs"
echo "$prefix"
