#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  qt6-base-dev qt6-pdf-dev qt6-charts-dev libqt6opengl6-dev libqt6svg6 qt6-image-formats-plugins
  libsqlcipher-dev sqlcipher libxlsxwriter-dev zlib1g-dev libcurl4-openssl-dev libsodium-dev
  libssl-dev libcsv-dev libzip-dev libfreexl-dev python3-xlwt
  libkainjow-mustache-dev libqrencode-dev python3-aiosmtpd python3-openpyxl poppler-utils zbar-tools
  xvfb xauth fonts-dejavu-core libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
  cmake ninja-build g++ pkg-config openssl clang-format
  postgresql libpq-dev
)

# The tests run a PostgreSQL server of their own as the postgres user. A root folder that only
# root may enter (seen on a system root unpacked from an archive made in a private temporary
# folder) keeps every service user from running anything at all: open it as Debian has it.
if [ "$(id -u)" -eq 0 ] && [ $(( 0$(stat -c %a /) & 1 )) -eq 0 ]; then
  echo "The root folder / was closed to other users (mode $(stat -c %a /)); opening it (755) for the postgres user."
  chmod 755 /
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run this script as root (or with sudo) to install them." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

