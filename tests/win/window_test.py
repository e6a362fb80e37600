#!/usr/bin/env python3
"""wkkl150 in a real window under a private Xvfb, driven with xdotool, and
the choice of the front end.

  window_test.py KKASM WKKL150 CASE
CASE: ring (keys typed while the program computes fill the ring, which keeps
19 of them), window (--frontend=window opens the titled window at its
size), auto (no display: refused with status 2 and the line cli.md gives),
signals (headless: a signal ends the run with 128 + its number, or 130 for
SIGINT, while the program computes or waits for a key, with its file
written whole and the dumps made).
Exit status 77 (skipped) when Xvfb or xdotool is missing.
"""
import os, shutil, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))

def xvfb():
    for n in range(150, 400):
        if os.path.exists('/tmp/.X11-unix/X%d' % n) or os.path.exists('/tmp/.X%d-lock' % n):
            continue
        p = subprocess.Popen(['Xvfb', ':%d' % n, '-screen', '0', '1024x768x24', '-nolisten', 'tcp'],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists('/tmp/.X11-unix/X%d' % n): return p, ':%d' % n
            if p.poll() is not None: break
            time.sleep(0.05)
        p.kill()
    return None, None

def assemble(kkasm, text, tmp, name):
    src = os.path.join(tmp, name + '.kks')
    open(src, 'w').write(text)
    subprocess.run([kkasm, src, '-o', os.path.join(tmp, name + '.exe')], check=True)
    return name + '.exe'

def findwindow(env, title, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        r = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^' + title + '$'], env=env,
                           capture_output=True, text=True)
        ids = r.stdout.split()
        if ids: return ids[0]
        time.sleep(0.05)
    return None

# The program computes for 4 seconds (time enough to type into it on a busy
# machine), then takes every key INKEY$ has.
RING = '''.title "Ring"
    let [add.f 0, fn:timer, 4] tf:0, f:1
busy:
    if [lt.f 0, fn:timer, f:1] ti:0, drain
    goto busy
drain:
    let fn:inkey$, s:0
    if [eq.i 0, fn:len(s:0), 0] ti:0, got
    end
got:
    prints s:0
    goto drain
'''

WINDOW = '''.title "Sized"
.window 11 3 70 22
.cell 8 14
    input s:1
    end
'''

# Writes a line to OUT.TXT (the file stays open), then computes (COMMAND$
# empty) or waits in INPUT.
SIGNALS = '''
    open "OUT.TXT", 1, 128, 3, 0, 0
    file 1
    fprint "kept"
    print "running"
    if [eq.i 0, fn:len(fn:command$), 0] ti:0, wait
busy:
    goto busy
wait:
    input s:1
    end
'''

def signals(kkasm, wkkl150, tmp, env):
    import signal
    failures = []
    prog = assemble(kkasm, SIGNALS, tmp, 'prog')
    for sig, status in ((signal.SIGTERM, 143), (signal.SIGHUP, 129), (signal.SIGINT, 130),
                        (signal.SIGUSR1, 128 + signal.SIGUSR1)):
        for mode in ([], ['w']):
            for f in ('OUT.TXT', 'screen.txt'):
                if os.path.exists(os.path.join(tmp, f)): os.unlink(os.path.join(tmp, f))
            p = subprocess.Popen([wkkl150, '--frontend=headless', '--keys=x{Wait 2000}y',
                                  '--dump-screen=screen.txt', prog] + mode, cwd=tmp, env=env,
                                 stderr=subprocess.PIPE)
            # Under way once its file is open (and a moment more for the rest).
            end = time.time() + 20
            while not os.path.exists(os.path.join(tmp, 'OUT.TXT')) and time.time() < end:
                time.sleep(0.02)
            time.sleep(0.3)
            p.send_signal(sig)
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
            what = '%s %s' % (signal.Signals(sig).name, 'in INPUT' if mode else 'computing')
            if p.returncode != status:
                failures.append('%s: status %r, expected %d' % (what, p.returncode, status))
            data = open(os.path.join(tmp, 'OUT.TXT'), 'rb').read() if os.path.exists(os.path.join(tmp, 'OUT.TXT')) else b''
            if data != b'kept\r\n\x1a':
                failures.append('%s: OUT.TXT holds %r' % (what, data))
            row = open(os.path.join(tmp, 'screen.txt')).read().split('\n')[0] if os.path.exists(os.path.join(tmp, 'screen.txt')) else None
            if row != 'running':
                failures.append('%s: screen dump row 1 %r' % (what, row))
    return failures

def main():
    kkasm, wkkl150, case = sys.argv[1], sys.argv[2], sys.argv[3]
    failures = []
    with tempfile.TemporaryDirectory(prefix='kkw') as tmp:
        env = dict(os.environ, XDG_CONFIG_HOME=tmp, XDG_RUNTIME_DIR=tmp)
        if case == 'signals':
            failures = signals(kkasm, wkkl150, tmp, env)
            for f in failures: print(f)
            return 1 if failures else 0
        if case == 'auto':
            prog = assemble(kkasm, WINDOW, tmp, 'prog')
            for display, why in ((None, 'no display (DISPLAY is not set)'),
                                 (':399', 'the X display :399 does not answer')):
                e = dict(env)
                e.pop('DISPLAY', None)
                e.pop('WAYLAND_DISPLAY', None)
                if display: e['DISPLAY'] = display
                r = subprocess.run([wkkl150, prog], cwd=tmp, env=e, capture_output=True, text=True,
                                   timeout=30)
                line = 'wkkl150: cannot open a window: %s; kkl150 runs programs in a terminal' % why
                if r.returncode != 2 or line not in r.stderr.splitlines():
                    failures.append('auto with DISPLAY=%s: status %d, stderr %r' % (display, r.returncode, r.stderr))
            for f in failures: print(f)
            return 1 if failures else 0
        if not shutil.which('Xvfb') or not shutil.which('xdotool'):
            print('skipped: Xvfb or xdotool missing')
            return 77
        server, display = xvfb()
        if not server:
            print('skipped: no Xvfb display')
            return 77
        env['DISPLAY'] = display
        try:
            if case == 'ring':
                prog = assemble(kkasm, RING, tmp, 'prog')
                p = subprocess.Popen([wkkl150, '--frontend=window', '--dump-screen=screen.txt', prog],
                                     cwd=tmp, env=env, stderr=subprocess.PIPE)
                w = findwindow(env, 'Ring')
                if not w:
                    failures.append('no window titled Ring')
                else:
                    # Without a window manager the keys go to the window under the pointer.
                    subprocess.run(['xdotool', 'mousemove', '--window', w, '10', '10'], env=env)
                    subprocess.run(['xdotool', 'type', '--delay', '5', 'abcdefghijklmnopqrstuvwxyz0123'],
                                   env=env)
                try:
                    p.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    p.kill()
                    failures.append('the program did not end')
                got = open(os.path.join(tmp, 'screen.txt')).read().split('\n')[0]
                if p.returncode != 0 or got != 'abcdefghijklmnopqrs':
                    failures.append('status %r, ring gave %r (expected the first 19 keys)' % (p.returncode, got))
            elif case == 'window':
                prog = assemble(kkasm, WINDOW, tmp, 'prog')
                p = subprocess.Popen([wkkl150, '--frontend=window', '--dump-windows=windows.txt',
                                      '--dump-screen=screen.txt', prog],
                                     cwd=tmp, env=env, stderr=subprocess.PIPE)
                w = findwindow(env, 'Sized')
                if not w:
                    failures.append('no window titled Sized')
                else:
                    geo = subprocess.run(['xdotool', 'getwindowgeometry', w], env=env,
                                         capture_output=True, text=True).stdout
                    if 'Geometry: 480x280' not in geo:
                        failures.append('window geometry %r, expected a client of 480x280' % geo)
                    subprocess.run(['xdotool', 'mousemove', '--window', w, '10', '10'], env=env)
                    subprocess.run(['xdotool', 'type', '--delay', '5', 'Hi'], env=env)
                    subprocess.run(['xdotool', 'key', 'Return'], env=env)
                try:
                    p.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    p.terminate()  # the dumps are still written
                    p.wait()
                    failures.append('the program did not end')
                dump = open(os.path.join(tmp, 'windows.txt')).read()
                for field in ('title="Sized"', 'area=480x280', 'cell=8x14', 'shown=11,3,70,22'):
                    if field not in dump.split('\n')[0].split(' '):
                        failures.append('--dump-windows lacks %s: %r' % (field, dump))
                row = open(os.path.join(tmp, 'screen.txt')).read().split('\n')[0]
                if p.returncode != 0 or row != 'Hi':
                    failures.append('status %r, screen row 1 %r' % (p.returncode, row))
        finally:
            server.kill()
            server.wait()
    for f in failures: print(f)
    return 1 if failures else 0

if __name__ == '__main__':
    sys.exit(main())
