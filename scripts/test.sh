#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests under CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${TAVIK_BUILD_DIR:-build}
# CI (CI=true) builds with warnings as errors.
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_BUILD_TESTS=ON -DTAVIK_WERROR="$werror" -DTAVIK_PCH=ON
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
# The whole suite under a German locale, as on a teacher's machine; then the exchange and report
# tests (the programs tavikcsv*, tavikexcel* and tavikzeugnis*, whose names are their tests'
# CTest labels) once more under English and C locales: files written on one machine must read the
# same on every other.
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure --parallel "$(nproc)" --timeout 300
for other in en_US.UTF-8 C.UTF-8; do
  echo "Exchange and report tests under $other"
  LANG=$other LC_ALL=$other QT_QPA_PLATFORM=offscreen \
    ctest -L '^tavik(csv|excel|zeugnis)' --output-on-failure --parallel "$(nproc)" --timeout 300
done
