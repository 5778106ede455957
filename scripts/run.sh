#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: tavikhost on the demo class where
# there is a display, otherwise the headless demo of every exchange.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${TAVIK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_BUILD_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)"
demo_dir=${TAVIK_DEMO_DIR:-$HOME/Tavikorellan-Demo}
mkdir -p "$demo_dir"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
    "$build/bin/tavik" demo --db "$demo_dir/demo.sqlite" --out "$demo_dir"
    exec "$build/bin/tavikhost" --db "$demo_dir/demo.sqlite"
else
    exec "$build/bin/tavik" demo --db "$demo_dir/demo.sqlite" --out "$demo_dir"
fi
