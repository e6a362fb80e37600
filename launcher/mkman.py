#!/usr/bin/env python3
"""Writes a man page from a program's --help text.

usage: mkman.py PROGRAM NAME SUMMARY VERSION OUT
The usage lines become the synopsis, the rest the description, kept as the
program prints it.
"""
import subprocess
import sys


def roff(line):
    line = line.replace('\\', '\\e').replace('-', '\\-')
    if line.startswith(('.', "'")):
        line = '\\&' + line
    return line


def main():
    program, name, summary, version, out = sys.argv[1:6]
    text = subprocess.run([program, '--help'], check=True, capture_output=True, text=True).stdout
    lines = text.rstrip('\n').split('\n')
    synopsis, rest = [], lines
    while rest and (rest[0].startswith('usage: ') or (synopsis and rest[0].startswith(' ' * 7))):
        synopsis.append(rest[0][len('usage: '):].strip() if rest[0].startswith('usage: ') else rest[0].strip())
        rest = rest[1:]
    while rest and not rest[0].strip():
        rest = rest[1:]
    page = ['.TH %s 1 "" "Kettlekiln %s" "User Commands"' % (name.upper(), version),
            '.SH NAME', '%s \\- %s' % (name, roff(summary)), '.SH SYNOPSIS']
    for s in synopsis:
        page += ['.nf', roff(s), '.fi']
    page += ['.SH DESCRIPTION', '.nf']
    page += [roff(line) for line in rest]
    page += ['.fi']
    with open(out, 'w') as f:
        f.write('\n'.join(page) + '\n')


main()
