#!/bin/sh
# Makes the minisign seeds: a fresh key pair in a temporary folder, its public key file, and a
# prehashed and a legacy signature of the package that fuzz/MinisignSignatureFuzzer.cpp checks.
# The secret key is thrown away. After running it, put the new key's base64 line into
# kPublicKey of that harness.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$here/minisign_key" "$here/minisign_signature"
minisign -G -W -p "$tmp/key.pub" -s "$tmp/key.sec" >/dev/null
printf '#!/bin/sh\necho Tavikorellan\n' > "$tmp/setup.sh"
minisign -S -s "$tmp/key.sec" -m "$tmp/setup.sh" -x "$here/minisign_signature/prehashed.minisig" \
    -t "Tavikorellan 1.1.0.0" >/dev/null
minisign -S -l -s "$tmp/key.sec" -m "$tmp/setup.sh" -x "$here/minisign_signature/legacy.minisig" \
    -t "Tavikorellan 1.1.0.0" >/dev/null
cp "$tmp/key.pub" "$here/minisign_key/tavik.pub"
sed -n 2p "$tmp/key.pub" > "$here/minisign_key/line-only.pub"
sed -n 2p "$tmp/key.pub"
