#!/usr/bin/env python3
"""Groups ThreadSanitizer reports of a test log by the pair of top frames of the two accesses,
so that each distinct race is looked at once.  Usage: scripts/tsan-triage.py <log> [frames]"""
import re
import sys
from collections import OrderedDict

log = open(sys.argv[1], errors="replace").read().splitlines()
depth = int(sys.argv[2]) if len(sys.argv) > 2 else 4
frame = re.compile(r"^\s+#(\d+) (\S+.*?) (/\S+|\(\S+\))")
groups = OrderedDict()
i = 0
while i < len(log):
    if "WARNING: ThreadSanitizer:" not in log[i]:
        i += 1
        continue
    kind = log[i].split("ThreadSanitizer:")[1].split("(pid")[0].strip()
    block, sections, current = [], [], None
    i += 1
    while i < len(log) and not log[i].startswith("SUMMARY: ThreadSanitizer"):
        line = log[i]
        block.append(line)
        if re.match(r"^\s*(Write|Read|Previous|Atomic|Location|Mutex|Thread)", line):
            current = [line.strip()]
            sections.append(current)
        elif current is not None:
            m = frame.match(line)
            if m and len(current) <= depth:
                current.append(m.group(2).strip()[:110] + "  " + m.group(3).split("/")[-1])
        i += 1
    summary = log[i] if i < len(log) else ""
    key = (kind, tuple(tuple(s[1:3]) for s in sections[:2]))
    g = groups.setdefault(key, {"count": 0, "sections": sections, "summary": summary})
    g["count"] += 1
for (kind, _), g in groups.items():
    print("=== %dx %s | %s" % (g["count"], kind, g["summary"].replace("SUMMARY: ThreadSanitizer: ", "")))
    for s in g["sections"][:3]:
        print("   " + s[0])
        for f in s[1:]:
            print("       " + f)
