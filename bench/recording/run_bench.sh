#!/usr/bin/env bash
# The recording writer's encoding speed beside the ffmpeg command line, on all cores and
# pinned to two (taskset -c 0,1; ffmpeg inherits the pinning).
# Usage: bench/recording/run_bench.sh [build-dir] [extra bench arguments...]
set -euo pipefail
BUILD=${1:-build}
shift || true
BIN="$BUILD/bench/recording/bench_encodewriter"
[ -x "$BIN" ] || BIN="$BUILD/bench_encodewriter"
echo "== all cores ($(nproc))"
"$BIN" "$@"
echo "== pinned: taskset -c 0,1"
taskset -c 0,1 "$BIN" "$@"
