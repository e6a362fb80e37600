#!/usr/bin/env python3
"""wkkl150's window as a desktop sees it, under a private Xvfb without and
with a window manager (openbox): the title, the icon from the program
file's bytes and the client size (xprop, xwininfo); keys typed with xdotool
reach INKEY$; Ctrl+Plus and Ctrl+Minus resize the window by the font
ladder; the window menu opens on a right click with Shift held (and on
Alt+Space without a window manager) and its items work; the window
manager's close runs the program's ON CLOSE handler, and the program goes
on. The icon case runs headless: which files show their own icon and which
the default one.

usage: wm_test.py KKASM KKSTUB WKKL150 CASE    (CASE: bare, openbox, icon)
Exit status 77 (skipped) when Xvfb, xdotool, xprop, xwininfo or openbox is
missing.
"""
import os, shutil, struct, subprocess, sys, tempfile, time, zlib

PREFIX = 19697
ICON = 16384
SKIP = 77

# Shows the keys INKEY$ gets until "q".
LOOP = '''.title "Kiln"
top:
    let fn:inkey$, s:0
    if [eq.i 0, fn:len(s:0), 0] ti:0, got
    goto top
got:
    if [eq.i 0, fn:asc(s:0), 113] ti:0, show
    end
show:
    prints s:0
    goto top
'''
# The same with an ON CLOSE handler that shows "!" and returns.
CLOSING = LOOP.replace('top:\n', '    onclose closing\ntop:\n', 1) + '''closing:
    prints "!"
    return
'''

failures = []


def check(cond, msg):
    if not cond:
        failures.append(msg)
    return cond


def need(*tools):
    for t in tools:
        if not shutil.which(t):
            print('skipped: %s is not installed' % t)
            sys.exit(SKIP)


