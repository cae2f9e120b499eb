#!/usr/bin/env bash
# Installs what is missing, builds the game twice (release, and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs the whole test
# suite headless under a private Xvfb. Exits non-zero when anything fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
"$root/tools/setup.sh"

"$root/tools/build.sh" "$root/build"
"$root/tools/build.sh" "$root/build-asan" -DVEXA_SANITIZE=ON -DVEXA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo

. "$root/tools/sanitizer_env.sh"
status=0
"$root/tools/with-xvfb.sh" ctest --test-dir "$root/build" --output-on-failure -j "$jobs" || status=1
# The sanitizer pass runs the unit suites; the play-through scripts drive the release binary above.
"$root/tools/with-xvfb.sh" ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -E '^py_' || status=1
if [ -x "$root/tools/fuzz.sh" ]; then
  "$root/tools/fuzz.sh" smoke || status=1
fi
if [ "${VEXA_DEBIAN13:-}" = 1 ]; then "$root/tools/fresh-debian.sh" 13 || status=1; fi
exit $status
