#!/usr/bin/env bash
# Formats the C++ tree with the project's .clang-format (or, with --check,
# lists the files that differ and exits non-zero).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'fuzz/*.cpp' 'fuzz/*.h' 'server/*.cpp' 'server/*.h')
if [ "${1:-}" = "--check" ]; then
  status=0
  for f in "${files[@]}"; do
    clang-format --style=file "$f" | cmp -s - "$f" || { echo "$f"; status=1; }
  done
  exit $status
fi
clang-format --style=file -i "${files[@]}"
