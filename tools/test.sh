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

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
"$root/tools/with-xvfb.sh" ctest --test-dir "$root/build" --output-on-failure -j "$jobs" || status=1
# The sanitizer pass runs the unit suites; the play-through scripts drive the release binary above.
# A test that passed while the leak checker's own helper crashed at exit is
# run again (tools/sanitizer_rerun.py); every other failure stands.
report="$root/build-asan/sanitizer-report.xml"
rm -f "$report"
if ! "$root/tools/with-xvfb.sh" ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -E '^py_' \
  --output-junit "$report"; then
  "$root/tools/with-xvfb.sh" /usr/bin/python3 "$root/tools/sanitizer_rerun.py" "$root/build-asan" "$report" || status=1
fi
if [ -x "$root/tools/fuzz.sh" ]; then
  "$root/tools/fuzz.sh" smoke || status=1
fi
exit $status
