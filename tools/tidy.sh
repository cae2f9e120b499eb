#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the game, the score
# server, the tests, the benchmarks and the fuzz targets, one file per core
# (VEXA_JOBS=N: N at a time).
#   tools/tidy.sh [--check] [build-dir [folder...]]
# It reads the compile database of a configured build (default build/, the
# one tools/test.sh makes). Without --check the checks' own fixes are applied
# as well; either way it exits non-zero when anything was found. Folders
# (src, server, tests, bench, fuzz) limit the files read to theirs; our
# headers are checked wherever a file read includes them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
fix=(-fix)
if [ "${1:-}" = "--check" ]; then
  fix=()
  shift
fi
dir="${1:-$root/build}"
shift || true
folders=(src server tests bench fuzz)
[ $# -gt 0 ] && folders=("$@")
for folder in "${folders[@]}"; do
  case "$folder" in
    src | server | tests | bench | fuzz) ;;
    *) echo "tidy.sh: $folder is none of src, server, tests, bench, fuzz" >&2; exit 2 ;;
  esac
done
files="$(IFS='|'; echo "${folders[*]}")"
. "$root/tools/jobs.sh"
if [ ! -f "$dir/compile_commands.json" ]; then
  echo "tidy.sh: no $dir/compile_commands.json: configure that build first (tools/build.sh)" >&2
  exit 2
fi

# The fuzz targets are built by clang in a folder of their own; they are read
# here with the flags of the game's library plus their own include folders,
# so one database of the release build covers every file.
db="$dir/tidy"
mkdir -p "$db"
python3 - "$root" "$dir/compile_commands.json" "$db/compile_commands.json" <<'EOF'
import json, os, shlex, sys
root, source, target = sys.argv[1:]
ours = tuple(os.path.join(root, d) + "/" for d in ("src", "server", "tests", "bench", "fuzz"))
entries = [e for e in json.load(open(source)) if e["file"].startswith(ours)]
core = next(e for e in entries if e["file"].startswith(os.path.join(root, "src") + "/"))
flags = shlex.split(core["command"]) if "command" in core else list(core["arguments"])
flags = [f for f in flags[:-1] if f not in ("-o", "-c") and not f.endswith(".o")]
for name in sorted(os.listdir(os.path.join(root, "fuzz"))):
    if name.endswith(".cpp"):
        path = os.path.join(root, "fuzz", name)
        entries.append({"directory": core["directory"], "file": path,
                        "arguments": flags + ["-I" + os.path.join(root, "fuzz"), "-I" + os.path.join(root, "server"),
                                              "-c", path]})
json.dump(entries, open(target, "w"), indent=1)
EOF

# The build may turn warnings into errors (CI does), which clang-tidy could not
# filter by name: .clang-tidy decides what fails. The code's pragmas name gcc's
# warnings, unknown to clang. Only the findings are shown, without colour
# codes: not each command, nor the count of warnings left in library headers.
set +e
run-clang-tidy -clang-tidy-binary "$(command -v clang-tidy)" -p "$db" -j "$jobs" -quiet "${fix[@]}" \
  -extra-arg=-Wno-error -extra-arg=-Wno-unknown-warning-option "^$root/($files)/" 2>&1 |
  sed -e 's/\x1b\[[0-9;]*m//g' |
  grep -vE '^([^ ]*clang-tidy(-[0-9]+)? .* -p=|[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|Suppressed [0-9]+ warnings|Use -header-filter=)'
status="${PIPESTATUS[0]}"
set -e
[ "$status" = 0 ] || echo "tidy.sh: clang-tidy found the faults above (a false positive takes a NOLINT(check-name): reason)" >&2
exit "$status"
