#!/bin/sh
# Makes a sample update server folder for dizevezod:
#   OUT/server/tavik/tavikupdate.ini             the update information file
#   OUT/server/tavik/tavikupdate.ini.minisig     its signature (application, file, publication time)
#   OUT/server/tavik/setup-1.1.0.0.sh            the package (a small shell script)
#   OUT/server/tavik/setup-1.1.0.0.sh.minisig    its signature (application, version, file, size)
#   OUT/keys/tavik.pub, OUT/keys/tavik.key       a fresh key pair (the secret key stays here)
#   OUT/dizevezod.upd                            a configuration with the public key filled in
# Usage: make-sample-server.sh OUT [PORT]
# Then serve it with: python3 -m http.server PORT --bind 127.0.0.1 --directory OUT/server
# That server speaks plain http, so the sample configuration allows it ("Unverschluesselt=Wahr")
# and the window says so; a real server uses https and leaves that line out.
set -eu

out=${1:?Zielordner fehlt}
port=${2:-8765}
command -v minisign >/dev/null || { echo "minisign fehlt (Debian-Paket minisign)" >&2; exit 1; }

mkdir -p "$out/server/tavik" "$out/keys"
rm -f "$out/keys/tavik.pub" "$out/keys/tavik.key"
minisign -G -W -p "$out/keys/tavik.pub" -s "$out/keys/tavik.key" >/dev/null

package="$out/server/tavik/setup-1.1.0.0.sh"
cat > "$package" <<'PKG'
#!/bin/sh
echo "Tavikorellan wird auf 1.1.0.0 aktualisiert (Argumente: $*)"
PKG
size=$(wc -c < "$package" | tr -d ' ')
minisign -S -s "$out/keys/tavik.key" -m "$package" \
    -t "Anwendung=Tavikorellan;Version=1.1.0.0;Datei=setup-1.1.0.0.sh;Groesse=$size" >/dev/null

info="$out/server/tavik/tavikupdate.ini"
printf '[1.0.0.0]\r\n1.1.0.0=setup-1.1.0.0.sh\r\n[1.0.5.0]\r\n1.1.0.0=setup-1.1.0.0.sh\r\n' > "$info"
minisign -S -s "$out/keys/tavik.key" -m "$info" \
    -t "Anwendung=Tavikorellan;Datei=tavikupdate.ini;Zeit=$(date -u +%Y-%m-%dT%H:%M:%SZ);Gueltig=60" >/dev/null

key=$(sed -n 2p "$out/keys/tavik.pub")
here=$(dirname "$0")
sed -e "s|^URL=.*|URL=127.0.0.1:$port|" -e "s|^Signaturschluessel=.*|Signaturschluessel=$key|" \
    "$here/dizevezod.upd" > "$out/dizevezod.upd"
printf 'Unverschluesselt=Wahr\n' >> "$out/dizevezod.upd"

echo "Serverordner: $out/server"
echo "Konfiguration: $out/dizevezod.upd (neben dizevezod legen)"
echo "Starten: python3 -m http.server $port --bind 127.0.0.1 --directory $out/server"
