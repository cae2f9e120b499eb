#!/usr/bin/env bash
# Installs what building and running the game needs (no test kit: that is
# tools/test.sh's), builds the game alone into build/ and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh"
# Without the test kit's libraries: no unit tests, benchmarks or score server.
# tools/test.sh turns them on again in the same folder.
"$root/tools/build.sh" "$root/build" -DVEXA_TESTS=OFF -DVEXA_BENCH=OFF -DVEXA_SERVER=OFF
exec "$root/build/vexa"
