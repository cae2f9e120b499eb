#!/usr/bin/env bash
# Installs what is missing, builds the game twice (release, and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs the whole test
# suite headless under a private Xvfb, then the threaded suites under
# ThreadSanitizer. Exits non-zero when anything fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
"$root/tools/setup.sh" --test  # the game's packages and the test kit

# VEXA_JOBS=N caps every build and test step below (tools/jobs.sh).
. "$root/tools/jobs.sh"

# Each step's time and the machine's load as it ended, one line as it ends and
# all of them again at the end: where a small machine spends its time.
steps=()
timed() {
  local name="$1" started=$SECONDS result=0
  shift
  "$@" || result=$?
  local line
  line="$(printf '%-34s %5d s  %s  load %s' "$name" $((SECONDS - started)) \
    "$([ $result = 0 ] && echo ok || echo FAILED)" "$(cut -d' ' -f1-3 /proc/loadavg)")"
  echo "test.sh: time: $line"
  steps+=("$line")
  return $result
}

# In CI a compiler warning fails the build of every flavour: release, the
# sanitizers' and the fuzz targets' (tools/fuzz.sh reads CI itself).
werror=()
[ "${CI:-}" = true ] && werror=(-DVEXA_WERROR=ON)
# The suites, benchmarks and score server on, also where tools/play.sh built the game alone.
timed "build release" "$root/tools/build.sh" "$root/build" -DVEXA_TESTS=ON -DVEXA_BENCH=ON -DVEXA_SERVER=ON "${werror[@]}"
# The sanitizer builds keep line tables only (-g1): their reports still name
# each frame's function, file and line, and the compiler does about a third
# less work than for full debug information (-g), which on two cores is
# minutes. Suppressions go by library, so they are unaffected.
lean_debug=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
timed "build asan+ubsan" "$root/tools/build.sh" "$root/build-asan" -DVEXA_SANITIZE=ON -DVEXA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lean_debug[@]}" "${werror[@]}"

. "$root/tools/sanitizer_env.sh"
status=0
# Where the system's SDL 1.2 is itself sdl12-compat (Debian 13, Ubuntu, Fedora,
# Arch: libSDL-1.2.so.1.2.N, the classic one is libSDL-1.2.so.0.11.N), the
# suite is told so, and the one pass covers it.
# awk reads to the end: leaving early would end ldconfig with SIGPIPE, which
# pipefail and set -e take for a failure of the whole command.
system_sdl="$(/sbin/ldconfig -p 2>/dev/null | awk '$1 == "libSDL-1.2.so.0" && !found { print $NF; found = 1 }')"
system_compat=""
if [ -n "$system_sdl" ] && readlink -f "$system_sdl" | grep -q 'libSDL-1\.2\.so\.1\.2\.'; then
  system_compat="$(dirname "$system_sdl")"
  export VEXA_SDL12_COMPAT="$system_compat"
fi
timed "tests release" "$root/tools/with-xvfb.sh" ctest --test-dir "$root/build" --output-on-failure -j "$jobs" ||
  status=1
# Again on sdl12-compat (SDL 1.2 over SDL2: the SDL 1.2 of Debian 13, Ubuntu,
# Fedora and Arch), unpacked beside the build, the system's SDL left as it is:
# every play-through of the real binary (the sound server's too) and every unit suite (the GL ones open
# windows; the others take seconds), but not the score server's, which links
# no SDL (labelled no_sdl). VEXA_SDL12_COMPAT names the library's
# folder, so a test can tell which SDL it runs on and check that it got it.
sdl12_compat_tests='^(py_e2e_|py_audio_|[A-Z])'
if [ -n "$system_compat" ]; then
  echo "test.sh: the system's SDL 1.2 is sdl12-compat already: the pass above ran on it"
elif compat_lib="$("$root/tools/sdl-compat.sh" "$root/build")"; then
  LD_LIBRARY_PATH="$compat_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" VEXA_SDL12_COMPAT="$compat_lib" \
    timed "tests release on sdl12-compat" "$root/tools/with-xvfb.sh" ctest --test-dir "$root/build" --output-on-failure -j "$jobs" -R "$sdl12_compat_tests" -LE '^no_sdl$' ||
    status=1
