#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one.
#   tools/fuzz.sh smoke        every target for FUZZ_SECONDS (default 20) s
#   tools/fuzz.sh long [secs]  every target for secs (default 1800) s, one after another
#   tools/fuzz.sh run NAME [libFuzzer args...]
# Corpora live in build-fuzz/corpus/<target>, seeded from fuzz/corpus and data/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build-fuzz"
mode="${1:-smoke}"
jobs="$(nproc 2>/dev/null || echo 2)"

if [ ! -f "$dir/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEXA_FUZZ=ON -DVEXA_TESTS=OFF -DVEXA_BENCH=OFF >/dev/null
fi
cmake --build "$dir" --parallel "$jobs" >/dev/null

# Seeds for each target: its own folder under fuzz/corpus plus matching game data.
seed() {
  local name="$1" corpus="$dir/corpus/$1"
  mkdir -p "$corpus"
  [ -d "$root/fuzz/corpus/$name" ] && cp -n "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
  case "$name" in
    fuzz_xml) cp -n "$root"/data/*.xml "$corpus"/ 2>/dev/null || true ;;
    fuzz_shapes) cp -n "$root"/data/*.dat "$corpus"/ 2>/dev/null || true ;;
    fuzz_image) find "$root/data" -maxdepth 1 \( -name '*.png' -o -name '*.jpg' \) -size -64k -exec cp -n {} "$corpus"/ \; ;;
  esac
  echo "$corpus"
}

dictionary() {
  case "$1" in
    fuzz_xml | fuzz_settings | fuzz_scores) echo "-dict=$root/fuzz/dict/xml.dict" ;;
    fuzz_shapes) echo "-dict=$root/fuzz/dict/shapes.dict" ;;
  esac
}

run_target() {
  local name="$1" seconds="$2"
  shift 2
  local corpus
  corpus="$(seed "$name")"
  echo "== $name for ${seconds}s"
  # Allocation caps keep a pathological count from passing as an out-of-memory "crash".
  "$dir/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$dir/crash-$name-" $(dictionary "$name") "$@" "$corpus" 2>&1 |
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' || true
  return "${PIPESTATUS[0]}"
}

targets=()
for binary in "$dir"/fuzz_*; do
  [ -x "$binary" ] && [ -f "$binary" ] && targets+=("$(basename "$binary")")
done

status=0
case "$mode" in
  smoke)
    for t in "${targets[@]}"; do run_target "$t" "${FUZZ_SECONDS:-20}" || status=1; done ;;
  long)
    for t in "${targets[@]}"; do run_target "$t" "${2:-1800}" -jobs=1 || status=1; done ;;
  run)
    name="$2"; shift 2; run_target "$name" "${FUZZ_SECONDS:-60}" "$@" || status=1 ;;
  *) echo "usage: $0 smoke | long [seconds] | run NAME [args]" >&2; exit 2 ;;
esac
exit $status
