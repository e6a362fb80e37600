#!/usr/bin/env python3
"""A program waiting on INKEY$ with nothing to read.

    idle_test.py KKASM KKL150 CASE [CPU_BUDGET]

stream-ended, headless-ended: input exhausted (end of standard input, end
of the key script) and the program only polls: the run ends after about 2
seconds with status 0, the dumps written, having used little CPU time
while waiting (CPU_BUDGET seconds at most, 0.5 unless given: a sanitizer
build, slower in every poll, is allowed more) and woken up seldom: naps
of a frame, not of a millisecond (a busy machine delays wake-ups, it
does not add them).
drawing: the program draws between its polls: the run goes on until the
timeout. late-key: a key typed on standard input after a long idle wait
gives the same results as one typed at once.
shapes: loops of different shapes (INKEY$ and GOTO; with an IF; with
several assignments; with a stretch of counting between the polls) each
end 2 seconds after their first empty poll, measured as wall time.
script-end: a program that switches the mouse on and then polls INKEY$
ends with status 0 once its key script, ending in a pause or in mouse
events, has run out, never as by Ctrl-Break.
"""
import os, resource, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))


def assemble(kkasm, name, tmp):
    exe = os.path.join(tmp, name + '.exe')
    subprocess.run([kkasm, os.path.join(HERE, name + '.kks'), '-o', exe], check=True)
    return exe


