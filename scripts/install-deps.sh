#!/usr/bin/env bash
# Installs everything the builds and tests need on a Debian 12 machine.
set -euo pipefail

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
  build-essential cmake ninja-build pkg-config file
  googletest libgtest-dev zlib1g-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686
  wine wine32:i386
  xvfb xauth imagemagick
  gzip xz-utils zstd openssl bc time
  libdeflate-dev 7zip
  musl-tools osslsigncode
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
