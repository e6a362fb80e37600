#!/usr/bin/env python3
"""SHELL in wkkl150: the program goes on at once, the command runs on after
the run has ended, in a process group of its own.

Usage: shelltest.py KKASM WKKL150
"""
import os, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))


def waitfor(path, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if os.path.exists(path) and open(path).read().strip():
            return True
        time.sleep(0.05)
    return False


def main():
    kkasm, wkkl150 = (os.path.abspath(a) for a in sys.argv[1:3])
    with tempfile.TemporaryDirectory(prefix='kkw') as tmp:
        exe = os.path.join(tmp, 'prog.exe')
        r = subprocess.run([kkasm, os.path.join(HERE, 'shell_nowait.part.kks'), '-o', exe], capture_output=True)
        if r.returncode != 0:
            print('kkasm failed:', r.stderr.decode(errors='replace'))
            return 1
        screen = os.path.join(tmp, 'screen.txt')
        start = time.time()
        # The commands inherit the run's standard output and error: files,
        # so that nothing here waits for them to close.
        with open(os.path.join(tmp, 'out.txt'), 'wb') as out:
            r = subprocess.run([wkkl150, '--frontend=headless', '--timeout=20', '--dump-screen=' + screen, exe],
                               cwd=tmp, stdout=out, stderr=out)
        took = time.time() - start
        failures = []
        if r.returncode != 0:
            failures.append('exit status %d' % r.returncode)
        if open(screen).readline() != 'going on\n':
            failures.append('the program stopped before its end: %r' % open(screen).read())
        if os.path.exists(os.path.join(tmp, 'later.txt')):
            failures.append('the run waited for the command (%.2f s)' % took)
        if not waitfor(os.path.join(tmp, 'later.txt'), 10):
            failures.append('the command did not go on after the run')
        if not waitfor(os.path.join(tmp, 'group.txt'), 10):
            failures.append('the second command did not run')
        else:
            group = int(open(os.path.join(tmp, 'group.txt')).read())
            if group == os.getpgrp():
                failures.append('the command runs in the caller\'s process group')
        if failures:
            for f in failures:
                print('FAIL:', f)
            return 1
    print('ok')
    return 0


if __name__ == '__main__':
    sys.exit(main())
