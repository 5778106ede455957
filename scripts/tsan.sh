#!/usr/bin/env bash
# Builds the tests of the code that runs threads of its own with clang 16 under ThreadSanitizer in
# build-tsan and runs them under CTest: the parallel merge of the report documents, the threaded
# reading of large sheets, the download's writer and hasher threads, and
# the editor's sessions on the school server. Any data race stops the test that caused it.
# The download's worker thread hands its progress to the window thread through Qt's blocking
# queued calls, whose synchronisation lies inside Qt (not instrumented): the sanitizer reports
# every such hand-over as a race, so the download and update-run tests are not part of this run;
# the threads of their own code (the block writer and hasher) are, through their own tests.
# Tests that start programs run under scripts/no-pidfd.c: the runtime of clang 14 and 16 aborts in
# a child that Qt starts with clone(CLONE_PIDFD), and without process file descriptors Qt uses
# fork(), which the runtime supports.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TAVIK_TSAN_BUILD_DIR:-build-tsan}
jobs=${TAVIK_JOBS:-$(nproc)}
suites=(
    tavikwordprocessor_tests
    tavikspreadsheet_tests
    tavikupdater_core_tests
    tavikhost_server_tests
)

flags="-fsanitize=thread -fno-omit-frame-pointer"
CC=clang-16 CXX=clang++-16 cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_BUILD_TESTS=ON -DTAVIK_PCH=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread"
cmake --build "$build" --parallel "$jobs" --target "${suites[@]}"
cc -O2 -Wall -o "$build/no-pidfd" scripts/no-pidfd.c

# Qt is not instrumented: what it synchronises inside its own library is invisible to the
# sanitizer, so only races between accesses in our code are reported.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=4"
export QT_QPA_PLATFORM=offscreen
labels=$(IFS='|'; echo "^(${suites[*]})\$")
cd "$build"
./no-pidfd ctest --output-on-failure --parallel "$jobs" --timeout 900 -L "$labels"
