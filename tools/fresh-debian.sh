#!/usr/bin/env bash
# The game on a fresh Debian (13, trixie, by default; or 12, bookworm), from
# this machine:
#  1. in a root of that release, a fresh clone of this checkout's committed
#     HEAD runs the README's two commands: tools/play.sh (set-up, build, the
#     game started on this machine's X server and closed by the window
#     manager's close) and tools/test.sh (the whole suite, on a network of its
#     own so its X servers, ports and databases meet nothing of this machine's);
#  2. the Debian package built here (cpack in build/, as the test command
#     makes it) is installed with apt into another, bare root of the release
#     next to Mesa's driver only, and an ordinary user of that root plays it on
#     an X server of this machine from the menu to a stored name.
# Needs root (asks sudo otherwise), debootstrap, unshare and the network to
# the Debian mirror apt uses here.
#   tools/fresh-debian.sh [13|12] [all|build|play|setup]
# setup measures the two set-ups instead, in a root of its own: tools/play.sh
# (to the menu), then tools/setup.sh --test; packages, disk and enabled
# services after each, and apt's download, in setup-figures.txt.
# The roots stay in VEXA_DEBIAN_CACHE (default /var/cache/vexa-debian13, -12):
#   base/   debootstrap's minimal release; made again when missing or broken
#   build/  a copy of base where the README's commands run; kept, so a second
#           run finds its packages in place (VEXA_DEBIAN_FRESH=1 copies it anew)
#   play/   a copy of base made for every run, with the package alone on it
# Every mount into a root is made in a private mount namespace of the step that
# needs it, so it ends with the step; /dev there is a fresh tmpfs with a few
# device nodes, never the machine's. Nothing is deleted while a mount is below it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
release="${VEXA_DEBIAN_RELEASE:-13}"
case "${1:-}" in 12 | 13) release="$1"; shift ;; esac
case "$release" in
  12) suite=bookworm ;;
  13) suite=trixie ;;
  *) echo "fresh-debian.sh: Debian 12 or 13, not $release" >&2; exit 2 ;;
esac
export VEXA_DEBIAN_RELEASE="$release"

say() { echo "debian$release [$(date -u +%H:%M:%S)]: $*" >&2; }

# Mount points at or below a folder, in any process's view of the machine, deepest first.
mounts_below() {
  local f
  # A process may end between the listing and the read.
  for f in /proc/[0-9]*/mountinfo; do cat "$f" 2>/dev/null || true; done |
    awk -v p="$1" '$5 == p || index($5, p "/") == 1 { print $5 }' | sort -u -r
}

# Removes a root, after undoing whatever this namespace still has mounted in it;
# refuses while any process anywhere sees a mount below it.
remove_tree() {
  local dir="$1" left m
  [ -e "$dir" ] || return 0
  for m in $(findmnt -rn -o TARGET | awk -v p="$dir" '$0 == p || index($0, p "/") == 1' | sort -r); do
    umount "$m" || true
  done
  left="$(mounts_below "$dir")"
  if [ -n "$left" ]; then
    say "refusing to remove $dir: still mounted there: $(echo $left)"
    return 1
  fi
  rm -rf --one-file-system "$dir"
}

# The Debian archive apt already uses here (not its security archive, not others).
mirror() {
  local found
  found="$({ grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | cut -d: -f2-
             grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
               sed 's/\[[^]]*\]//' | awk '{ print $2 }'; } | tr ' ' '\n' | grep -E '/debian/?$' | head -n1)"
  echo "${found:-http://deb.debian.org/debian}"
}

healthy() {
  [ -f "$1/.vexa-root" ] && [ -x "$1/bin/bash" ] && grep -q "^$release\." "$1/etc/debian_version" 2>/dev/null &&
    chroot "$1" /bin/true 2>/dev/null
}

