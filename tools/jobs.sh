# How many jobs a build or test step runs at once, sourced by tools/test.sh,
# build.sh, fuzz.sh and tidy.sh: VEXA_JOBS=N when set (a small or shared
# machine), else every core this process may use (taskset's included).
if [ -n "${VEXA_JOBS:-}" ]; then
  case "$VEXA_JOBS" in
    *[!0-9]* | 0*) echo "VEXA_JOBS=$VEXA_JOBS: give a number of jobs, 1 or more" >&2; exit 2 ;;
  esac
  jobs="$VEXA_JOBS"
else
  jobs="$(nproc 2>/dev/null || echo 2)"
fi
