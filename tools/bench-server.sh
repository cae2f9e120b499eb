#!/usr/bin/env bash
# Builds vexa-scores in Release and measures it with wrk (bench/server_bench.py):
# submissions and page views a second at 1, 16 and 64 connections with p50/p99,
# on SQLite and a scratch PostgreSQL, with 10 000 and 1 000 000 stored scores,
# against /healthz as the floor; then 16 clients submitting while 200 slow ones
# hold connections, and page views while submissions run, at the defaults;
# then 16 clients beside 1 000 keep-alive connections, new clients while 5 000
# idle ones are held, and submissions while the database stalls for 12 s
# (with --before BUILD_DIR also against the server built there, side by side);
# and page views while replays are re-played without a pause.
# Prints Markdown tables. Not part of the tests.
#   tools/bench-server.sh [--seconds N] [--sizes 10000,1000000] [--backends sqlite,postgres]
#                         [--cases table,hostile,verifying,crowds,stall] [--before BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${BENCH_BUILD_DIR:-$root/build}"
"$root/tools/build.sh" "$dir" >/dev/null
cmake --build "$dir" --target vexa-scores vexa-replay-check test_record_replay >/dev/null
VEXA_BUILD_DIR="$dir" exec /usr/bin/python3 "$root/bench/server_bench.py" "$@"