# debootstrap into base.new, then one rename: an interrupted run leaves no half root behind as base.
make_base() {
  local base="$cache/base" url
  healthy "$base" && return 0
  url="$(mirror)"
  say "making a Debian $release root from $url (some minutes)"
  remove_tree "$base.new"
  remove_tree "$base"
  if ! debootstrap --variant=minbase --include=ca-certificates "$suite" "$base.new" "$url" >"$cache/debootstrap.log" 2>&1; then
    tail -n 20 "$cache/debootstrap.log" >&2
    say "debootstrap failed (log: $cache/debootstrap.log)"
    return 1
  fi
  # What an installed system has and debootstrap leaves out.
  printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$base.new/etc/hosts"
  # As in any chroot: packages' services are not started in it.
  printf '#!/bin/sh\nexit 101\n' >"$base.new/usr/sbin/policy-rc.d"
  chmod 755 "$base.new/usr/sbin/policy-rc.d"
  date -u >"$base.new/.vexa-root"
  mv "$base.new" "$base"
}

# A root copied from base: kept when healthy unless asked for a new one.
copy_root() {
  local dir="$1" fresh="$2"
  if [ "$fresh" != 1 ] && healthy "$dir"; then return 0; fi
  remove_tree "$dir.new"
  remove_tree "$dir"
  cp -a --reflink=auto "$cache/base" "$dir.new"
  mv "$dir.new" "$dir"
}

