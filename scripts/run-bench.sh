#!/usr/bin/env bash
# Runs every benchmark (bench/<subsystem>/run.sh <build dir>) inside the test environment;
# each script rewrites its own section of docs/benchmarks.md.
set -euo pipefail
BUILD=${1:-build}
cd "$(dirname "$0")/.."
for script in bench/*/run.sh; do
  echo "== $script"
  bash scripts/with-test-env.sh bash "$script" "$BUILD"
done
