#!/usr/bin/env bash
# Regenerates docs/screenshots/*.png: the main window's splash, waiting, live (menu page) and
# settings panel states, taken with the simulated dongle. Run inside the test environment:
#   bash scripts/with-test-env.sh bash scripts/screenshots.sh [build-dir]
set -euo pipefail
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
EXE=$(find "$ROOT/$BUILD" -type f -name tst_mainwindow_screenshots -perm -u+x | head -n1)
[ -n "$EXE" ] || { echo "tst_mainwindow_screenshots not built in $BUILD" >&2; exit 1; }
mkdir -p "$ROOT/docs/screenshots"
ZEVRIN_SCREENSHOT_DIR="$ROOT/docs/screenshots" "$EXE"
ls -l "$ROOT/docs/screenshots"
