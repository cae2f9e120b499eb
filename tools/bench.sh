#!/usr/bin/env bash
# Builds the game in Release and runs the whole-game frame benchmark under a
# private Xvfb with Mesa's llvmpipe, on the system's SDL 1.2 and on
# sdl12-compat: frame times of the menus, a busy game (plain and cel), the
# pause menu and the tutorial at 640 x 480 and 1024 x 768 against the clear +
# swap floor, start-up to the first menu frame and peak memory, printed as one
# table for each SDL and then side by side; then the real binary's resident
# memory in the menu and after a Hard game beside a bare window's
# (tools/bench_memory.py), and the CPU it takes over 10 s in its main menu and
# in a Hard game at 1024 x 768 with the frame cap and without it
# (tools/menu_cpu.py), on each SDL; last, each state's frame at 1024 x 768
# layer by layer (bench/vexa_layers: the CPU of the whole process per frame,
# with each layer drawn alone and with those under it). Not part of the test
# suite's pass/fail.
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
cmake --build "$dir" --parallel "$(nproc 2>/dev/null || echo 2)" --target vexa_frames vexa_layers vexa vexa_swap_counter
memory() {
  /usr/bin/python3 "$root/tools/bench_memory.py" --binary "$dir/vexa" --frames "$dir/bench/vexa_frames"
}
# Once on the system's SDL 1.2 and once on sdl12-compat (what most players
# have), one after the other, then the two tables side by side.
reports="$(mktemp -d)"
trap 'rm -rf "$reports"' EXIT
"$root/tools/with-xvfb.sh" "$dir/bench/vexa_frames" "$@" | tee "$reports/classic.txt"
echo "classic SDL 1.2:"
memory
if compat="$("$root/tools/sdl-compat.sh" "$dir")"; then
  LD_LIBRARY_PATH="$compat${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    "$root/tools/with-xvfb.sh" "$dir/bench/vexa_frames" "$@" | tee "$reports/compat.txt"
  /usr/bin/python3 "$root/tools/bench_sdls.py" "$reports/classic.txt" "$reports/compat.txt"
  echo "sdl12-compat:"
  LD_LIBRARY_PATH="$compat${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" VEXA_SDL12_COMPAT="$compat" memory
else
  echo "sdl12-compat could not be unpacked: measured on the system's SDL only" >&2
fi
# What a recorded game costs to check: a ten-minute Hard game re-played
# through the rules (what `vexa --verify` and a score server spend), at 60 and
# at 1,000 frames a second, with the replay's size.
cmake --build "$dir" --parallel "$(nproc 2>/dev/null || echo 2)" --target vexa_bench
(cd "$dir/bench" && ./vexa_bench --benchmark_filter='^BM_VerifyHardGame' --benchmark_min_time=1)
# The real binary's CPU, capped and uncapped (each run starts its own Xvfb).
/usr/bin/python3 "$root/tools/menu_cpu.py" "$dir/vexa"
if [ -n "${compat:-}" ]; then
  LD_LIBRARY_PATH="$compat${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" VEXA_SDL12_COMPAT="$compat" \
    /usr/bin/python3 "$root/tools/menu_cpu.py" "$dir/vexa"
fi
# Where a frame's CPU goes, layer by layer, on each SDL.
"$root/tools/with-xvfb.sh" "$dir/bench/vexa_layers"
if [ -n "${compat:-}" ]; then
  LD_LIBRARY_PATH="$compat${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$root/tools/with-xvfb.sh" "$dir/bench/vexa_layers"
fi
