#!/usr/bin/env bash
# Video view paint cost; rewrites the "## Display" section of docs/benchmarks.md.
# Usage (inside the test environment): bench/display/run.sh <build dir>
set -euo pipefail
BUILD=${1:-build}
cd "$(dirname "$0")/../.."
SECTION=$("$BUILD/bench_display_paint")
echo "$SECTION"
mkdir -p docs
SECTION="$SECTION" python3 - docs/benchmarks.md <<'PY'
import os, re, sys
path = sys.argv[1]
section = os.environ["SECTION"].rstrip("\n") + "\n"
text = open(path).read() if os.path.exists(path) else "# Benchmarks\n"
pattern = re.compile(r"^## Display\n.*?(?=^## |\Z)", re.S | re.M)
if pattern.search(text):
    text = pattern.sub(lambda m: section + "\n", text, count=1)
else:
    text = text.rstrip("\n") + "\n\n" + section
open(path, "w").write(text.rstrip("\n") + "\n")
PY
