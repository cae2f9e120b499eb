#!/usr/bin/env bash
# Unpacks sdl12-compat (SDL 1.2 over SDL2, what Debian 13, Ubuntu, Fedora and
# Arch ship as their SDL 1.2) from Debian's libsdl1.2-compat package into
# DIR/sdl12-compat, without touching the system's SDL, and prints the folder
# to put first on LD_LIBRARY_PATH. Kept between runs; fetched again when
# missing. Usage: tools/sdl-compat.sh DIR
set -euo pipefail
dir="${1:?usage: sdl-compat.sh DIR}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
out="$dir/sdl12-compat"
lib="$out/lib"
if [ ! -e "$lib/libSDL-1.2.so.0" ]; then
  work="$(mktemp -d "$dir/.sdl-compat.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  # apt-get download writes into the current folder; as root apt's sandbox
  # user may not reach a private one, which only costs a warning.
  (cd "$work" && apt-get download libsdl1.2-compat >/dev/null 2>"$work/apt.err") ||
    { echo "sdl-compat.sh: could not download libsdl1.2-compat:" >&2; cat "$work/apt.err" >&2; exit 1; }
  dpkg-deb -x "$work"/libsdl1.2-compat_*.deb "$work/root"
  so="$(find "$work/root" -name 'libSDL-1.2.so.1.2.*' -type f -print -quit)"
  [ -n "$so" ] || { echo "sdl-compat.sh: no libSDL-1.2 in the package" >&2; exit 1; }
  rm -rf "$out"
  mkdir -p "$lib"
  cp "$so" "$lib/"
  ln -sf "$(basename "$so")" "$lib/libSDL-1.2.so.0"
  basename "$so" | sed 's/^libSDL-1.2.so.//' >"$out/version"
fi
echo "$lib"
