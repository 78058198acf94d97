#!/usr/bin/env python3
"""Replaces (or appends) one "## <name>" section of a Markdown file with standard input.

Usage: <section text> | python3 scripts/bench-section.py docs/benchmarks.md <name>
Each benchmark script owns one section, so the scripts can run in any order.
"""
import os
import re
import sys

path, name = sys.argv[1], sys.argv[2]
section = sys.stdin.read().rstrip("\n") + "\n"
text = open(path).read() if os.path.exists(path) else "# Benchmarks\n"
pattern = re.compile(r"^## " + re.escape(name) + r"\n.*?(?=^## |\Z)", re.S | re.M)
if pattern.search(text):
    text = pattern.sub(lambda m: section + "\n", text, count=1)
else:
    text = text.rstrip("\n") + "\n\n" + section
os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
open(path, "w").write(text.rstrip("\n") + "\n")
