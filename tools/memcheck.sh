#!/usr/bin/env bash
# Runs the game under valgrind memcheck, in two sessions:
#   binary   the real vexa binary in a folder of its own under a private Xvfb,
#            driven with xdotool (tools/memcheck_binary.py): the menus (high
#            scores, options, sound options, a switch flipped and back), a hard
#            game left to run out, the name entry sent to a local score server,
#            F1 to full screen and back, the window closed. Presses are timed
#            by frames counted in the game (tools/swap_counter.c, preloaded),
#            as a frame takes a second or more under valgrind.
#   session  the in-process scripted session (tests/app/ScriptedSessionTest.cpp)
#            with a fixed time step: menus, options, a hard game run out, name
#            entry, quitting and shut-down, frame by frame.
# Each passes when memcheck reports no error and no definitely lost block beyond
# the suppressions of tools/valgrind.supp (GL driver and X libraries only).
#   tools/memcheck.sh [binary|session|all]     (default all)
# Builds build-memcheck (Debug); the valgrind logs are kept there
# (memcheck-binary.log, memcheck.log). Needs the packages of tools/setup.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build-memcheck"
which="${1:-all}"
case "$which" in binary | session | all) ;; *) echo "usage: $0 [binary|session|all]" >&2; exit 2 ;; esac

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXA_TESTS=ON -DVEXA_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "$(nproc 2>/dev/null || echo 2)" --target vexa test_app_gl vexa_swap_counter >/dev/null

status=0
if [ "$which" != session ]; then
  echo "== the real binary, driven with xdotool"
  /usr/bin/python3 "$root/tools/memcheck_binary.py" --binary "$dir/vexa" --probe "$dir/tests/libvexa_swap_counter.so" \
    --log "$dir/memcheck-binary.log" || status=$?
fi

if [ "$which" != binary ]; then
  echo "== the in-process scripted session"
  log="$dir/memcheck.log"
  rm -f "$log"
  session=0
  # --keep-debuginfo: the GL driver is unloaded before the leak check, and its
  # frames must keep their names for the suppressions to match.
  (cd "$dir/tests" && VEXA_SOURCE_DIR="$root" "$root/tools/with-xvfb.sh" \
    valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
    --error-exitcode=9 --keep-debuginfo=yes --num-callers=40 --suppressions="$root/tools/valgrind.supp" \
    --gen-suppressions=all --log-file="$log" \
    ./test_app_gl --gtest_filter='ScriptedSession.*') || session=$?
  echo "== valgrind log: $log"
  grep -E "ERROR SUMMARY|definitely lost:|indirectly lost:|possibly lost:|suppressed:" "$log" | sed 's/^==[0-9]*== *//' || true
  [ "$session" -eq 9 ] && echo "memcheck found errors (see the log)"
  [ "$status" -eq 0 ] && status=$session
fi
exit $status
