#!/usr/bin/env bash
# Runs a short scripted session of the game under valgrind memcheck: start-up
# with the real data, the menus (high scores, options, sound options and back),
# a hard game left to run out, the name entry for the high-score table, back
# to the menus, quitting and shut-down. The session is the in-process test
# ScriptedSession (tests/app/ScriptedSessionTest.cpp): it steps frames with a
# fixed time step and presses keys frame by frame, so it does not depend on
# how slow frames are under valgrind (a second or more each with llvmpipe).
# Passes when memcheck reports no error and no definitely lost block beyond
# the suppressions of tools/valgrind.supp (GL driver and X libraries only).
#   tools/memcheck.sh     builds build-memcheck (Debug) and runs the session
# The full valgrind log is kept in build-memcheck/memcheck.log.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build-memcheck"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXA_TESTS=ON -DVEXA_BENCH=OFF >/dev/null
cmake --build "$dir" --target test_app >/dev/null
log="$dir/memcheck.log"
rm -f "$log"

status=0
# --keep-debuginfo: the GL driver is unloaded before the leak check, and its
# frames must keep their names for the suppressions to match.
(cd "$dir/tests" && VEXA_SOURCE_DIR="$root" "$root/tools/with-xvfb.sh" \
  valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --error-exitcode=9 --keep-debuginfo=yes --num-callers=40 --suppressions="$root/tools/valgrind.supp" \
  --gen-suppressions=all --log-file="$log" \
  ./test_app --gtest_filter='ScriptedSession.*') || status=$?

echo "== valgrind log: $log"
grep -E "ERROR SUMMARY|definitely lost:|indirectly lost:|possibly lost:|suppressed:" "$log" | sed 's/^==[0-9]*== *//' || true
[ "$status" -eq 9 ] && echo "memcheck found errors (see the log)"
exit $status
