#!/bin/sh
# A 200 MB package from a server on 127.0.0.1: the updater's download against curl, side by
# side (hyperfine), and the updater's peak memory (/usr/bin/time -v).
# Usage: run.sh [BUILD_DIR]   (default: the build folder this script was copied into)
set -eu
build=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
bench="$build/bin/tavikupdater_download_bench"
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/server/upd"
head -c 209715200 /dev/urandom > "$work/server/upd/paket.bin"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/server" >/dev/null 2>&1 &
server=$!
sleep 1
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY

hyperfine --warmup 1 --runs 5 \
    -n curl "curl -s -o $work/curl.bin http://127.0.0.1:$port/upd/paket.bin" \
    -n dizevezod "$bench 127.0.0.1:$port upd paket.bin $work/upd.bin"
cmp "$work/curl.bin" "$work/upd.bin" && echo "identisch"
/usr/bin/time -v "$bench" "127.0.0.1:$port" upd paket.bin "$work/upd.bin" 2>&1 |
    grep -E 'Fortschritt|Maximum resident|Elapsed'
