#!/usr/bin/env python3
"""Round trip of every listing in the tree, plus the command-line contract.

usage: roundtrip.py KKASM KKDIS SOURCE_ROOT

Each *.kks under tests/programs/ and examples/ (found now, so listings added
later are covered) is assembled, disassembled and assembled again; both
program files must be identical, and disassembling the second must give the
same listing. A listing that assembles normally must also disassemble without
falling back to a raw header or a raw image.
"""
import glob, os, subprocess, sys, tempfile

def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, timeout=60, **kw)

def main():
    kkasm, kkdis, root = sys.argv[1:4]
    failures = []
    listings = sorted(glob.glob(os.path.join(root, 'tests', 'programs', '**', '*.kks'), recursive=True) +
                      glob.glob(os.path.join(root, 'examples', '**', '*.kks'), recursive=True))
    with tempfile.TemporaryDirectory(prefix='kkrt') as tmp:
        a, b, lst = (os.path.join(tmp, n) for n in ('a.exe', 'b.exe', 'b.kks'))
        for src in listings:
            name = os.path.relpath(src, root)
            r = run([kkasm, src, '-o', a])
            if r.returncode != 0:
                failures.append('%s: does not assemble:\n%s' % (name, r.stderr.decode(errors='replace')))
                continue
            r = run([kkdis, a])
            if r.returncode != 0:
                failures.append('%s: kkdis failed' % name)
                continue
            text = r.stdout
            open(lst, 'wb').write(text)
            r = run([kkasm, lst, '-o', b])
            if r.returncode != 0:
                failures.append('%s: disassembled listing does not assemble:\n%s' % (name, r.stderr.decode(errors='replace')))
                continue
            if open(a, 'rb').read() != open(b, 'rb').read():
                failures.append('%s: bytes differ after the round trip' % name)
            if run([kkdis, b]).stdout != text:
                failures.append('%s: second disassembly differs' % name)
            original = open(src, 'rb').read()
            for raw in (b'.rawimage', b'.rawheader'):
                if raw in text and raw not in original:
                    failures.append('%s: kkdis fell back to %s' % (name, raw.decode()))

        # the complete programs shown in the listing documentation (code blocks
        # that start with a comment) assemble
        doc = open(os.path.join(root, 'docs', 'listing.md'), encoding='utf-8').read()
        blocks = [b for b in doc.split('```\n')[1::2] if b.startswith(';')]
        if len(blocks) < 4:
            failures.append('docs/listing.md: expected the worked example and the quick start programs')
        for i, block in enumerate(blocks):
            src = os.path.join(tmp, 'doc%d.kks' % i)
            open(src, 'w', encoding='utf-8').write(block)
            r = run([kkasm, src, '-o', a])
            if r.returncode != 0:
                failures.append('docs/listing.md program %d does not assemble:\n%s%s' %
                                (i + 1, block, r.stderr.decode(errors='replace')))

        # errors are reported as file:line: message, with a non-zero status
        bad = os.path.join(tmp, 'bad.kks')
        open(bad, 'w').write('; a listing with mistakes\nprint "ok"\nfrobnicate 1\ngoto nowhere\n')
        r = run([kkasm, bad, '-o', a])
        err = r.stderr.decode(errors='replace').splitlines()
        if r.returncode == 0:
            failures.append('kkasm accepted a bad listing')
        if not any(l.startswith(bad + ':3: ') and 'frobnicate' in l for l in err):
            failures.append('no file:3: report for the unknown statement: %r' % err)
        if not any(l.startswith(bad + ':4: ') and 'nowhere' in l for l in err):
            failures.append('no file:4: report for the undefined label: %r' % err)
        if run([kkasm, bad]).returncode != 2:
            failures.append('kkasm without -o should exit with status 2')
        if run([kkdis, os.path.join(tmp, 'missing.exe')]).returncode == 0:
            failures.append('kkdis of a missing file should fail')
    print('%d listings round-tripped' % len(listings))
    for f in failures:
        print('FAIL', f)
    return 1 if failures else 0

if __name__ == '__main__':
    sys.exit(main())
