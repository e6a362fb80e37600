#!/usr/bin/env python3
"""Writes a copy of a workload listing with its size lines rewritten.

    size.py LISTING N OUT

A listing marks the statement that sets a size with a trailing `; @P`
(passes of the outer loop), `; @M` (length of the inner loop) or `; @N`
(a plain count). N = P * M: the inner loop takes 10000 when N is a
multiple of it and P stays a 16-bit integer, else 1000.
"""
import re, sys

def split(n):
    for m in (10000, 1000, 100, 10, 1):
        if n % m == 0 and n // m <= 32767 and m <= n:
            return n // m, m
    raise SystemExit(f"size.py: N = {n} cannot be split into two 16-bit loop counts")

def main():
    src, n, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    p, m = split(n)
    value = {'P': p, 'M': m, 'N': n}
    lines = []
    for line in open(src, encoding='latin-1'):
        mk = re.search(r';\s*@([PMN])\s*$', line)
        if mk:
            line = re.sub(r'^(\s*let\s+)-?\d+', lambda g: g.group(1) + str(value[mk.group(1)]), line)
        lines.append(line)
    open(out, 'w', encoding='latin-1').writelines(lines)

main()
