#!/usr/bin/env python3
"""Runs one benchmark workload at size N and checks what it prints.

    checkbench.py KKASM KKL150 EXPECT W6REF BENCHDIR WORKLOAD N

W1-W4 must print the value the expect program computes for the listing's
single-precision arithmetic, as PRINT formats a single; W4 must also leave
its file with the exact bytes PRINT # writes; W5 prints HELLO; W6 must print
byte for byte what the C stdio reference prints.
"""
import os, subprocess, sys, tempfile

def single(v):
    """PRINT's text of a single: sign position, %.7g without blanks, a blank."""
    t = ('%10.7g' % v).replace(' ', '')
    return (t if t.startswith('-') else ' ' + t) + ' '

def main():
    kkasm, kkl150, expect, w6ref, bench, w, n = sys.argv[1:8]
    with tempfile.TemporaryDirectory(prefix='kkb') as tmp:
        kks, exe = os.path.join(tmp, w + '.kks'), os.path.join(tmp, w + '.exe')
        subprocess.run([sys.executable, os.path.join(bench, 'size.py'),
                        os.path.join(bench, w + '.kks'), n, kks], check=True)
        subprocess.run([kkasm, kks, '-o', exe], check=True)
        r = subprocess.run([kkl150, '--frontend=stream', exe], cwd=tmp, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=120)
        if r.returncode != 0:
            print(f'exit status {r.returncode}: {r.stdout[-200:]!r} {r.stderr[-200:]!r}')
            return 1
        if w == 'w5':
            want = b'HELLO\n'
        elif w == 'w6':
            want = subprocess.run([w6ref, n], capture_output=True, check=True).stdout
        else:
            v = float(subprocess.run([expect, w, n, 'single'], capture_output=True, text=True,
                                     check=True).stdout)
            want = (single(v) + '\n').encode()
        if r.stdout != want:
            print(f'output differs: got {r.stdout[:200]!r}, want {want[:200]!r}')
            return 1
        if w == 'w4':
            lines = [f'{single(i)}abc{single(i * 0.25)}\r\n' for i in range(1, int(n) + 1)]
            want = ''.join(lines).encode() + b'\x1a'
            got = open(os.path.join(tmp, 'W4.DAT'), 'rb').read()
            if got != want:
                k = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), 0)
                print(f'W4.DAT differs at byte {k}: got {got[k:k + 40]!r}, want {want[k:k + 40]!r}')
                return 1
    return 0

sys.exit(main())