def wait_for(pred, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        v = pred()
        if v:
            return v
        time.sleep(0.05)
    return None


def make_png(path, w, h, pixels):
    """An 8-bit RGBA PNG of pixels (r, g, b, a), rows top first."""
    raw = b''.join(b'\0' + bytes(c for p in pixels[y * w:(y + 1) * w] for c in p) for y in range(h))

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
                           chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


# The program's icon: red and blue squares of 4 pixels, a transparent corner.
ICONPX = [(0, 0, 0, 0) if x < 4 and y < 4 else (255, 0, 0, 255) if (x // 4 + y // 4) % 2 else (0, 0, 255, 255)
          for y in range(32) for x in range(32)]


class Box:
    def __init__(self, kkasm, kkstub, wkkl150, tmp):
        self.kkasm, self.kkstub, self.wkkl150, self.tmp = kkasm, kkstub, wkkl150, tmp
        self.env = {k: v for k, v in os.environ.items() if not k.startswith('KK_')}
        self.env.update(XDG_CONFIG_HOME=tmp, XDG_RUNTIME_DIR=tmp, HOME=tmp)
        self.env.pop('WAYLAND_DISPLAY', None)
        self.server = self.wm = None

    def program(self, listing, name):
        src = os.path.join(self.tmp, name + '.kks')
        open(src, 'w').write(listing)
        out = os.path.join(self.tmp, name)
        subprocess.run([self.kkasm, src, '-o', out], check=True)
        return out

    def wrapped(self, name, listing=LOOP):
        bare = self.program(listing, name + '.bare')
        png = os.path.join(self.tmp, 'icon.png')
        make_png(png, 32, 32, ICONPX)
        out = os.path.join(self.tmp, name)
        subprocess.run([self.kkstub, 'wrap', bare, '-o', out, '--icon', png], check=True)
        return out

    def display(self):
        for n in range(420, 700):
            if os.path.exists('/tmp/.X11-unix/X%d' % n) or os.path.exists('/tmp/.X%d-lock' % n):
                continue
            p = subprocess.Popen(['Xvfb', ':%d' % n, '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if wait_for(lambda: os.path.exists('/tmp/.X11-unix/X%d' % n) or p.poll() is not None) and p.poll() is None:
                self.server = p
                self.env['DISPLAY'] = ':%d' % n
                return
            p.kill()
            p.wait()
        print('skipped: no free X display')
        sys.exit(SKIP)

    def openbox(self):
        self.wm = subprocess.Popen(['openbox', '--sm-disable'], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        ok = wait_for(lambda: '_NET_SUPPORTING_WM_CHECK(WINDOW)' in self.x('xprop', '-root', '_NET_SUPPORTING_WM_CHECK'))
        check(ok, 'openbox did not start')

    def close(self):
        for p in (self.wm, self.server):
            if p:
                p.terminate()
                p.wait()

    def x(self, *cmd):
        return subprocess.run(list(cmd), env=self.env, capture_output=True, text=True).stdout

    def window(self, title):
        r = wait_for(lambda: self.x('xdotool', 'search', '--onlyvisible', '--name', '^%s$' % title).split())
        return r[0] if r else None

    def size(self, w):
        info = dict(l.strip().split(': ', 1) for l in self.x('xwininfo', '-id', w).splitlines() if ': ' in l)
        return int(info.get('Width', -1)), int(info.get('Height', -1))

    def waitsize(self, w, want, what):
        got = wait_for(lambda: self.size(w) == want and want, 10)
        check(got, '%s: client %s, expected %s' % (what, self.size(w), want))


def desktop(box, wm):
    box.display()
    if wm:
        need('openbox')
        box.openbox()
    prog = box.wrapped('kiln', CLOSING if wm else LOOP)
    screen = os.path.join(box.tmp, 'screen.txt')
    p = subprocess.Popen([box.wkkl150, '--frontend=window', '--dump-screen=' + screen, prog], cwd=box.tmp,
                         env=box.env, stderr=subprocess.PIPE)
    try:
        w = box.window('Kiln')
        if not check(w, 'no window titled Kiln'):
            return
        check('_NET_WM_NAME(UTF8_STRING) = "Kiln"' in box.x('xprop', '-id', w, '_NET_WM_NAME'), 'the title')
        # the icon, as the window manager reads it: width, height, then ARGB pixels
        icon = box.x('xprop', '-id', w, '-notype', '-f', '_NET_WM_ICON', '32c', ' = $0+', '_NET_WM_ICON')
        nums = [int(v) for v in icon.split('=', 1)[1].split(',')] if '=' in icon else []
        want = [32, 32] + [a << 24 | r << 16 | g << 8 | b if a else 0 for r, g, b, a in ICONPX]
        check(nums[:2 + 32 * 32] == want, 'the window icon is not the program\'s: %s' % nums[:8])
        box.waitsize(w, (640, 400), 'at start')
        if wm:
            box.x('xdotool', 'windowactivate', '--sync', w)
        else:
            box.x('xdotool', 'mousemove', '--window', w, '10', '10')  # focus follows the pointer
        box.x('xdotool', 'type', '--delay', '20', 'ab')
        box.x('xdotool', 'key', 'ctrl+plus')
        box.waitsize(w, (1280, 700), 'Ctrl+Plus')
        box.x('xdotool', 'key', 'ctrl+minus')
        box.waitsize(w, (640, 400), 'Ctrl+Minus')
        # the window menu by the mouse: the second item is Larger Font
        box.x('xdotool', 'mousemove', '--window', w, '40', '40', 'keydown', 'shift', 'click', '3', 'keyup', 'shift')
        time.sleep(0.3)
        box.x('xdotool', 'key', 'Down', 'Down', 'Return')
        box.waitsize(w, (1280, 700), 'Larger Font from the menu')
        if not wm:
            # Alt+Space reaches the window without a window manager: Smaller Font
            box.x('xdotool', 'mousemove', '--window', w, '10', '10', 'key', 'alt+space')
            time.sleep(0.3)
            box.x('xdotool', 'key', 'Down', 'Return')
            box.waitsize(w, (640, 400), 'Smaller Font after Alt+Space')
        box.x('xdotool', 'mousemove', '--window', w, '10', '10')
        box.x('xdotool', 'type', 'c')
        if wm:
            # the window manager's close: the handler runs, the window stays
            box.x('xdotool', 'key', 'alt+F4')
            time.sleep(0.5)
            check(p.poll() is None, 'the close ended the run although ON CLOSE is registered')
            box.x('xdotool', 'windowactivate', '--sync', w)
        box.x('xdotool', 'type', 'q')
        try:
            status = p.wait(timeout=20)
        except subprocess.TimeoutExpired:
            p.terminate()
            status = p.wait()
        err = p.stderr.read().decode(errors='replace')
        check(status == 0, 'status %d: %s' % (status, err))
        row = open(screen).read().split('\n')[0] if os.path.exists(screen) else None
        check(row == ('abc!' if wm else 'abc'), 'the keys (and ON CLOSE) gave %r' % row)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()


def icons(box):
    """Which files show their own icon: a 32x32 4-bit icon image at 16384."""
    ours = box.wrapped('ours')
    own = open(ours, 'rb').read()[ICON:ICON + 1024]
    image = open(box.program(LOOP, 'zeros'), 'rb').read()[PREFIX:]

    def prefixed(head, iconbytes):
        p = bytearray(PREFIX)
        p[:len(head)] = head
        p[ICON:ICON + len(iconbytes)] = iconbytes
        return bytes(p) + image
    bad = bytearray(own)
    bad[4] = 16  # a 16-pixel-wide image is not the icon
    cases = [('kkstub wrap --icon', open(ours, 'rb').read(), 'program'),
             ('kkasm zeros', bytes(PREFIX) + image, 'default'),
             ('MZ with an icon', prefixed(b'MZ', own), 'program'),
             ('MZ without one', prefixed(b'MZ', b''), 'default'),
             ('a 16-pixel icon', prefixed(b'MZ', bytes(bad)), 'default')]
    for name, data, want in cases:
        prog = os.path.join(box.tmp, 'p.exe')
        open(prog, 'wb').write(data)
        dump = os.path.join(box.tmp, 'w.txt')
        r = subprocess.run([box.wkkl150, '--frontend=headless', '--keys=q', '--dump-windows=' + dump, prog],
                           cwd=box.tmp, env=box.env, capture_output=True, timeout=60)
        line = open(dump).read().split('\n')[0] if os.path.exists(dump) else ''
        check(r.returncode == 0 and ('icon=' + want) in line.split(), '%s: %r' % (name, line))


def main():
    kkasm, kkstub, wkkl150, case = [os.path.abspath(a) for a in sys.argv[1:4]] + [sys.argv[4]]
    with tempfile.TemporaryDirectory(prefix='kkwm') as tmp:
        box = Box(kkasm, kkstub, wkkl150, tmp)
        try:
            if case == 'icon':
                box.env.pop('DISPLAY', None)
                icons(box)
            else:
                need('Xvfb', 'xdotool', 'xprop', 'xwininfo')
                desktop(box, case == 'openbox')
        finally:
            box.close()
    for f in failures:
        print('FAILED:', f)
    print('ok' if not failures else '%d failed' % len(failures))
    return 1 if failures else 0


sys.exit(main())
