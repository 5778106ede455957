#!/usr/bin/env bash
# Builds the libraries the program needs for 64-bit Windows with Debian's mingw-w64 compiler, from
# Debian's own source packages, into a folder of this machine that later runs reuse:
#   windows-toolchain.sh            builds what is missing and prints the folder
#   windows-toolchain.sh --folder   prints the folder only (it may not be built yet)
# The folder is named after this script's hash and the versions of the source packages, so a
# changed script or a new Debian version builds a new one. TAVIK_WIN_CACHE sets where the folders
# live (default /var/cache/tavik-mingw, or ~/.cache/tavik-mingw without root).
# The machine's apt sources stay as they are: the source packages come through a private apt
# state with deb-src entries for the same archives, suites and components, removed afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TAVIK_JOBS:-$(nproc)}
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

host_pkgs=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 nsis
    dpkg-dev tcl xz-utils bzip2 perl autoconf automake libtool cmake ninja-build qt6-base-dev qt6-base-dev-tools pkg-config)
missing=()
for p in "${host_pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Source packages, in build order.
sources=(sqlite3 openssl libsodium libzip pugixml libxlsxwriter googletest curl postgresql-15 qt6-base)

# A private apt state that knows the deb-src entries of the archives the machine already uses.
apt_state=$(mktemp -d /tmp/tavik-aptsrc.XXXXXX)
trap 'rm -rf "$apt_state"' EXIT
mkdir -p "$apt_state/parts" "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >"$apt_state/parts/$(basename "$f")"
done
if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$apt_state/parts/list.list" || true
fi
# Only Debian's own archives: other vendors' entries may have no sources.
for f in "$apt_state"/parts/*; do
    grep -q 'debian' "$f" || rm -f "$f"
done
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_state/parts"
    -o "Dir::State::Lists=$apt_state/lists" -o "Dir::Cache=$apt_state/cache" -o APT::Sandbox::User=root)
apt-get "${apt_opts[@]}" update -qq

versions=""
for s in "${sources[@]}"; do
    v=$(apt-cache "${apt_opts[@]}" showsrc "$s" | awk '/^Version:/ {print $2}' | sort -V | tail -n 1)
    [ -n "$v" ] || { echo "Quellpaket $s nicht gefunden" >&2; exit 1; }
    versions+="$s=$v "
done
key=$( (cat "$0" "$here/cmake/mingw-w64.cmake"; echo "$versions";
        dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix) | sha256sum | cut -c1-16)
if [ -n "${TAVIK_WIN_CACHE:-}" ]; then
    cache_root=$TAVIK_WIN_CACHE
elif [ "$(id -u)" -eq 0 ]; then
    cache_root=/var/cache/tavik-mingw
else
    cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/tavik-mingw
fi
prefix=$cache_root/$key
if [ "${1:-}" = "--folder" ] || [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi
mkdir -p "$prefix"
work=$cache_root/work-$key
mkdir -p "$work"
log=$work/build.log
echo "Windows-Werkzeugkette wird gebaut: $prefix (Protokoll: $log)" >&2

host_multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
cross=x86_64-w64-mingw32
export CC=$cross-gcc-posix CXX=$cross-g++-posix AR=$cross-ar RANLIB=$cross-ranlib
export WINDRES=$cross-windres RC=$cross-windres STRIP=$cross-strip
toolchain=$here/cmake/mingw-w64.cmake
cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DTAVIK_MINGW_PREFIX="$prefix")

# unpack NAME: the Debian source package with Debian's patches, once, into $work/NAME.
unpack() {
    local name=$1 dir=$work/src-$1
    if [ ! -f "$dir/.unpacked" ]; then
        rm -rf "$dir" "$work/dl-$name"
        mkdir -p "$work/dl-$name"
        (cd "$work/dl-$name" && apt-get "${apt_opts[@]}" source --download-only "$name" >>"$log" 2>&1)
        dpkg-source --no-check -x "$work/dl-$name"/*.dsc "$dir" >>"$log" 2>&1
        touch "$dir/.unpacked"
    fi
    echo "$dir"
}

step() { echo "  $1" >&2; }
done_mark() { touch "$prefix/.done-$1"; }
is_done() { [ -f "$prefix/.done-$1" ]; }

# zlib comes as Debian's mingw package; it is copied so the folder is complete on its own.
if ! is_done zlib; then
    step zlib
    mkdir -p "$prefix/lib" "$prefix/include" "$prefix/bin"
    cp /usr/$cross/include/zlib.h /usr/$cross/include/zconf.h "$prefix/include/"
    cp /usr/$cross/lib/libz.a "$prefix/lib/"
    done_mark zlib
fi

if ! is_done sqlite3; then
    step sqlite3
    src=$(unpack sqlite3)
    # The amalgamation is made on this machine (it needs tclsh), then compiled for Windows.
    (cd "$src" && { [ -f sqlite3.c ] || { env -u CC -u CXX -u AR -u RANLIB ./configure >>"$log" 2>&1 &&
        make sqlite3.c >>"$log" 2>&1; }; })
    $CC -O2 -shared -o "$prefix/bin/libsqlite3-0.dll" "$src/sqlite3.c" \
        -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_JSON1 \
        -DSQLITE_THREADSAFE=1 -DSQLITE_API='__declspec(dllexport)' \
        -Wl,--out-implib,"$prefix/lib/libsqlite3.dll.a" >>"$log" 2>&1
    cp "$src/sqlite3.h" "$src/sqlite3ext.h" "$prefix/include/"
    done_mark sqlite3
fi

if ! is_done openssl; then
    step openssl
    src=$(unpack openssl)
    (cd "$src" && env -u CC -u CXX -u AR -u RANLIB -u RC -u WINDRES \
        ./Configure mingw64 --cross-compile-prefix=$cross- --prefix="$prefix" --libdir=lib \
        no-tests shared zlib --with-zlib-include="$prefix/include" --with-zlib-lib="$prefix/lib" \
        >>"$log" 2>&1 &&
        make -j"$jobs" CC=$cross-gcc-posix build_sw >>"$log" 2>&1 && make install_sw >>"$log" 2>&1)
    done_mark openssl
fi

if ! is_done libsodium; then
    step libsodium
    src=$(unpack libsodium)
    (cd "$src" && { [ -x configure ] || autoreconf -fi >>"$log" 2>&1; } &&
        ./configure --host=$cross --prefix="$prefix" --disable-static --enable-shared \
        >>"$log" 2>&1 && make -j"$jobs" >>"$log" 2>&1 && make install >>"$log" 2>&1)
    done_mark libsodium
fi

cmake_lib() {
    local name=$1
    shift
    local src
    src=$(unpack "$name")
    cmake -S "$src" -B "$work/build-$name" "${cmake_cross[@]}" "$@" >>"$log" 2>&1
    cmake --build "$work/build-$name" --parallel "$jobs" >>"$log" 2>&1
    cmake --install "$work/build-$name" >>"$log" 2>&1
}

if ! is_done libzip; then
    step libzip
    cmake_lib libzip -DBUILD_SHARED_LIBS=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
        -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=ON -DENABLE_WINDOWS_CRYPTO=OFF \
        -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
        -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
    done_mark libzip
fi

if ! is_done pugixml; then
    step pugixml
    cmake_lib pugixml -DBUILD_SHARED_LIBS=ON -DPUGIXML_BUILD_TESTS=OFF
    done_mark pugixml
fi

if ! is_done libxlsxwriter; then
    step libxlsxwriter
    cmake_lib libxlsxwriter -DBUILD_SHARED_LIBS=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
        -DUSE_SYSTEM_MINIZIP=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
    done_mark libxlsxwriter
fi

if ! is_done googletest; then
    step googletest
    # C++20, as the tests are built: the printers for char8_t differ between standards.
    cmake_lib googletest -DBUILD_SHARED_LIBS=OFF -DCMAKE_CXX_STANDARD=20 -Dgtest_disable_pthreads=OFF
    done_mark googletest
fi

if ! is_done curl; then
    step curl
    # Schannel: the certificates are those of Windows itself.
    cmake_lib curl -DBUILD_SHARED_LIBS=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
        -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF \
        -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF \
        -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
    done_mark curl
fi

if ! is_done libpq; then
    step libpq
    src=$(unpack postgresql-15)
    (cd "$src" && ./configure --host=$cross --prefix="$prefix" --without-readline --without-icu \
        --without-zlib --with-ssl=openssl --without-gssapi --without-ldap \
        CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" >>"$log" 2>&1 &&
        make -C src/include -j"$jobs" >>"$log" 2>&1 &&
        make -C src/common -j"$jobs" >>"$log" 2>&1 &&
        make -C src/port -j"$jobs" >>"$log" 2>&1 &&
        make -C src/interfaces/libpq -j"$jobs" >>"$log" 2>&1 &&
        make -C src/interfaces/libpq install >>"$log" 2>&1 &&
        make -C src/include install >>"$log" 2>&1 &&
        make -C src/bin/pg_config install >>"$log" 2>&1 || true)
    # PostgreSQL names the import library of libpq.dll libpq.a; the DLL goes beside the others.
    [ -f "$prefix/lib/libpq.dll" ] && mv "$prefix/lib/libpq.dll" "$prefix/bin/"
    [ -f "$prefix/bin/libpq.dll" ] && [ -f "$prefix/lib/libpq.a" ] || { echo "libpq fehlt" >&2; exit 1; }
    done_mark libpq
fi

if ! is_done qtbase; then
    step "qtbase (dauert)"
    src=$(unpack qt6-base)
    rm -rf "$work/build-qtbase"
    mkdir -p "$work/build-qtbase"
    (cd "$work/build-qtbase" && "$src/configure" -prefix "$prefix" \
        -xplatform win32-g++ -device-option CROSS_COMPILE=$cross- -qt-host-path /usr \
        -release -shared -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -no-zstd \
        -system-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-harfbuzz -qt-freetype -qt-doubleconversion \
        -sql-sqlite -system-sqlite -sql-psql -no-feature-tabletevent -no-feature-network \
        -no-feature-concurrent -no-feature-dbus -no-feature-xml \
        -- -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$host_multiarch/cmake" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTAVIK_MINGW_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
        -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
        -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.dll.a" -DSQLite3_INCLUDE_DIR="$prefix/include" \
        -DPostgreSQL_LIBRARY="$prefix/lib/libpq.a" \
        -DPostgreSQL_INCLUDE_DIR="$prefix/include" \
        >>"$log" 2>&1 &&
        cmake --build . --parallel "$jobs" >>"$log" 2>&1 && cmake --install . >>"$log" 2>&1)
    done_mark qtbase
fi

# The GCC runtime DLLs beside the others, so a program finds everything in one folder.
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    found=$($CXX -print-file-name=$dll)
    [ -f "$found" ] && cp "$found" "$prefix/bin/"
done
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
