#!/usr/bin/env python3
"""Lists the include circles of the tree: a header and its source count as one unit, and a unit
that reaches itself again through the #include "..." lines of the units it includes is in a
circle. Prints each circle with the lines that close it; exits 1 when there is any.

    python3 scripts/include-cycles.py [root]        (root: the repository, by default)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = ('.h', '.hpp', '.cpp', '.cc', '.c')
SKIP = {'.git', 'build'}


def units(root):
    """Maps each unit (path without its extension) to the files it is made of."""
    found = {}
    for top, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIP and not d.startswith('build')]
        for name in files:
            if name.endswith(SOURCES):
                rel = os.path.relpath(os.path.join(top, name), root)
                found.setdefault(os.path.splitext(rel)[0], []).append(rel)
    return found


def edges(root, found):
    """unit -> {included unit: 'file:line' of the first include}."""
    known = {f for files in found.values() for f in files}
    graph = {u: {} for u in found}
    for unit, files in found.items():
        for rel in files:
            here = os.path.dirname(rel)
            with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    # Includes are written from the repository root; a few are relative.
                    target = next((t for t in (m.group(1), os.path.normpath(os.path.join(here, m.group(1))))
                                   if t in known), None)
                    if target is None:
                        continue
                    other = os.path.splitext(target)[0]
                    if other != unit:
                        graph[unit].setdefault(other, '%s:%d' % (rel, number))
    return graph


def circles(graph):
    """The strongly connected components of more than one unit (Tarjan, iterative)."""
    index, low, stack, on, out = {}, {}, [], set(), []
    counter = [0]
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                elif child in on:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    out.append(sorted(component))
    return out


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    root = os.path.abspath(root)
    found = units(root)
    graph = edges(root, found)
    found_circles = circles(graph)
    for component in found_circles:
        print('circle: ' + ' <-> '.join(component))
        members = set(component)
        for unit in component:
            for other, where in sorted(graph[unit].items()):
                if other in members:
                    print('    %s includes %s' % (where, other))
    print('%d units, %d circles' % (len(found), len(found_circles)))
    return 1 if found_circles else 0


if __name__ == '__main__':
    sys.exit(main())