def timed(cmd, wakeups=None, **kw):
    """Runs cmd; returns the completed process, its wall and CPU seconds (and
    its wake-ups, voluntary context switches, appended to wakeups)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    r = subprocess.run(cmd, capture_output=True, timeout=30, **kw)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    if wakeups is not None:
        wakeups.append(after.ru_nvcsw - before.ru_nvcsw)
    return r, wall, cpu


def check(cond, what):
    if not cond:
        print('FAIL:', what)
        sys.exit(1)


WAKEUP_LIMIT = 250  # a second


def ended(kkl150, exe, tmp, frontend, budget):
    screen = os.path.join(tmp, 'screen.txt')
    cmd = [kkl150, '--frontend=' + frontend, '--timeout=20', '--dump-screen=' + screen]
    if frontend == 'headless':
        cmd.append('--keys=ab')
    wakeups = []
    r, wall, cpu = timed(cmd + [exe], wakeups, stdin=subprocess.DEVNULL)
    check(r.returncode == 0, f'status {r.returncode}, expected 0 ({r.stderr!r})')
    # The waiting alone is measured: less the time of the same run ended at
    # once by a "q", which is the start and end of the process (long in a
    # sanitizer build, where the exit also checks for leaks).
    quick = ['--keys=q'] if frontend == 'headless' else []
    q, startwall, startcpu = timed([kkl150, '--frontend=' + frontend, '--timeout=20'] + quick + [exe],
                                   input=b'' if quick else b'q')
    check(q.returncode == 0, f'the run ended at once: status {q.returncode} ({q.stderr!r})')
    check(1.9 <= wall and wall - startwall < 8,
          f'ended after {wall:.2f} s ({startwall:.2f} s to start and end), expected about 2')
    check(cpu - startcpu < budget,
          f'{cpu:.2f} s of CPU time in {wall:.2f} s of waiting, {startcpu:.2f} s of it to start and end')
    # About 60 naps and 18 ticks a second; naps of a millisecond gave 1000.
    check(wakeups[0] / wall < WAKEUP_LIMIT, f'{wakeups[0]} wake-ups in {wall:.2f} s')
    print(f'{wall:.2f} s, {cpu:.2f} s of CPU time, {wakeups[0]} wake-ups; '
          f'{startwall:.2f} s and {startcpu:.2f} s to start and end')
    lines = open(screen, encoding='utf-8').read().splitlines()
    want = ['ready', 'got a', 'got b'] if frontend == 'headless' else ['ready']
    check(lines[:len(want)] == want, f'screen {lines[:4]!r}, expected {want!r}')


def drawing(kkl150, exe):
    r, wall, _ = timed([kkl150, '--frontend=headless', '--timeout=3.5', exe], stdin=subprocess.DEVNULL)
    check(r.returncode == 124, f'status {r.returncode} after {wall:.2f} s, expected the timeout (124)')


def latekey(kkl150, exe):
    at_once, _, _ = timed([kkl150, '--frontend=stream', '--timeout=20', exe], input=b'xq')
    p = subprocess.Popen([kkl150, '--frontend=stream', '--timeout=20', exe],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(1.5)  # long past the short run of polls that starts the naps
    p.stdin.write(b'x')
    p.stdin.flush()
    time.sleep(1.5)
    p.stdin.write(b'q')
    p.stdin.close()
    out = p.stdout.read()
    p.wait(timeout=30)
    check(at_once.returncode == 0 and p.returncode == 0, f'status {at_once.returncode} and {p.returncode}')
    check(out == at_once.stdout, f'after a wait: {out!r}, at once: {at_once.stdout!r}')
    check(b'got x' in out and out.rstrip().endswith(b'done'), f'output {out!r}')


# The idle end is 2 s of wall time; the bound leaves room for a busy
# machine yet fails the 2.8 to 3.6 s that counting polls instead gave.
SHAPE_LIMIT = 2.6


def shapes(kkasm, kkl150, tmp):
    for shape in ('shape_goto', 'shape_if', 'shape_lets', 'shape_work'):
        exe = assemble(kkasm, shape, tmp)
        for frontend in ('headless', 'stream'):
            r, wall, _ = timed([kkl150, '--frontend=' + frontend, '--timeout=20', '--keys=a', exe],
                               stdin=subprocess.DEVNULL)
            what = f'{shape} in {frontend}'
            print(f'{what}: {wall:.2f} s')
            check(r.returncode == 0, f'{what}: status {r.returncode} ({r.stderr!r})')
            check(1.95 <= wall < SHAPE_LIMIT, f'{what}: ended after {wall:.2f} s, expected 2.0 to 2.3')


SCRIPTS = ['{Wait 5}', 'x{Wait 5}', '{Click 600,10}{Wait 1}', '{Move 8,8}{Wait 2}', 'ab{Wait 1}{Wait 1}']


def script_end(kkasm, kkl150, tmp):
    exe = assemble(kkasm, 'mouse', tmp)
    runs = []
    for script in SCRIPTS:
        for frontend in ('headless', 'stream'):
            cmd = [kkl150, '--frontend=' + frontend, '--timeout=20', '--keys=' + script, exe]
            runs.append((f'{script} in {frontend}', subprocess.Popen(
                cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)))
    for what, p in runs:
        out, err = p.communicate(timeout=30)
        check(p.returncode == 0, f'{what}: status {p.returncode}, expected 0 ({err!r})')
        check(err == b'', f'{what}: standard error {err!r}')
        if what.endswith('stream'):
            keys = what.split('{')[0]  # the plain characters before the first brace
            want = ['ready'] + [f'got {k}' for k in keys]
            check(out.decode().splitlines() == want, f'{what}: output {out!r}, expected {want!r}')


def main():
    kkasm, kkl150, case = sys.argv[1:4]
    budget = float(sys.argv[4]) if len(sys.argv) > 4 else 0.5
    with tempfile.TemporaryDirectory(prefix='kkidle') as tmp:
        if case == 'stream-ended':
            ended(kkl150, assemble(kkasm, 'poll', tmp), tmp, 'stream', budget)
        elif case == 'headless-ended':
            ended(kkl150, assemble(kkasm, 'poll', tmp), tmp, 'headless', budget)
        elif case == 'drawing':
            drawing(kkl150, assemble(kkasm, 'draw', tmp))
        elif case == 'late-key':
            latekey(kkl150, assemble(kkasm, 'poll', tmp))
        elif case == 'shapes':
            shapes(kkasm, kkl150, tmp)
        elif case == 'script-end':
            script_end(kkasm, kkl150, tmp)
        else:
            sys.exit(f'unknown case {case}')
    print('ok')


if __name__ == '__main__':
    main()
