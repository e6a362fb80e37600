#!/usr/bin/env python3
"""wkkl150's window as assistive technology sees it: under a private Xvfb
and a session bus of its own (dbus-run-session) with the accessibility bus
started, AT-SPI finds the main window by its title and the OK button of a
run-time error's message box, and presses it; the run then ends with the
error's status.

usage: atspi_test.py KKASM WKKL150
Exit status 77 (skipped) when Xvfb, dbus-run-session, the accessibility
bus launcher or the system python3's pyatspi is missing.
"""
import os, shutil, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
BUSLAUNCHER = '/usr/libexec/at-spi-bus-launcher'
PYTHON = '/usr/bin/python3'  # pyatspi comes with the system's python
TITLE = 'Spoken'


def fail(msg):
    print('FAIL: ' + msg)
    sys.exit(1)


def skip(msg):
    print('SKIP: ' + msg)
    sys.exit(77)


def xvfb(env):
    for n in range(140, 400):
        if os.path.exists('/tmp/.X11-unix/X%d' % n) or os.path.exists('/tmp/.X%d-lock' % n):
            continue
        p = subprocess.Popen(['Xvfb', ':%d' % n, '-screen', '0', '1024x768x24', '-nolisten', 'tcp'],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists('/tmp/.X11-unix/X%d' % n):
                env['DISPLAY'] = ':%d' % n
                return p
            if p.poll() is not None: break
            time.sleep(0.05)
        p.kill()
        p.wait()
    skip('no display number for Xvfb')


def inner(kkasm, wkkl):
    """Runs inside dbus-run-session, with the system python."""
    import pyatspi
    env = dict(os.environ)
    env.pop('WAYLAND_DISPLAY', None)
    procs = []
    with tempfile.TemporaryDirectory(prefix='kkatspi.') as tmp:
        try:
            procs.append(xvfb(env))
            procs.append(subprocess.Popen([BUSLAUNCHER, '--launch-immediately'], env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            prog = os.path.join(tmp, 'spoken.exe')
            r = subprocess.run([kkasm, os.path.join(HERE, 'atspi.part.kks'), '-o', prog], capture_output=True)
            if r.returncode:
                fail('kkasm: %r' % r.stderr)
            # pyatspi reads DISPLAY for the accessibility bus's address.
            os.environ['DISPLAY'] = env['DISPLAY']
            env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1', XDG_CONFIG_HOME=tmp)
            run = subprocess.Popen([wkkl, '--frontend=window', prog], env=env, cwd=tmp,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            procs.append(run)

            def find(pred):
                # Breadth first over every application's tree.
                queue = [app for app in pyatspi.Registry.getDesktop(0) if app is not None]
                while queue:
                    node = queue.pop(0)
                    try:
                        if pred(node): return node
                        queue += [c for c in node if c is not None]
                    except Exception:  # a node that went away meanwhile
                        continue
                return None

            def waitfind(pred, what):
                end = time.time() + 30
                while time.time() < end:
                    if run.poll() is not None:
                        fail('wkkl150 ended (status %d) before AT-SPI found %s; standard error %r'
                             % (run.returncode, what, run.stderr.read()))
                    hit = find(pred)
                    if hit is not None: return hit
                    time.sleep(0.2)
                seen = []
                for app in pyatspi.Registry.getDesktop(0):
                    if app is None: continue
                    seen.append('%s: %s' % (app.name, ', '.join('%s %r' % (c.getRoleName(), c.name) for c in app if c)))
                fail('AT-SPI found no %s within 30 s; it sees %s' % (what, seen))

            frame = waitfind(lambda a: a.getRole() == pyatspi.ROLE_FRAME and a.name == TITLE,
                             'main window named %r' % TITLE)
            ok = waitfind(lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == 'OK',
                          'OK button of the message box')
            # Still waiting for the answer: the box holds the run.
            if run.poll() is not None:
                fail('the run ended before the box was answered (status %d)' % run.returncode)
            frame_app = frame.getApplication()
            if frame_app is None or ok.getApplication() != frame_app:
                fail('the OK button is not wkkl150\'s')
            ok.queryAction().doAction(0)
            try:
                out, err = run.communicate(timeout=20)
            except subprocess.TimeoutExpired:
                fail('pressing OK did not end the run')
            err = err.decode()
            want = 'wkkl150: message box "Runtime Error": Runtime Error 1005 at 11'
            if run.returncode != 237 or want not in err.splitlines():
                fail('after OK: status %d, standard error %r; wanted 237 and %r' % (run.returncode, err, want))
        finally:
            for p in reversed(procs):
                if p.poll() is None:
                    p.terminate()
                    try:
                        p.wait(timeout=5)
                    except subprocess.TimeoutExpired:
                        p.kill()
                        p.wait()
    print('AT-SPI pressed the box\'s OK; status 237')


def main():
    if len(sys.argv) == 4 and sys.argv[1] == '--inner':
        inner(sys.argv[2], sys.argv[3])
        return
    if len(sys.argv) != 3:
        fail(__doc__)
    for tool in ('Xvfb', 'dbus-run-session'):
        if not shutil.which(tool): skip(tool + ' is missing')
    if not os.access(BUSLAUNCHER, os.X_OK): skip(BUSLAUNCHER + ' is missing')
    if not os.access(PYTHON, os.X_OK) or subprocess.run([PYTHON, '-c', 'import pyatspi'],
                                                         capture_output=True).returncode:
        skip('pyatspi is missing')
    r = subprocess.run(['dbus-run-session', '--', PYTHON, os.path.abspath(__file__), '--inner',
                        os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])], timeout=150)
    sys.exit(r.returncode)


if __name__ == '__main__':
    main()
