#!/usr/bin/env bash
# Video view paint cost; rewrites the "## Display" section of docs/benchmarks.md.
# Usage (inside the test environment): bench/display/run.sh <build dir>
set -euo pipefail
BUILD=${1:-build}
cd "$(dirname "$0")/../.."
SECTION=$("$BUILD/bench_display_paint")
echo "$SECTION"
printf '%s\n' "$SECTION" | python3 scripts/bench-section.py docs/benchmarks.md "Display"
