#!/bin/sh
# Makes a sample update server folder for dizevezod:
#   OUT/server/tavik/tavikupdate.ini             the update information file
#   OUT/server/tavik/tavikupdate.ini.minisig     its signature (application, file, publication time)
#   OUT/server/tavik/PACKAGE                     the package: a small shell script
#                                                (setup-1.1.0.0.sh), or the setup program given
#   OUT/server/tavik/PACKAGE.minisig             its signature (application, version, file, size)
#   OUT/keys/tavik.pub, OUT/keys/tavik.key       a fresh key pair (the secret key stays here)
#   OUT/dizevezod.upd                            a configuration with the public key filled in
# Usage: make-sample-server.sh OUT [PORT [SETUP [VERSION]]]
#   SETUP    a setup program to offer in place of the script, under its own name; for Windows
#            the one the build makes (Tavikorellan-Setup-1.0.0.exe, see packaging/), which
#            dizevezod starts with "/UPDATE"
#   VERSION  the version the package brings (default 1.1.0.0); it is offered to the installed
#            versions 0.9.0.0, 1.0.0.0 and 1.0.5.0 where it is newer
# Then serve it with: python3 -m http.server PORT --bind 127.0.0.1 --directory OUT/server
# That server speaks plain http, so the sample configuration allows it ("Unverschluesselt=Wahr")
# and the window says so; a real server uses https and leaves that line out.
set -eu

out=${1:?Zielordner fehlt}
port=${2:-8765}
setup=${3:-}
version=${4:-1.1.0.0}
command -v minisign >/dev/null || { echo "minisign fehlt (Debian-Paket minisign)" >&2; exit 1; }

mkdir -p "$out/server/tavik" "$out/keys"
rm -f "$out/keys/tavik.pub" "$out/keys/tavik.key"
minisign -G -W -p "$out/keys/tavik.pub" -s "$out/keys/tavik.key" >/dev/null

if [ -n "$setup" ]; then
    [ -f "$setup" ] || { echo "Setup-Programm nicht gefunden: $setup" >&2; exit 1; }
    name=$(basename "$setup")
    cp "$setup" "$out/server/tavik/$name"
else
    name=setup-$version.sh
    cat > "$out/server/tavik/$name" <<PKG
#!/bin/sh
echo "Tavikorellan wird auf $version aktualisiert (Argumente: \$*)"
PKG
fi
package="$out/server/tavik/$name"
size=$(wc -c < "$package" | tr -d ' ')
minisign -S -s "$out/keys/tavik.key" -m "$package" \
    -t "Anwendung=Tavikorellan;Version=$version;Datei=$name;Groesse=$size" >/dev/null

# Every section offers the package; dizevezod takes it only where it is newer than installed.
info="$out/server/tavik/tavikupdate.ini"
for installed in 0.9.0.0 1.0.0.0 1.0.5.0; do
    printf '[%s]\r\n%s=%s\r\n' "$installed" "$version" "$name"
done > "$info"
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
