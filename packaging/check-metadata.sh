#!/usr/bin/env bash
# Validates what packaging/ ships besides the programs: the desktop entry
# (desktop-file-validate), the AppStream metadata (appstreamcli), the man pages (groff warnings)
# and the rendered icon sizes. Any message of a validator is a failure.
set -euo pipefail
dir=$(cd "${1:-$(dirname "$0")}" && pwd)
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
exit $status
