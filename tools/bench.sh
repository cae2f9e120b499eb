#!/usr/bin/env bash
# Builds the game in Release and runs the whole-game frame benchmark under a
# private Xvfb with Mesa's llvmpipe: frame times of the menus, a busy game
# (plain and cel), the pause menu and the tutorial at 640 x 480 and 1024 x 768
# against the clear + swap floor, start-up to the first menu frame and peak
# memory, printed as one table. Not part of the test suite's pass/fail.
#   tools/bench.sh [vexa_frames args: --frames N --startup-runs N --skip-startup]
# BENCH_BUILD_DIR picks the build folder (default build-bench); LP_NUM_THREADS
# is passed through to llvmpipe when set.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${BENCH_BUILD_DIR:-$root/build-bench}"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DVEXA_BENCH=ON >/dev/null
fi
cmake --build "$dir" --parallel "$(nproc 2>/dev/null || echo 2)" --target vexa_frames
exec "$root/tools/with-xvfb.sh" "$dir/bench/vexa_frames" "$@"
