#!/usr/bin/env python3
"""Groups LeakSanitizer reports of a test log by the first frames of each leak's stack, so each
distinct leak is looked at once.  Usage: scripts/lsan-triage.py <log> [frames]"""
import re
import sys
from collections import OrderedDict

lines = open(sys.argv[1], errors="replace").read().splitlines()
depth = int(sys.argv[2]) if len(sys.argv) > 2 else 6
frame = re.compile(r"^\s+#\d+ 0x[0-9a-f]+ +(?:in )?(.*)$")
groups = OrderedDict()
i = 0
while i < len(lines):
    m = re.match(r"^(Direct|Indirect) leak of (\d+) byte", lines[i])
    if not m:
        i += 1
        continue
    kind, size = m.group(1), int(m.group(2))
    frames = []
    i += 1
    while i < len(lines) and frame.match(lines[i]):
        f = frame.match(lines[i]).group(1)
        if "asan_malloc" not in f and "asan_new_delete" not in f:
            frames.append(re.sub(r"\(BuildId: [0-9a-f]+\)", "", f).strip()[:150])
        i += 1
    key = (kind, tuple(frames[:depth]))
    g = groups.setdefault(key, [0, 0])
    g[0] += 1
    g[1] += size
for (kind, frames), (count, size) in sorted(groups.items(), key=lambda kv: -kv[1][1]):
    print("=== %s x%d, %d bytes" % (kind, count, size))
    for f in frames:
        print("      " + f)