# --- Inside a namespace: the mounts of a root ---
# Made by a process that unshare gave private mounts; undone in reverse order
# on the way out, and the namespace takes anything left with it.
made=()
mount_root() {
  local r="$1" x="$2" d
  # Never into this machine's own mount table: only into the copy unshare
  # made for the step (the caller names the table it came from).
  if [ -z "${VEXA_OUTER_MOUNTS:-}" ] || [ "$(readlink /proc/self/ns/mnt)" = "$VEXA_OUTER_MOUNTS" ]; then
    echo "fresh-debian.sh: mounts into a root are made in a mount namespace of their own (through unshare)" >&2
    exit 1
  fi
  mount -t proc proc "$r/proc" && made+=("$r/proc")
  mount -t sysfs -o ro sysfs "$r/sys" 2>/dev/null && made+=("$r/sys") || true
  mount -t tmpfs -o mode=755,nosuid,size=64m vexa-dev "$r/dev" && made+=("$r/dev")
  for d in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0"; do
    read -r name major minor <<<"$d"
    mknod -m 666 "$r/dev/$name" c "$major" "$minor"
  done
  ln -s /proc/self/fd "$r/dev/fd"
  for d in stdin:0 stdout:1 stderr:2; do ln -s "/proc/self/fd/${d#*:}" "$r/dev/${d%%:*}"; done
  mkdir "$r/dev/pts" "$r/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$r/dev/pts" && made+=("$r/dev/pts")
  ln -s pts/ptmx "$r/dev/ptmx"
  mount -t tmpfs -o mode=1777,nosuid,nodev vexa-shm "$r/dev/shm" && made+=("$r/dev/shm")
  if [ "$x" = x ]; then
    # This machine's X servers, read-only: the root's programs reach their sockets, nothing more.
    mkdir -p "$r/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$r/tmp/.X11-unix" && made+=("$r/tmp/.X11-unix")
    mount -o remount,bind,ro "$r/tmp/.X11-unix"
  fi
  trap unmount_root EXIT
}
unmount_root() {
  local i
  for ((i = ${#made[@]} - 1; i >= 0; i--)); do umount "${made[$i]}" || umount -l "${made[$i]}"; done
  made=()
}

#   fresh-debian.sh inside ROOT x|nox net|nonet COMMAND...   the command in the root
inside() {
  local r="$1" x="$2" net="$3" status=0
  shift 3
  mount_root "$r" "$x"
  if [ "$net" = net ]; then cp /etc/resolv.conf "$r/etc/resolv.conf"; else ip link set lo up; fi
  chroot "$r" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" ${DISPLAY:+DISPLAY=$DISPLAY} \
    ${SDL_AUDIODRIVER:+SDL_AUDIODRIVER=$SDL_AUDIODRIVER} \
    ${LIBGL_ALWAYS_SOFTWARE:+LIBGL_ALWAYS_SOFTWARE=$LIBGL_ALWAYS_SOFTWARE} "$@" || status=$?
  unmount_root
  return $status
}

#   fresh-debian.sh with-mounts ROOT COMMAND...   a command of this machine, with the root mounted
with_mounts() {
  local r="$1" status=0
  shift
  mount_root "$r" x
  "$@" || status=$?
  unmount_root
  return $status
}

# A command in a root: net shares this machine's network (apt, its X server);
# nonet gives it a loopback of its own.
in_root() {
  local r="$1" x="$2" net="$3" flags=(--mount --propagation private --pid --fork --kill-child --ipc)
  shift 3
  [ "$net" = net ] || flags+=(--net)
  VEXA_OUTER_MOUNTS="$(readlink /proc/self/ns/mnt)" ${replace:-} unshare "${flags[@]}" bash "$self" inside "$r" "$x" "$net" "$@"
}

# --- Pass 1: the README's two commands from a fresh clone ---
build_pass() {
  local r="$cache/build" clone=/root/vexa started
  copy_root "$r" "${VEXA_DEBIAN_FRESH:-0}"
  # Leftovers of an interrupted run: its clone and temporary files.
  remove_tree "$r$clone"
  remove_tree "$r/tmp" && mkdir -m 1777 "$r/tmp"
  git clone --quiet --no-hardlinks "$root" "$r$clone"
  say "clone of $(git -C "$root" rev-parse --short HEAD) in $r$clone"

  started=$SECONDS
  say "tools/play.sh (set-up, build, the game on this machine's X server)"
  if ! /usr/bin/python3 "$root/tools/fresh_debian_play.py" command -- \
    bash "$self" in-root "$r" x net bash -c "cd $clone && bash tools/play.sh" >"$cache/play.log" 2>&1; then
    grep -E 'error|FAILED|fresh_debian_play' "$cache/play.log" | tail -n 20 >&2
    say "FAILED: tools/play.sh in Debian $release ($((SECONDS - started)) s; log: $cache/play.log)"
    return 1
  fi
  say "tools/play.sh passed ($((SECONDS - started)) s; log: $cache/play.log)"

  started=$SECONDS
  say "tools/test.sh"
  if ! in_root "$r" nox nonet bash -c "cd $clone && bash tools/test.sh" >"$cache/test.log" 2>&1; then
    grep -E '^(The following tests FAILED|[[:space:]]+[0-9]+ - |[0-9]+% tests passed|==.*ERROR|SUMMARY)' "$cache/test.log" >&2 || true
    tail -n 20 "$cache/test.log" >&2
    say "FAILED: tools/test.sh in Debian $release ($((SECONDS - started)) s; log: $cache/test.log)"
    return 1
  fi
  grep -E '[0-9]+% tests passed' "$cache/test.log" >&2 || true
  say "tools/test.sh passed ($((SECONDS - started)) s; log: $cache/test.log)"
}

# --- The set-ups measured: what each of the two installs into a fresh root ---
# One line of figures for a root: packages installed, the size of the root
# (apt's downloaded archives and the clone left out), and every service
# enabled to start at boot (systemd's wants links, SysV start links).
figures() {
  local r="$1" label="$2" packages disk wants rc
  packages="$(chroot "$r" dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed')"
  disk="$(du -sxm --exclude="$r/var/cache/apt" --exclude="$r/root/vexa" "$r" | cut -f1)"
  wants="$(cd "$r/etc/systemd/system" 2>/dev/null && find . -path './*.wants/*' | sed 's|^\./||' | sort | tr '\n' ' ' || true)"
  rc="$(cd "$r/etc" && ls rc2.d/S* 2>/dev/null | tr '\n' ' ' || true)"
  printf '%s: %s packages, %s MB on disk; enabled: %s; SysV rc2.d starts: %s; PostgreSQL clusters: %s\n' \
    "$label" "$packages" "$disk" "${wants:-none}" "${rc:-none}" "$(ls -d "$r"/etc/postgresql/*/* 2>/dev/null | sed "s|^$r||" | tr '\n' ' ' || true)"
}

setup_pass() {
  local r="$cache/setup" clone=/root/vexa out="$cache/setup-figures.txt"
  copy_root "$r" 1
  # As on a machine: no policy of the chroot's own, so that the set-up's own keeps its servers from starting.
  rm -f "$r/usr/sbin/policy-rc.d"
  git clone --quiet --no-hardlinks "$root" "$r$clone"
  say "set-ups measured in a fresh root, clone of $(git -C "$root" rev-parse --short HEAD)"
  figures "$r" "fresh root" >"$out"
  # The build in the root on a few cores (VEXA_DEBIAN_CPUS) of a shared machine.
  if ! /usr/bin/python3 "$root/tools/fresh_debian_play.py" command -- \
    taskset -c "${VEXA_DEBIAN_CPUS:-0-3}" bash "$self" in-root "$r" x net bash -c "cd $clone && bash tools/play.sh" \
    >"$cache/setup-play.log" 2>&1; then
    tail -n 20 "$cache/setup-play.log" >&2
    say "FAILED: tools/play.sh (log: $cache/setup-play.log)"
    return 1
  fi
  figures "$r" "after tools/play.sh" >>"$out"
  grep -E '^(Need to get|After this operation|[0-9]+ upgraded)' "$cache/setup-play.log" | sed 's/^/  play: /' >>"$out"
  if ! in_root "$r" nox net bash -c "cd $clone && bash tools/setup.sh --test" >"$cache/setup-test.log" 2>&1; then
    tail -n 20 "$cache/setup-test.log" >&2
    say "FAILED: tools/setup.sh --test (log: $cache/setup-test.log)"
    return 1
  fi
  figures "$r" "after tools/setup.sh --test" >>"$out"
  grep -E '^(Need to get|After this operation|[0-9]+ upgraded)' "$cache/setup-test.log" | sed 's/^/  test: /' >>"$out"
  cat "$out" >&2
}

# --- Pass 2: this machine's package on a bare root of the release ---
play_pass() {
  local r="$cache/play" work deb
  copy_root "$r" 1
  "$root/tools/build.sh" "$root/build" >/dev/null
  work="$r/tmp/vexa-package"
  mkdir -p "$work"
  (cd "$root/build" && cpack -G DEB -B "$work" >/dev/null)
  deb="$(ls "$work"/vexa_*_amd64.deb)"
  say "installing $(basename "$deb") and libgl1-mesa-dri with apt"
  if ! in_root "$r" nox net bash -c "apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -q --no-install-recommends /tmp/vexa-package/$(basename "$deb") libgl1-mesa-dri >/tmp/apt.log 2>&1 \
      || { cat /tmp/apt.log; exit 1; }"; then
    say "FAILED: apt did not install the package in Debian $release"
    return 1
  fi
  in_root "$r" nox net useradd --create-home --shell /bin/bash player
  say "the ordinary user 'player' plays a Hard game to a stored name"
  if ! VEXA_OUTER_MOUNTS="$(readlink /proc/self/ns/mnt)" unshare --mount --propagation private bash "$self" with-mounts "$r" \
    /usr/bin/python3 "$root/tools/fresh_debian_play.py" package "$r" player; then
    say "FAILED: the installed package in Debian $release"
    return 1
  fi
  say "the installed package passed"
}

case "${1:-all}" in
  inside) shift; inside "$@"; exit $? ;;
  # In place of this shell: whoever stops it (the driver on a failure) stops unshare,
  # and with it every process in the namespace.
  in-root) shift; replace="exec" in_root "$@" ;;
  with-mounts) shift; with_mounts "$@"; exit $? ;;
esac

[ "$(id -u)" -eq 0 ] || exec sudo -E bash "$self" "$@"
cache="${VEXA_DEBIAN_CACHE:-/var/cache/vexa-debian$release}"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
# Each pass is a process of its own, so that any failing step in it ends it.
case "${1:-all}" in
  build-pass) build_pass; exit ;;
  play-pass) play_pass; exit ;;
  setup-pass) setup_pass; exit ;;
esac
exec 9>"$cache/lock"
flock 9
began=$SECONDS
make_base
status=0
case "${1:-all}" in
  all) bash "$self" build-pass || status=1; bash "$self" play-pass || status=1 ;;
  build) bash "$self" build-pass || status=1 ;;
  play) bash "$self" play-pass || status=1 ;;
  setup) bash "$self" setup-pass || status=1 ;;
  *) echo "usage: $0 [13|12] [all|build|play|setup]" >&2; exit 2 ;;
esac
say "$([ $status -eq 0 ] && echo passed || echo FAILED) in $((SECONDS - began)) s"
exit $status
