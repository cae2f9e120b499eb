#!/usr/bin/env bash
# Builds vexa-scores in Release and measures it with wrk (bench/server_bench.py):
# submissions and page views a second at 1, 16 and 64 connections with p50/p99,
# on SQLite and a scratch PostgreSQL, with 10 000 and 1 000 000 stored scores,
# against /healthz as the floor. Prints a Markdown table. Not part of the tests.
#   tools/bench-server.sh [--seconds N] [--sizes 10000,1000000] [--backends sqlite,postgres]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${BENCH_BUILD_DIR:-$root/build}"
"$root/tools/build.sh" "$dir" >/dev/null
cmake --build "$dir" --target vexa-scores >/dev/null
VEXA_BUILD_DIR="$dir" exec /usr/bin/python3 "$root/bench/server_bench.py" "$@"
