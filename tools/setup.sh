#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the asset generators and
# the game need. Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build git
  libsdl1.2-dev libsdl-mixer1.2-dev
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils
  libpng-dev libjpeg-dev libfreetype-dev libcurl4-openssl-dev zlib1g-dev
  libvorbis-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev libtsan2
  xvfb xauth x11-utils xdotool imagemagick x11-apps
  python3 python3-pil python3-numpy python3-fonttools fonts-dejavu-core
  vorbis-tools espeak-ng
  valgrind
  lintian desktop-file-utils appstream dpkg-dev fakeroot file
  libsqlite3-dev libpq-dev postgresql wrk chromium
  openbox python3-xlib
  libsdl2-2.0-0 libmicrohttpd-dev nginx
  systemd
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
