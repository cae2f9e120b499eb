#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the asset generators and
# the game need. Safe to run again: apt-get skips what is already there.
# Names that change with the release (the clang runtime) are looked up in the
# release's own package lists, so the same list serves Debian 12 and 13.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build git
  libsdl1.2-dev libsdl-mixer1.2-dev
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils
  libpng-dev libjpeg-dev libfreetype-dev libcurl4-openssl-dev zlib1g-dev
  libvorbis-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang clang-format clang-tidy libtsan2
  xvfb xauth x11-utils xdotool imagemagick x11-apps
  python3 python3-pil python3-numpy python3-fonttools fonts-dejavu-core
  vorbis-tools espeak-ng
  pulseaudio
  debootstrap iproute2
  valgrind
  lintian desktop-file-utils appstream dpkg-dev fakeroot file
  libsqlite3-dev libpq-dev postgresql wrk chromium
  openbox python3-xlib
  libsdl2-2.0-0 libmicrohttpd-dev nginx
  systemd
)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another apt (unattended upgrades, a second set-up) is waited for, not failed on.
apt=(apt-get -o DPkg::Lock::Timeout=600)
updated=""
update() { [ -n "$updated" ] || { $sudo "${apt[@]}" update; updated=1; }; }

# The sanitizer and libFuzzer runtimes belong to one clang major version
# (libclang-rt-14-dev in Debian 12, libclang-rt-19-dev in 13): the one the
# installed clang depends on, else the one the release's clang would bring.
clang_major() {
  { dpkg-query -W -f='${Depends}\n' clang 2>/dev/null || true
    apt-cache show --no-all-versions clang 2>/dev/null | sed -n 's/^Depends: //p'
  } | grep -o 'clang-[0-9][0-9]*' | head -n1 | cut -d- -f2 || true
}
major="$(clang_major)"
# A fresh machine may have no package lists yet.
[ -n "$major" ] || { update; major="$(clang_major)"; }
[ -n "$major" ] || { echo "setup.sh: this release has no clang package" >&2; exit 1; }
packages+=("libclang-rt-$major-dev")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

update
$sudo "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
