#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one.
#   tools/fuzz.sh smoke        every target for FUZZ_SECONDS (default 20) s, VEXA_JOBS (default:
#                              every core) of them at a time
#   tools/fuzz.sh long [secs]  every target for secs (default 1800) s, all at once, each
#                              with FUZZ_WORKERS processes (default: the cores shared out);
#                              full logs in build-fuzz/logs, crashes kept going and saved
#   tools/fuzz.sh run NAME [libFuzzer args...]
# Corpora live in build-fuzz/corpus/<target>, seeded from fuzz/corpus and data/
# (and fuzz_replay's and fuzz_replay_check's from the replays build-fuzz/fuzz/replay_seeds
# writes; fuzz_replay_check's also from the golden replays and checker answers).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build-fuzz"
bin="$dir/fuzz"
mode="${1:-smoke}"
. "$root/tools/jobs.sh"

# libFuzzer and the sanitizers come in the runtime package of this clang's
# major version, which tools/setup.sh installs; say so rather than fail a build later.
probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'
if ! clang++ -x c++ -fsanitize=fuzzer,address,undefined -o /dev/null - <<<"$probe" 2>/dev/null; then
  major="$(clang -dumpversion 2>/dev/null | cut -d. -f1)"
  echo "clang ${major:-(not found)} cannot link a libFuzzer target: install libclang-rt-${major:-N}-dev (tools/setup.sh does)" >&2
  exit 1
fi
# The code's pragmas name gcc's warnings; a clang older than them (Debian 12's
# clang 14 knows no -Wformat-truncation) would warn about each name it lacks.
# In CI any other warning fails the build, as in tools/test.sh's builds.
werror=()
[ "${CI:-}" = true ] && werror=(-DVEXA_WERROR=ON)
if [ ! -f "$dir/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-Wno-unknown-warning-option" -DVEXA_FUZZ=ON -DVEXA_TESTS=OFF -DVEXA_BENCH=OFF "${werror[@]}" >/dev/null
elif [ ${#werror[@]} -gt 0 ]; then
  cmake "$dir" "${werror[@]}" >/dev/null
fi
# Quiet when it builds; a failed build shows why instead of ending the run without a word.
if ! cmake --build "$dir" --parallel "$jobs" >"$dir/build.log" 2>&1; then
  grep -E 'error|FAILED' "$dir/build.log" | head -n 40 >&2
  echo "fuzz targets did not build (full log: $dir/build.log)" >&2
  exit 1
fi

# Seeds for each target: its own folder under fuzz/corpus plus matching game data.
seed() {
  local name="$1" corpus="$dir/corpus/$1"
  mkdir -p "$corpus"
  [ -d "$root/fuzz/corpus/$name" ] && cp -n "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
  case "$name" in
    fuzz_xml) cp -n "$root"/data/*.xml "$corpus"/ 2>/dev/null || true ;;
    fuzz_shapes) cp -n "$root"/data/*.dat "$corpus"/ 2>/dev/null || true ;;
    fuzz_replay) "$bin/replay_seeds" "$corpus" ;;
    fuzz_replay_check)
      "$bin/replay_seeds" "$corpus"
      cp -n "$root"/tests/data/replays/*.vexareplay "$corpus"/ 2>/dev/null || true ;;
    fuzz_image) find "$root/data" -maxdepth 1 \( -name '*.png' -o -name '*.jpg' \) -size -64k -exec cp -n {} "$corpus"/ \; ;;
  esac
  echo "$corpus"
}

dictionary() {
  case "$1" in
    fuzz_xml | fuzz_settings | fuzz_scores) echo "-dict=$root/fuzz/dict/xml.dict" ;;
    fuzz_shapes) echo "-dict=$root/fuzz/dict/shapes.dict" ;;
    fuzz_submission) echo "-dict=$root/fuzz/dict/submission.dict" ;;
    fuzz_replay_check) echo "-dict=$root/fuzz/dict/checker.dict" ;;
  esac
}

# Shape files: quadratic work per record (vertex normals), so inputs stay small
# enough for thousands of runs a second; seeds longer than this are cut.
limits() {
  case "$1" in
    fuzz_shapes) echo "-max_len=4096" ;;
  esac
}

run_target() {
  local name="$1" seconds="$2"
  shift 2
  local corpus
  corpus="$(seed "$name")"
  echo "== $name for ${seconds}s"
  # Allocation caps keep a pathological count from passing as an out-of-memory "crash".
  "$bin/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$dir/crash-$name-" $(dictionary "$name") $(limits "$name") "$@" "$corpus" 2>&1 |
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' || true
  return "${PIPESTATUS[0]}"
}

# The long run: every target at the same time in libFuzzer's fork mode, which
# carries on past a crash (saving it) so one finding does not end the run.
run_long() {
  local seconds="$1" workers="${FUZZ_WORKERS:-}" pids=() t
  [ -n "$workers" ] || workers=$(( jobs / ${#targets[@]} ))
  [ "$workers" -ge 1 ] || workers=1
  mkdir -p "$dir/logs"
  for t in "${targets[@]}"; do
    local corpus
    corpus="$(seed "$t")"
    "$bin/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
      -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -artifact_prefix="$dir/crash-$t-" $(dictionary "$t") $(limits "$t") "$corpus" >"$dir/logs/$t.log" 2>&1 &
    pids+=($!)
  done
  local status=0
  for t in "${!pids[@]}"; do wait "${pids[$t]}" || status=1; done
  for t in "${targets[@]}"; do
    # Fork mode's last status line: total executions, executions a second, findings.
    echo "== $t (${seconds}s, $workers workers): $(grep -E '^#[0-9]+: cov' "$dir/logs/$t.log" | tail -n 1)"
    ls "$dir"/crash-"$t"-* 2>/dev/null | sed 's/^/   found: /' && status=1
  done
  return $status
}

# The smoke run: each target for its full time, up to $jobs of them at once
# (each is one process on one core); their findings shown in the targets' order.
run_smoke() {
  local seconds="$1" t status=0
  mkdir -p "$dir/logs"
  for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    rm -f "$dir/logs/smoke-$t.status"
    (
      result=0
      run_target "$t" "$seconds" >"$dir/logs/smoke-$t.log" 2>&1 || result=$?
      echo "$result" >"$dir/logs/smoke-$t.status"
    ) &
  done
  wait
  for t in "${targets[@]}"; do
    cat "$dir/logs/smoke-$t.log"
    [ "$(cat "$dir/logs/smoke-$t.status" 2>/dev/null)" = 0 ] || status=1
  done
  return $status
}

targets=()
for binary in "$bin"/fuzz_*; do
  [ -x "$binary" ] && [ -f "$binary" ] && targets+=("$(basename "$binary")")
done

status=0
case "$mode" in
  smoke)
    run_smoke "${FUZZ_SECONDS:-20}" || status=1 ;;
  long)
    run_long "${2:-1800}" || status=1 ;;
  run)
    name="$2"; shift 2; run_target "$name" "${FUZZ_SECONDS:-60}" "$@" || status=1 ;;
  *) echo "usage: $0 smoke | long [seconds] | run NAME [args]" >&2; exit 2 ;;
esac
exit $status
