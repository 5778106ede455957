#!/usr/bin/env bash
# Validates what packaging/ ships besides the programs: the desktop entry
# (desktop-file-validate), the AppStream metadata (appstreamcli), the man pages (groff warnings)
# and the rendered icon sizes. Any message of a validator is a failure. With the path of a built
# `tavik` as second argument, every command its --help lists must have its entry in tavik.1.
set -euo pipefail
dir=$(cd "${1:-$(dirname "$0")}" && pwd)
tavik=${2:-}
need() {
    command -v "$1" >/dev/null || { echo "$1 fehlt (Debian-Paket $2, bash scripts/install-deps.sh)"; exit 1; }
}
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need groff groff-base
status=0
report() { # name output
    if [ -n "$2" ]; then
        echo "$1:"
        echo "$2"
        status=1
    fi
}
for f in "$dir"/*.desktop; do
    report "$f" "$(desktop-file-validate "$f" 2>&1)"
done
for f in "$dir"/*.metainfo.xml; do
    out=$(appstreamcli validate --no-net --no-color "$f" 2>&1) || report "$f" "$out"
done
for f in "$dir"/man/*.1; do
    report "$f" "$(LC_ALL=C.UTF-8 groff -man -K utf8 -ww -z "$f" 2>&1)"
done
for size in 16 22 24 32 48 64 128 256; do
    png="$dir/icons/tavikorellan-$size.png"
    file "$png" | grep -q "PNG image data, $size x $size," || report "$png" "kein PNG von $size x $size Pixeln"
done
if [ -n "$tavik" ]; then
    commands=$(QT_QPA_PLATFORM=offscreen "$tavik" --help 2>/dev/null | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
    [ -n "$commands" ] || report "$tavik --help" "nennt keine Befehle"
    for command in $commands; do
        grep -q -F "\fB${command//-/\\-}" "$dir/man/tavik.1" ||
            report "$dir/man/tavik.1" "der Befehl $command fehlt (tavik --help nennt ihn)"
    done
fi
exit $status
