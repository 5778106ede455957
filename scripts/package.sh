#!/usr/bin/env bash
# Builds the Debian package and the .tar.gz of Tavikorellan (Release, without tests) into one
# folder: dist/ of the checkout, or what TAVIK_PACKAGE_DIR names. The build tree is
# build-package/ (TAVIK_PACKAGE_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${TAVIK_PACKAGE_BUILD_DIR:-build-package}
out=$(mkdir -p "${TAVIK_PACKAGE_DIR:-dist}" && cd "${TAVIK_PACKAGE_DIR:-dist}" && pwd)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVIK_BUILD_TESTS=OFF -DTAVIK_PCH=ON
cmake --build "$build" --parallel "${TAVIK_JOBS:-$(nproc)}"
rm -f "$out"/tavikorellan[_-]*
(cd "$build" && cpack -B "$out" -G "DEB;TGZ")
rm -rf "$out/_CPack_Packages"
ls -l "$out"
