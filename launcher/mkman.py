#!/usr/bin/env python3
"""Writes a man page from a program's --help text and a file of sections.

usage: mkman.py PROGRAM NAME SUMMARY VERSION SECTIONS OUT
Writes OUT and OUT.gz (compressed without a name or time, so that the same
page gives the same bytes). The usage lines of --help become the synopsis,
the rest the OPTIONS section, kept as the program prints it. SECTIONS holds
the other sections: a line '= NAME' starts one; paragraphs are separated by
blank lines; a line starting with '* ' starts a tagged item (the rest of
that line the tag, the lines after it the text); a paragraph
whose lines start with four spaces is shown as it stands. A DESCRIPTION
comes before OPTIONS, the others after it.
"""
import gzip
import subprocess
import sys


def roff(line):
    line = line.replace('\\', '\\e').replace('-', '\\-')
    if line.startswith(('.', "'")):
        line = '\\&' + line
    return line


def sections(path):
    """[(name, [paragraph lines])] in file order."""
    out = []
    para = None
    with open(path) as f:
        for raw in f:
            line = raw.rstrip('\n')
            if line.startswith('= '):
                out.append((line[2:].strip(), []))
                para = None
            elif not line.strip():
                para = None
            elif not out:
                sys.exit('%s: text before the first section' % path)
            elif para is None or line.startswith('* '):
                para = [line]
                out[-1][1].append(para)
            else:
                para.append(line)
    return out


def body(paras):
    page = []
    for p in paras:
        if p[0].startswith('* '):
            page += ['.TP', roff(p[0][2:].strip())] + [roff(l.strip()) for l in p[1:]]
        elif all(l.startswith('    ') for l in p):
            page += ['.PP', '.nf', '.RS 4'] + [roff(l[4:]) for l in p] + ['.RE', '.fi']
        else:
            page += ['.PP'] + [roff(l.strip()) for l in p]
    return page


def main():
    program, name, summary, version, secfile, out = sys.argv[1:7]
    text = subprocess.run([program, '--help'], check=True, capture_output=True, text=True).stdout
    lines = text.rstrip('\n').split('\n')
    synopsis, rest = [], lines
    while rest and (rest[0].startswith('usage: ') or (synopsis and rest[0].startswith(' ' * 7))):
        synopsis.append(rest[0][len('usage: '):].strip() if rest[0].startswith('usage: ') else rest[0].strip())
        rest = rest[1:]
    while rest and not rest[0].strip():
        rest = rest[1:]
    extra = sections(secfile)
    page = ['.TH %s 1 "" "Kettlekiln %s" "User Commands"' % (name.upper(), version),
            '.SH NAME', '%s \\- %s' % (name, roff(summary)), '.SH SYNOPSIS']
    for s in synopsis:
        page += ['.nf', roff(s), '.fi']
    for title, paras in extra:
        if title == 'DESCRIPTION':
            page += ['.SH DESCRIPTION'] + body(paras)
    if rest:
        page += ['.SH OPTIONS', '.nf'] + [roff(line) for line in rest] + ['.fi']
    for title, paras in extra:
        if title != 'DESCRIPTION':
            page += ['.SH ' + title] + body(paras)
    data = ('\n'.join(page) + '\n').encode()
    with open(out, 'wb') as f:
        f.write(data)
    with open(out + '.gz', 'wb') as f:
        with gzip.GzipFile(filename='', mode='wb', fileobj=f, mtime=0, compresslevel=9) as z:
            z.write(data)


main()
