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
# Again on sdl12-compat (SDL 1.2 over SDL2: the SDL 1.2 of Debian 13, Ubuntu,
# Fedora and Arch), unpacked beside the build, the system's SDL left as it is:
# every play-through of the real binary and every unit suite (the GL ones open
# windows; the others take seconds). VEXA_SDL12_COMPAT names the library's
# folder, so a test can tell which SDL it runs on and check that it got it.
sdl12_compat_tests='^(py_e2e_|[A-Z])'
if compat_lib="$("$root/tools/sdl-compat.sh" "$root/build")"; then
  LD_LIBRARY_PATH="$compat_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" VEXA_SDL12_COMPAT="$compat_lib" \
    "$root/tools/with-xvfb.sh" ctest --test-dir "$root/build" --output-on-failure -j "$jobs" -R "$sdl12_compat_tests" ||
    status=1
else
  echo "test.sh: sdl12-compat could not be unpacked; its pass did not run" >&2
  status=1
fi
# The sanitizer pass runs the unit suites; the play-through scripts drive the release binary above.
"$root/tools/with-xvfb.sh" ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -E '^py_' || status=1
if [ -x "$root/tools/fuzz.sh" ]; then
  "$root/tools/fuzz.sh" smoke || status=1
fi
exit $status
