#!/usr/bin/env bash
# Rebuilds every generated data file (pictures, shapes, font, layouts, sounds)
# into data/ (or the folder given), deterministically.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/data}"
"$root/tools/setup.sh" --test
/usr/bin/python3 "$root/assets/visual/build.py" "$out"
/usr/bin/python3 "$root/assets/audio/build.py" "$out"
