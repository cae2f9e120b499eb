#!/usr/bin/env bash
# Builds the rules' sources with a driver in each way a player's or the
# server's build may differ (gcc and clang; -O0, -O2, -O2 -march=x86-64-v3),
# runs every build and fails unless all print exactly the same: a recorded
# game must re-play bit for bit whoever compiled the rules.
#   tools/rules-builds.sh DRIVER.cpp [SOURCE.cpp ...] [-- ARGUMENT ...]
# The driver holds main() and prints what must agree; the sources are the
# rules' files it needs (paths from the tree's root or absolute); the
# arguments after -- go to every run. Environment:
#   CXX_GCC, CXX_CLANG  the compilers (g++, clang++)
#   RULES_FLAGS         the rules' floating-point flags (-ffp-contract=off
#                       -fno-fast-math -fno-tree-vectorize, as VEXA_RULES_FLAGS
#                       in CMakeLists.txt; empty to see what they prevent)
#   RULES_LDLIBS        libraries the driver links (e.g. -lz for the replays)
#   JOBS                compilations at once (2)
# Besides comparing what the builds print, it fails when an x86-64-v3 object
# holds a fused multiply-add at all: gcc 12's vectorizer makes them
# (vfmaddsub from quatMultiply) even under -ffp-contract=off.
# Exits 0 when every build agrees, 1 when one differs or fails, 77 (a skip
# to CTest) when clang++ is missing, after checking the gcc builds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if [ $# -lt 1 ]; then
  sed -n '2,20p' "$0" >&2
  exit 1
fi
sources=()
args=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then
    shift
    args=("$@")
    break
  fi
  sources+=("$(realpath "$1")")
  shift
done

gcc="${CXX_GCC:-g++}"
clang="${CXX_CLANG:-clang++}"
rules_flags="${RULES_FLAGS--ffp-contract=off -fno-fast-math -fno-tree-vectorize}"
jobs="${JOBS:-2}"
common="-std=c++20 -I$root/src -Wall -Wextra -Wshadow -Wconversion -Wpedantic $rules_flags"

command -v "$gcc" >/dev/null || { echo "rules-builds: no $gcc" >&2; exit 1; }
compilers=(gcc)
if command -v "$clang" >/dev/null; then compilers+=(clang); else clang=""; fi

# x86-64-v3 needs AVX2, FMA, BMI2, MOVBE and F16C to run; built anyway elsewhere.
run_v3=1
for flag in avx2 fma bmi2 movbe f16c; do
  grep -qw "$flag" /proc/cpuinfo 2>/dev/null || run_v3=0
done

tmp="$(mktemp -d "${TMPDIR:-/tmp}/rules-builds.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

# name compiler options; one line per build.
builds=()
for c in "${compilers[@]}"; do
  builds+=("$c-O0 $c -O0" "$c-O2 $c -O2" "$c-O2-v3 $c -O2 -march=x86-64-v3")
done

# Every (build, source) pair is one compilation, so the two cores stay busy.
: >"$tmp/jobs"
for b in "${builds[@]}"; do
  read -r name compiler opts <<<"$b"
  mkdir -p "$tmp/$name"
  for s in "${sources[@]}"; do
    printf '%s\0' "$name" "$compiler" "$opts" "$s" >>"$tmp/jobs"
  done
done
compile_one() {
  local name="$1" compiler="$2" opts="$3" source="$4" cxx object
  [ "$compiler" = gcc ] && cxx="$RB_GCC" || cxx="$RB_CLANG"
  object="$RB_TMP/$name/$(printf '%s' "$source" | md5sum | cut -c1-12)-$(basename "$source" .cpp).o"
  # shellcheck disable=SC2086
  if ! "$cxx" $RB_COMMON $opts -c "$source" -o "$object" 2>"$object.log"; then
    echo "rules-builds: $name could not compile $source:" >&2
    cat "$object.log" >&2
    return 1
  fi
}
export -f compile_one
export RB_GCC="$gcc" RB_CLANG="$clang" RB_COMMON="$common" RB_TMP="$tmp"
status=0
# shellcheck disable=SC2016
xargs -0 -n 4 -P "$jobs" bash -c 'compile_one "$@"' _ <"$tmp/jobs" || status=1
[ "$status" = 0 ] || { echo "rules-builds: a compilation failed" >&2; exit 1; }

# A fused multiply-add rounds once where the plain code rounds twice.
if command -v objdump >/dev/null; then
  for object in "$tmp"/*-v3/*.o; do
    fused="$(objdump -d --no-show-raw-insn "$object" | grep -cE '\svfn?m(add|sub)' || true)"
    if [ "$fused" != 0 ]; then
      echo "rules-builds: $(basename "$(dirname "$object")") made $fused fused multiply-adds in $(basename "$object" .o | cut -d- -f2-):" >&2
      objdump -d --no-show-raw-insn -C "$object" | grep -E '^[0-9a-f]+ <|\svfn?m(add|sub)' | grep -B1 -E '\svfn?m(add|sub)' >&2
      status=1
    fi
  done
else
  echo "rules-builds: no objdump: the objects are not searched for fused multiply-adds"
fi

reference=""
for b in "${builds[@]}"; do
  read -r name compiler opts <<<"$b"
  [ "$compiler" = gcc ] && cxx="$gcc" || cxx="$clang"
  # shellcheck disable=SC2086
  "$cxx" $opts "$tmp/$name"/*.o -o "$tmp/$name/run" ${RULES_LDLIBS:-} || { echo "rules-builds: $name did not link" >&2; exit 1; }
  case "$name" in *-v3) [ "$run_v3" = 1 ] || { echo "rules-builds: $name built, not run (this CPU lacks x86-64-v3)"; continue; } ;; esac
  if ! "$tmp/$name/run" "${args[@]}" >"$tmp/$name.out" 2>"$tmp/$name.err"; then
    echo "rules-builds: $name exited with an error:" >&2
    cat "$tmp/$name.err" >&2
    exit 1
  fi
  if [ -z "$reference" ]; then
    reference="$name"
  elif ! cmp -s "$tmp/$reference.out" "$tmp/$name.out"; then
    echo "rules-builds: $name ($cxx $opts $rules_flags) differs from $reference:" >&2
    diff "$tmp/$reference.out" "$tmp/$name.out" >&2 || true
    status=1
  fi
done
[ "$status" = 0 ] || exit 1
echo "rules-builds: ${#builds[@]} builds (${compilers[*]}; -O0, -O2, -O2 -march=x86-64-v3; $rules_flags) print the same:"
cat "$tmp/$reference.out"
if [ -z "$clang" ]; then
  echo "rules-builds: skipped the clang builds: no $(basename "${CXX_CLANG:-clang++}") on this machine (set CXX_CLANG)"
  exit 77
fi
