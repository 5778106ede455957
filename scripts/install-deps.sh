#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, test and run Tavikorellan.
# Skips apt entirely when everything is already present.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config git clang-format
  clang libclang-rt-14-dev llvm clang-16 libclang-rt-16-dev
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6svg6
  libgl-dev libxkbcommon-dev
  libxlsxwriter-dev libzip-dev libpugixml-dev
  libcurl4-openssl-dev libsodium-dev libssl-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  postgresql libqt6sql6-psql libpq-dev pkg-config
  sqlite3 libsqlite3-dev zip unzip minisign openssl hyperfine
  python3-openpyxl python3-xlrd xvfb xauth fonts-dejavu-core dbus-daemon at-spi2-core
  libreoffice-writer-nogui libreoffice-calc-nogui poppler-utils
  qt6-translations-l10n desktop-file-utils appstream groff-base xdotool file locales
  libcups2-dev cups-daemon cups-client openbox
  nsis x11-utils
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The PostgreSQL test server answers in German, as a school's server does, and the exchange and
# report tests run under German, English and C locales (scripts/test.sh): the machine needs
# de_DE.UTF-8 and en_US.UTF-8 (C.UTF-8 comes with libc).
generate=0
for wanted in de_DE en_US; do
  if ! locale -a 2>/dev/null | grep -qix "$wanted.utf-\?8"; then
    if grep -q "^# *$wanted.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null; then
      $SUDO sed -i "s/^# *$wanted.UTF-8 UTF-8/$wanted.UTF-8 UTF-8/" /etc/locale.gen
    else
      echo "$wanted.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    generate=1
  fi
done
if [ "$generate" = 1 ]; then
  $SUDO locale-gen >/dev/null
fi
