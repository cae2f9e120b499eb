#!/usr/bin/env bash
# Installs the Debian packages Vexa needs. Safe to run again: what is there
# already is skipped.
#   tools/setup.sh          what building and running the game needs (tools/play.sh)
#   tools/setup.sh --test   that, and the test kit (tools/test.sh): the test
#                           suites, the sanitizers' and fuzzers' runtime, the
#                           asset generators, the score server's libraries,
#                           and the servers its tests start themselves
# Neither leaves a system service enabled or running: the PostgreSQL and
# nginx of the test kit are run by the tests, each an instance of its own in
# a temporary folder, so their packages' own service and the database
# cluster Debian makes at install are disabled and removed again.
# Names that change with the release (the clang runtime) are looked up in the
# release's own package lists, so the same lists serve Debian 12 and 13.
set -euo pipefail

kit=play
case "${1:-}" in
  "") ;;
  --test) kit=test ;;
  *) echo "usage: tools/setup.sh [--test]" >&2; exit 2 ;;
esac

# Building the game (a compiler, CMake, the headers of SDL 1.2, SDL_mixer,
# OpenGL, libpng, libjpeg, FreeType, curl and X11), Mesa's drivers to run it,
# and xdg-open for the menu's Web scores.
play_packages=(
  build-essential cmake pkg-config ninja-build
  libsdl1.2-dev libsdl-mixer1.2-dev
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libpng-dev libjpeg-dev libfreetype-dev libcurl4-openssl-dev zlib1g-dev libx11-dev
  xdg-utils
)
test_packages=(
  git
  libvorbis-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang clang-format clang-tidy libtsan2
  xvfb xauth x11-utils xdotool imagemagick x11-apps mesa-utils
  python3 python3-pil python3-numpy python3-fonttools fonts-dejavu-core
  vorbis-tools espeak-ng
  pulseaudio
  debootstrap iproute2
  valgrind
  lintian desktop-file-utils appstream dpkg-dev fakeroot file
  libsqlite3-dev libpq-dev libssl-dev postgresql wrk chromium
  openbox python3-xlib
  libsdl2-2.0-0 libmicrohttpd-dev nginx
  systemd
)
# The servers among them, by package: the system service each one's package
# enables, which the tests never use.
declare -A services=([nginx]=nginx.service [postgresql]=postgresql.service)

packages=("${play_packages[@]}")
[ "$kit" = test ] && packages+=("${test_packages[@]}")

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another apt (unattended upgrades, a second set-up) is waited for, not failed on.
apt=(apt-get -o DPkg::Lock::Timeout=600)
updated=""
update() { [ -n "$updated" ] || { $sudo "${apt[@]}" update; updated=1; }; }

if [ "$kit" = test ]; then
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
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# The servers this run installs: their packages may neither start them nor
# leave them enabled.
new_servers=()
for p in "${missing[@]}"; do
  [ -n "${services[$p]:-}" ] && new_servers+=("$p")
done

# While apt runs, a policy layer (invoke-rc.d's, which deb-systemd-invoke
# asks too) forbids starting those services; every other service is treated
# as usual. A machine with a policy of its own keeps it: it already decides.
policy=/usr/sbin/policy-rc.d
own_policy=""
remove_policy() { [ -z "$own_policy" ] || $sudo rm -f "$policy"; }
if [ ${#new_servers[@]} -gt 0 ] && [ ! -e "$policy" ]; then
  trap remove_policy EXIT
  own_policy=1
  $sudo tee "$policy" >/dev/null <<'EOF'
#!/bin/sh
# Written by Vexa's tools/setup.sh for one apt run, and removed after it: the
# test kit's nginx and PostgreSQL are started by the tests, not as services.
while [ $# -gt 0 ]; do
  case "$1" in --*) shift ;; *) break ;; esac
done
case "${1:-}" in
  nginx | nginx.service | postgresql | postgresql.service | postgresql@*) exit 101 ;;
esac
exit 0
EOF
  $sudo chmod 755 "$policy"
fi

# PostgreSQL's package makes a database cluster of its own (main) at install;
# only one this run made is removed.
clusters() { if command -v pg_lsclusters >/dev/null; then pg_lsclusters -h | awk '{ print $1 " " $2 }'; fi; }
clusters_before="$(clusters)"

update
$sudo "${apt[@]}" install -y --no-install-recommends "${missing[@]}"

for p in ${new_servers[@]+"${new_servers[@]}"}; do
  unit="${services[$p]}"
  if [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now --quiet "$unit"
  elif command -v systemctl >/dev/null; then
    # No systemd running: its enable links are files, removed as such (with the SysV links).
    $sudo systemctl disable --quiet "$unit"
  else
    $sudo update-rc.d "${unit%.service}" disable >/dev/null
  fi
done
if [[ " ${new_servers[*]-} " == *" postgresql "* ]]; then
  clusters | while read -r version name; do
    grep -qxF "$version $name" <<<"$clusters_before" || $sudo pg_dropcluster --stop "$version" "$name"
  done
fi
remove_policy
own_policy=""
