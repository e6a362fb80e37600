#!/usr/bin/env python3
"""kkdis statement positions: the decimal column and --at.

usage: at.py KKASM KKDIS [KKL150]

Every statement line of a listing gives its position in hexadecimal and in
decimal, and both agree. `kkdis --at POS` marks the statement holding POS
with "=>" and, when POS is where a statement ends, that statement with "->"
(an error report gives the position of the next byte to read). With KKL150,
the position a division by zero reports must lead to the dividing statement.
"""
import os, re, subprocess, sys, tempfile

LISTING = '''; a run of plain statements, then a division by zero
    let 2, i:1
    print "one"
    let [idiv.i 0, 10, i:1] ti:0, i:2
    print "two"
    prints i:2
    print "three"
    let 0, i:1
    print "four"
    let [idiv.i 0, 10, i:1] ti:0, i:3
    print "not reached"
    end
'''

LINE = re.compile(r'^(=>|->|  )  (.*?)\s+; ([0-9a-f]{4}) \((\d+)\) ')


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, timeout=60, **kw)


def statements(text):
    """(mark, statement text, hex position, decimal position) of each statement line."""
    out = []
    for l in text.splitlines():
        m = LINE.match(l)
        if m:
            out.append((m.group(1), m.group(2), int(m.group(3), 16), int(m.group(4))))
    return out


def main():
    kkasm, kkdis = sys.argv[1:3]
    kkl150 = sys.argv[3] if len(sys.argv) > 3 else None
    failures = []
    with tempfile.TemporaryDirectory(prefix='kkat') as tmp:
        src, exe = os.path.join(tmp, 'p.kks'), os.path.join(tmp, 'p.exe')
        open(src, 'w').write(LISTING)
        r = run([kkasm, src, '-o', exe])
        if r.returncode != 0:
            print('kkasm failed:', r.stderr.decode(errors='replace'))
            return 1
        plain = statements(run([kkdis, exe]).stdout.decode())
        if len(plain) != 11:
            print('expected 11 statement lines, got %r' % plain)
            return 1
        for _, text, hexpos, decpos in plain:
            if hexpos != decpos:
                failures.append('%s: hexadecimal %04x and decimal %d differ' % (text, hexpos, decpos))
        starts = [p for _, _, p, _ in plain]
        streamlen = starts[-1] + 1  # END is one byte

        def at(pos):
            r = run([kkdis, '--at', pos, exe])
            return r.returncode, statements(r.stdout.decode()), r.stdout.decode() + r.stderr.decode()

        def marks(lines):
            return {m: p for m, _, p, _ in lines if m.strip()}

        k = 4  # a statement with three on each side
        cases = [
            # position, statement marked =>, statement marked ->
            (str(starts[k]), starts[k], starts[k - 1]),                   # its first byte
            ('0x%x' % (starts[k] + 1), starts[k], None),                  # inside, in hexadecimal
            (str(starts[k + 1] - 1), starts[k], None),                    # its last byte
            ('0', starts[0], None),                                       # the first statement
            (str(streamlen), None, starts[-1]),                           # the end of the stream
        ]
        for pos, hold, before in cases:
            status, lines, out = at(pos)
            want = {m: p for m, p in (('=>', hold), ('->', before)) if p is not None}
            if status != 0 or marks(lines) != want:
                failures.append('--at %s: status %d, marks %r, expected %r:\n%s' % (pos, status, marks(lines), want, out))
            centre = hold if hold is not None else before
            i = starts.index(centre)
            shown = [p for _, _, p, _ in lines]
            if shown != starts[max(0, i - 3):i + 4]:
                failures.append('--at %s: shows %r, expected three statements each side of %d' % (pos, shown, centre))

        status, lines, out = at(str(streamlen + 1))
        if status != 1 or lines or 'past the end' not in out:
            failures.append('--at past the stream: status %d:\n%s' % (status, out))

        for args in (['--at'], ['--at', exe], ['--at', 'abc', exe], ['--at', '-1', exe], ['--at', '0x', exe],
                     ['--at', '1.5', exe], ['--at', '0x1g', exe], ['--at', '123456789012', exe],
                     ['--at', '3', exe, exe], ['--at', '3', '-o']):
            r = run([kkdis] + args)
            if r.returncode != 2 or r.stdout or not r.stderr:
                failures.append('kkdis %s: status %d, expected 2 with a message' % (' '.join(args), r.returncode))
        if run([kkdis, '--at', '3', os.path.join(tmp, 'missing.exe')]).returncode != 1:
            failures.append('kkdis --at on a missing file should fail with status 1')

        if kkl150:
            r = run([kkl150, '--frontend=stream', exe], cwd=tmp, input=b'')
            m = re.search(rb'runtime error 1005 at (\d+)', r.stdout)
            if not m:
                failures.append('no division report from kkl150: %r' % r.stdout)
            else:
                status, lines, out = at(m.group(1).decode())
                division = [p for _, t, p, _ in plain if t.endswith('i:3')]
                if status != 0 or division[0] not in marks(lines).values():
                    failures.append('--at %s does not mark the division at %d:\n%s' % (m.group(1).decode(), division[0], out))
    for f in failures:
        print('FAIL', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
