#!/bin/sh
# Runs a test program as a screen reader meets it: on an X display (Xvfb) with a session bus
# and the AT-SPI accessibility bus, which turns Qt's accessibility on (as Orca does). Offscreen,
# Qt sends no accessibility events at all.
# Usage: with-accessibility-bus.sh PROGRAM [ARGUMENTS...]
set -eu
for tool in xvfb-run dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "missing $tool (packages xvfb, dbus)" >&2; exit 1; }
done
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "missing $launcher (package at-spi2-core)" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- sh -c '
    "$0" --launch-immediately & bus=$!
    rc=0; "$@" || rc=$?
    kill "$bus" 2>/dev/null || true
    exit $rc' "$launcher" "$@"