else
  echo "test.sh: sdl12-compat could not be unpacked; its pass did not run" >&2
  status=1
fi
# The sanitizer pass runs the unit suites; the play-through scripts drive the release binary above.
timed "tests asan+ubsan" "$root/tools/with-xvfb.sh" ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -E '^py_' || status=1

# ThreadSanitizer over the code that runs threads: the log, the workers that
# decode pictures and sounds, the mixer's music hook, the score's send and the
# seed kept ready, and the score server.
# A third build folder holds only those test programs, and only their suites run.
tsan="$root/build-tsan"
tsan_flags="-fsanitize=thread -fno-omit-frame-pointer"
if [ ! -f "$tsan/CMakeCache.txt" ]; then
  tsan_generator=()
  command -v ninja >/dev/null 2>&1 && tsan_generator=(-G Ninja)
  cmake -S "$root" -B "$tsan" "${tsan_generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_BENCH=OFF "${lean_debug[@]}" \
    "-DCMAKE_C_FLAGS=$tsan_flags" "-DCMAKE_CXX_FLAGS=$tsan_flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread "${werror[@]}"
elif [ ${#werror[@]} -gt 0 ]; then
  cmake "$tsan" "${werror[@]}" >/dev/null
fi
timed "build tsan" cmake --build "$tsan" --parallel "$jobs" --target test_app test_platform test_audio test_render_gl test_server test_scores test_menu
tsan_suites='LogTest|Workers|SoundLoading|MusicHandOver|MusicPlayer|AudioShutdown|TextureStore'
tsan_suites="$tsan_suites|ScoreSend|ScoresFolder|SeedSupply|GameSeed"
tsan_suites="$tsan_suites|Config|Pages|RateLimiter|ServerTest|ServerWithoutDatabase|StorageOpen|StorageTest|Submission"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/tsan.supp" \
  timed "tests tsan" "$root/tools/with-xvfb.sh" ctest --test-dir "$tsan" --output-on-failure -j "$jobs" -R "^($tsan_suites)\." || status=1

# The formatter's check: the tree is laid out by Debian 12's clang-format 14;
# another major version lays some lines out otherwise, so it is not asked.
format_major="$(clang-format --version 2>/dev/null | grep -o 'version [0-9]*' | grep -o '[0-9]*' || true)"
if [ "$format_major" = 14 ]; then
  timed "format check" "$root/tools/format.sh" --check || { echo "test.sh: the files above differ from tools/format.sh's layout" >&2; status=1; }
else
  echo "test.sh: format check not run: clang-format ${format_major:-missing}, the tree is laid out by clang-format 14"
fi
# clang-tidy over the release build's compile database: the tree is made clean
# with Debian 12's clang-tidy 14; later versions bring checks of their own.
# The code that ships, is fuzzed or is measured is read here; the tests'
# files (two thirds of clang-tidy's time, each file reading all of gtest) are
# built with every warning as an error and read by tools/tidy.sh --check
# build tests when they change, or here with VEXA_TIDY_TESTS=1.
tidy_folders=(src server bench fuzz)
[ "${VEXA_TIDY_TESTS:-}" = 1 ] && tidy_folders+=(tests)
tidy_major="$(clang-tidy --version 2>/dev/null | grep -o 'version [0-9]*' | grep -o '[0-9]*' || true)"
if [ "$tidy_major" = 14 ]; then
  timed "clang-tidy (${tidy_folders[*]})" "$root/tools/tidy.sh" --check "$root/build" "${tidy_folders[@]}" || status=1
else
  echo "test.sh: clang-tidy check not run: clang-tidy ${tidy_major:-missing}, the tree is made clean with clang-tidy 14"
fi

if [ -x "$root/tools/fuzz.sh" ]; then
  timed "fuzz build and smoke" "$root/tools/fuzz.sh" smoke || status=1
fi
if [ "${VEXA_DEBIAN13:-}" = 1 ]; then timed "Debian 13 pass" "$root/tools/fresh-debian.sh" 13 || status=1; fi

echo "test.sh: the steps' times on $jobs jobs ($(nproc 2>/dev/null || echo ?) cores given), $((SECONDS / 60)) min $((SECONDS % 60)) s in all:"
printf '  %s\n' "${steps[@]}"
exit $status
