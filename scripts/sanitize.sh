#!/usr/bin/env bash
# Builds the whole test suite with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan and runs it under CTest. Any sanitizer report stops the test that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TAVIK_ASAN_BUILD_DIR:-build-asan}
jobs=${TAVIK_JOBS:-$(nproc)}

# The add-ons are linked with --no-undefined, which only works when the sanitizer runtime is a
# shared library every module links against (with the static runtime the modules' calls into it
# stay undefined until the executable provides them).
runtime_dir=$(dirname "$(clang -print-file-name=libclang_rt.asan-x86_64.so)")
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -shared-libasan"
link="-fsanitize=address,undefined -shared-libasan -Wl,-rpath,$runtime_dir"

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_BUILD_TESTS=ON -DTAVIK_PCH=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
    -DCMAKE_MODULE_LINKER_FLAGS="$link"
cmake --build "$build" --parallel "$jobs"

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer || true)}
export QT_QPA_PLATFORM=offscreen
# Qt's plug-ins (the offscreen platform, the SQLite driver) and fontconfig are not instrumented;
# what they allocate stays reachable from their globals, so LeakSanitizer reports none of it and
# no suppression list is needed. A leak report therefore always points at our code.
cd "$build"
# AddonExports.OnlyContractFunctions lists the symbols the add-ons define with nm -D. Under
# UndefinedBehaviorSanitizer every instrumented module also defines the type information of the
# function types its indirect calls check ("typeinfo for void (bool, bool)"), so the add-ons
# export more than the contract by construction; that check only means something in the normal
# build, where scripts/test.sh runs it.
# Packaging.InstalledTreeIsRelocatable checks that every run path is $ORIGIN-relative; the
# shared sanitizer runtime needs the run path of clang's library folder, which only this build has.
ctest --output-on-failure --parallel "$jobs" --timeout 600 \
    -E '^(AddonExports\.OnlyContractFunctions|Packaging\.InstalledTreeIsRelocatable)$'
