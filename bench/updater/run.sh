#!/bin/sh
# A signed 200 MB package from a static file server on 127.0.0.1: the headless fetch
# `tavik update-check --download` (update information, package, signature, signature check)
# against `curl -o` of the package alone, side by side (hyperfine), then the peak memory of
# all three (/usr/bin/time -v). The window's run (the same steps as a click on "Starten":
# worker thread, hand-overs to a progress bar, signature check) runs alongside; it fails unless
# the window reached "Update geladen". Every fetched package is compared with the server's.
# Usage: run.sh [BUILD_DIR]   (default: the build folder this script was copied into)
set -eu
build=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
tavik="$build/bin/tavik"
window="$build/bin/tavikupdater_download_bench"
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/server/upd" "$work/dl" "$work/wdl" "$work/keys"
head -c 209715200 /dev/urandom > "$work/server/upd/paket.bin"
printf '[1.0.0.0]\r\n1.1.0.0=paket.bin\r\n' > "$work/server/upd/update.ini"
minisign -G -W -p "$work/keys/pub" -s "$work/keys/sec" >/dev/null
minisign -S -s "$work/keys/sec" -m "$work/server/upd/paket.bin" \
    -t "Anwendung=Bench;Version=1.1.0.0;Datei=paket.bin;Groesse=209715200" >/dev/null
minisign -S -s "$work/keys/sec" -m "$work/server/upd/update.ini" \
    -t "Anwendung=Bench;Datei=update.ini;Zeit=$(date -u +%Y-%m-%dT%H:%M:%SZ)" >/dev/null
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/server" >/dev/null 2>&1 &
server=$!
cat > "$work/bench.upd" <<UPD
Anwendung=Bench
Registry=Software\\ZADozuBench\\Tavikorellan
Version=Version
URL=127.0.0.1:$port
Serverpfad=upd
Updateinfo=update.ini
Signaturschluessel=$(sed -n 2p "$work/keys/pub")
Unverschluesselt=Wahr
UPD
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
# The server must answer before the first run.
for _ in 1 2 3 4 5 6 7 8 9 10; do
    curl -s -o /dev/null "http://127.0.0.1:$port/upd/update.ini" && break
    sleep 0.2
done

curl="curl -s -o $work/curl.bin http://127.0.0.1:$port/upd/paket.bin"
fetch="$tavik update-check --config $work/bench.upd --installed 1.0.0.0 --download $work/dl"
run="$window $work/bench.upd 1.0.0.0 $work/wdl"
# Each run finds empty download folders: an existing package is never replaced, a second one
# would get a numbered name.
hyperfine --warmup 1 --runs 10 --prepare "rm -rf $work/dl/* $work/wdl/* $work/curl.bin" \
    -n "curl -o" "$curl" \
    -n "tavik update-check --download" "$fetch" \
    -n "dizevezod window run" "$run"
# hyperfine's preparation empties every folder before each run, so one more round of the three
# leaves the files to compare.
rm -rf "$work"/dl/* "$work"/wdl/* "$work/curl.bin"
$curl
$fetch >/dev/null
$run >/dev/null
for got in "$work/curl.bin" "$work/dl/paket.bin" "$work/wdl/paket.bin"; do
    cmp "$work/server/upd/paket.bin" "$got"
done
echo "identisch"
for name in curl tavik window; do
    case $name in
    curl) cmd=$curl ;;
    tavik) cmd=$fetch ;;
    window) cmd=$run ;;
    esac
    printf '%s: ' "$name"
    # shellcheck disable=SC2086
    /usr/bin/time -v $cmd 2>&1 >/dev/null | grep -E 'Maximum resident' | sed 's/^[[:space:]]*//'
done
