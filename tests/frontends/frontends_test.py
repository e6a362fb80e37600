#!/usr/bin/env python3
"""Front-end tests of kkl150, run as a person would use it.

usage: frontends_test.py KKASM KKL150 CASE
Cases:
  tty-keys    the tty front end inside tmux: typed line with Left/Delete, F1,
              Left, Alt+X and F12 through INKEY$, colours, exit status
  tty-allkeys every special key the terminal sends, as INKEY$ sees it
  tty-break   Ctrl+C in the tty front end ends the program (130) and the
              terminal settings are restored
  sdl-keys    the SDL window under Xvfb, driven by xdotool; the screenshot
              is compared with keys_sdl.png pixel by pixel
  sdl-break   Ctrl+C in the window ends the program with status 130
  sdl-close   closing the window while INPUT waits ends the program (status 0)
  stream-break  SIGINT to the stream front end: status 130, output flushed
  cli         --help, --version, environment variables and bad command lines
Exit status 77 (skipped) when tmux or Xvfb/xdotool is not installed.
"""
import os, shutil, signal, struct, subprocess, sys, tempfile, time, zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77


def fail(msg):
    print('FAILED:', msg)
    sys.exit(1)


def wait_for(pred, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        if pred():
            return True
        time.sleep(0.05)
    return False


def assemble(kkasm, name, tmp):
    out = os.path.join(tmp, name + '.exe')
    subprocess.run([kkasm, os.path.join(HERE, name + '.kks'), '-o', out], check=True)
    return out


def png_pixels(path):
    """Decodes the 8-bit RGB, unfiltered PNG files that kkl150 writes."""
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        fail(path + ' is not a PNG file')
    pos, idat, w, h = 8, b'', 0, 0
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            w, h = struct.unpack('>II', body[:8])
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    rows = [raw[y * (w * 3 + 1) + 1:(y + 1) * (w * 3 + 1)] for y in range(h)]
    return w, h, rows


# ---- tty under tmux ----

def tmux(*args, check=True):
    return subprocess.run(['tmux', '-L', 'kktest%d' % os.getpid()] + list(args),
                          capture_output=True, text=True, check=check)


def tty_start(cmd):
    tmux('new-session', '-d', '-x', '80', '-y', '25', cmd)


def capture(escapes=False):
    return tmux('capture-pane', '-p', *(['-e'] if escapes else [])).stdout


def tty_keys(kkasm, kkl, tmp):
    prog = assemble(kkasm, 'keys', tmp)
    status = os.path.join(tmp, 'status')
    tty_start("cd %s && %s --frontend=tty %s; echo $? > %s; sleep 30" % (tmp, kkl, prog, status))
    try:
        if not wait_for(lambda: 'Type a line:' in capture()):
            fail('the program did not show its prompt:\n' + capture())
        tmux('send-keys', 'abcd', 'Left', 'Left', 'Delete', 'Enter')
        if not wait_for(lambda: 'got [abd]' in capture()):
            fail('the edited line is wrong:\n' + capture())
        for k in ('F1', 'Left', 'M-x', 'F12'):
            tmux('send-keys', k)
        if not wait_for(lambda: 'blink' in capture()):
            fail('INKEY$ did not see the four keys:\n' + capture())
        screen = capture().split('\n')
        want = ['Type a line:', 'abd', 'got [abd]', '[ ;][ K][ -][ \u00e5]', 'blink']
        if [l.rstrip() for l in screen[:5]] != want:
            fail('screen differs:\n%r\nwanted\n%r' % (screen[:5], want))
        colours = capture(escapes=True)
        # Yellow on blue for the prompt; blinking bright white on red.
        if '\x1b[93m\x1b[44mType a line:' not in colours:
            fail('prompt colours missing:\n%r' % colours[:200])
        if '\x1b[5m\x1b[97m\x1b[41mblink' not in colours:
            fail('blink colours missing:\n%r' % colours[:400])
        tmux('send-keys', 'Enter')
        if not wait_for(lambda: os.path.exists(status) and open(status).read().strip() != ''):
            fail('the program did not end')
        if open(status).read().strip() != '0':
            fail('exit status ' + open(status).read())
    finally:
        tmux('kill-server', check=False)


def tty_allkeys(kkasm, kkl, tmp):
    prog = assemble(kkasm, 'allkeys', tmp)
    status = os.path.join(tmp, 'status')
    tty_start("cd %s && %s --frontend=tty %s; echo $? > %s; sleep 30" % (tmp, kkl, prog, status))
    # Each key, and what INKEY$ gives for it: CHR$(0) (shown as a blank) and
    # the scan code for keys without a character.
    keys = [('Up', ' H'), ('Down', ' P'), ('Left', ' K'), ('Right', ' M'), ('Home', ' G'),
            ('End', ' O'), ('PPage', ' I'), ('NPage', ' Q'), ('IC', ' R'), ('DC', ' S'),
            ('F1', ' ;'), ('F2', ' <'), ('F3', ' ='), ('F4', ' >'), ('F5', ' ?'), ('F6', ' @'),
            ('F7', ' A'), ('F8', ' B'), ('F9', ' C'), ('F10', ' D'), ('F11', ' \u00e0'),
            ('F12', ' \u00e5'), ('C-a', '\u263a'), ('M-x', ' -'), ('M-1', ' x'), ('Tab', '\u25cb'),
            ('BSpace', '\u25d8'), ('q', 'q'), ('\u00e9', '\u00e9')]
    try:
        if not wait_for(lambda: 'ready' in capture()):
            fail('the program did not start:\n' + capture())
        for k, _ in keys:
            tmux('send-keys', k)
            time.sleep(0.02)
        want = ''.join('[%s]' % w for _, w in keys)
        got = lambda: ''.join(capture().split('\n')[1:5]).rstrip()
        if not wait_for(lambda: got() == want, timeout=5):
            fail('keys differ:\n got %r\nwant %r' % (got(), want))
        tmux('send-keys', 'Escape')  # ends the program
        if not wait_for(lambda: os.path.exists(status) and open(status).read().strip() != ''):
            fail('Esc did not end the key loop:\n' + capture())
        if open(status).read().strip() != '0':
            fail('exit status ' + open(status).read())
    finally:
        tmux('kill-server', check=False)


def tty_break(kkasm, kkl, tmp):
    prog = assemble(kkasm, 'loop', tmp)
    # "after" appears only once complete: the shell creates a redirection's
    # file before the command has written to it.
    cmd = ("cd {t} && stty -a > before && {k} --frontend=tty {p}; "
           "echo $? > status; stty -a > after.part; mv after.part after; sleep 30"
           ).format(t=tmp, k=kkl, p=prog)
    tty_start(cmd)
    try:
        if not wait_for(lambda: '....' in capture()):
            fail('the program did not start:\n' + capture())
        tmux('send-keys', 'C-c')
        st = os.path.join(tmp, 'status')
        if not wait_for(lambda: os.path.exists(os.path.join(tmp, 'after'))):
            fail('Ctrl+C did not end the program:\n' + capture())
        if open(st).read().strip() != '130':
            fail('exit status ' + open(st).read())
        # The line discipline is back as it was: canonical input, echo,
        # signals, CR to NL and output processing.
        flags = ('icanon', 'echo', 'isig', 'icrnl', 'opost', 'ixon')
        def state(name):
            words = open(os.path.join(tmp, name)).read().split()
            return {f: f in words for f in flags}
        if state('after') != state('before') or not all(state('after').values()):
            fail('the terminal settings were not restored: before %r, after %r'
                 % (state('before'), state('after')))
    finally:
        tmux('kill-server', check=False)


# ---- sdl under Xvfb ----

class xserver:
    def __enter__(self):
        # Xvfb picks a free display itself and reports it on a pipe, so
        # tests running side by side never share or fight over one.
        rfd, wfd = os.pipe()
        self.proc = subprocess.Popen(['Xvfb', '-displayfd', str(wfd), '-screen', '0', '1400x1000x24',
                                      '-nolisten', 'tcp'], pass_fds=(wfd,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        number = b''
        while not number.endswith(b'\n'):
            chunk = os.read(rfd, 16)
            if not chunk:
                break
            number += chunk
        os.close(rfd)
        if not number.strip():
            fail('Xvfb did not start')
        self.display = ':' + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop('WAYLAND_DISPLAY', None)
        if not wait_for(lambda: subprocess.run(['xdotool', 'getmouselocation'], env=self.env,
                                               capture_output=True).returncode == 0):
            fail('Xvfb did not start')
        return self

    def xdo(self, *args):
        # A fresh Xvfb now and then refuses a connection; try again.
        for _ in range(10):
            r = subprocess.run(['xdotool'] + list(args), env=self.env, capture_output=True, text=True)
            if "Can't open display" not in r.stderr:
                return r
            time.sleep(0.1)
        return r

    def window(self, title, pid):
        """The window of process pid once it carries the title."""
        found = []
        def look():
            for w in self.xdo('search', '--pid', str(pid)).stdout.split() + \
                     self.xdo('search', '--name', title).stdout.split():
                if self.xdo('getwindowname', w).stdout.strip() == title:
                    found[:] = [w]
                    return True
            return False
        if not wait_for(look, timeout=20):
            names = [self.xdo('getwindowname', w).stdout.strip()
                     for w in self.xdo('search', '--name', '.*').stdout.split()]
            fail('no window titled %s on %s; windows: %r' % (title, self.display, names))
        return found[0]

    def __exit__(self, *a):
        self.proc.terminate()
        self.proc.wait()


def sdl_keys(kkasm, kkl, tmp):
    prog = assemble(kkasm, 'keys', tmp)
    shot = os.path.join(tmp, 'shot.png')
    with xserver() as x:
        p = subprocess.Popen([kkl, '--frontend=sdl', '--screenshot=' + shot,
                              '--dump-screen=' + os.path.join(tmp, 'screen'), prog], env=x.env, cwd=tmp)
        try:
            w = x.window('Key test', p.pid)
            x.xdo('windowfocus', '--sync', w)
            x.xdo('type', '--delay', '40', 'abcd')
            x.xdo('key', '--delay', '40', 'Left', 'Left', 'Delete', 'Return', 'F1', 'Left', 'alt+x', 'F12')
            time.sleep(0.3)
            x.xdo('type', '--delay', '40', 'zz')
            x.xdo('key', 'Return')
            rc = p.wait(timeout=20)
        finally:
            if p.poll() is None:
                p.kill()
    if rc != 0:
        fail('exit status %d' % rc)
    screen = open(os.path.join(tmp, 'screen'), encoding='utf-8').read().split('\n')[:6]
    want = ['Type a line:', 'abd', 'got [abd]', '[ ;][ K][ -][ \u00e5]', 'blink', 'zz']
    if screen != want:
        fail('screen differs: %r' % screen)
    got, exp = png_pixels(shot), png_pixels(os.path.join(HERE, 'keys_sdl.png'))
    if got != exp:
        kept = os.path.join(os.getcwd(), 'sdl_keys_got.png')
        shutil.copy(shot, kept)
        fail('the screenshot differs from keys_sdl.png (look at %s)' % kept)


def close_window(env, wid):
    """Asks the window to close as a window manager's close button does
    (a WM_DELETE_WINDOW client message), through libX11."""
    import ctypes, ctypes.util
    c = ctypes
    x = c.cdll.LoadLibrary(c.util.find_library('X11') or 'libX11.so.6')

    class clientmessage(c.Structure):
        _fields_ = [('type', c.c_int), ('serial', c.c_ulong), ('send_event', c.c_int),
                    ('display', c.c_void_p), ('window', c.c_ulong), ('message_type', c.c_ulong),
                    ('format', c.c_int), ('data', c.c_long * 5)]

    class xevent(c.Union):
        _fields_ = [('xclient', clientmessage), ('pad', c.c_long * 24)]

    x.XOpenDisplay.restype = c.c_void_p
    x.XOpenDisplay.argtypes = [c.c_char_p]
    x.XInternAtom.restype = c.c_ulong
    x.XInternAtom.argtypes = [c.c_void_p, c.c_char_p, c.c_int]
    x.XSendEvent.argtypes = [c.c_void_p, c.c_ulong, c.c_int, c.c_long, c.POINTER(xevent)]
    x.XFlush.argtypes = [c.c_void_p]
    x.XCloseDisplay.argtypes = [c.c_void_p]
    d = None
    for _ in range(10):  # a fresh Xvfb now and then refuses a connection
        d = x.XOpenDisplay(env['DISPLAY'].encode())
        if d:
            break
        time.sleep(0.1)
    if not d:
        fail('cannot open the X display')
    ev = xevent()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = int(wid)
    ev.xclient.message_type = x.XInternAtom(d, b'WM_PROTOCOLS', 0)
    ev.xclient.format = 32
    ev.xclient.data[0] = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)
    x.XSendEvent(d, int(wid), 0, 0, c.byref(ev))
    x.XFlush(d)
    x.XCloseDisplay(d)


def sdl_close(kkasm, kkl, tmp):
    prog = assemble(kkasm, 'keys', tmp)
    dump = os.path.join(tmp, 'screen')
    with xserver() as x:
        p = subprocess.Popen([kkl, '--frontend=sdl', '--dump-screen=' + dump, prog], env=x.env, cwd=tmp)
        try:
            w = x.window('Key test', p.pid)
            time.sleep(0.3)
            close_window(x.env, w)
            rc = p.wait(timeout=10)
        finally:
            if p.poll() is None:
                p.kill()
    if rc != 0:
        fail('closing the window: exit status %d, wanted 0' % rc)
    if not open(dump, encoding='utf-8').read().startswith('Type a line:\n'):
        fail('the screen dump after closing the window is wrong')


def sdl_break(kkasm, kkl, tmp):
    prog = assemble(kkasm, 'loop', tmp)
    with xserver() as x:
        p = subprocess.Popen([kkl, '--frontend=sdl', prog], env=x.env, cwd=tmp)
        try:
            w = x.window('Loop', p.pid)
            x.xdo('windowfocus', '--sync', w)
            x.xdo('key', 'ctrl+c')
            rc = p.wait(timeout=10)
        finally:
            if p.poll() is None:
                p.kill()
    if rc != 130:
        fail('exit status %d, wanted 130' % rc)


def stream_break(kkasm, kkl, tmp):
    prog = assemble(kkasm, 'loop', tmp)
    p = subprocess.Popen([kkl, '--frontend=stream', prog], stdout=subprocess.PIPE, cwd=tmp)
    first = p.stdout.read(8)
    p.send_signal(signal.SIGINT)
    rest = p.stdout.read()
    rc = p.wait(timeout=10)
    if rc != 130:
        fail('exit status %d, wanted 130' % rc)
    if first != b'looping\n' or not rest or not set(rest) <= {ord('.'), ord('\n')}:
        fail('unexpected output %r %r' % (first, rest[:40]))


def cli(kkasm, kkl, tmp):
    prog = assemble(kkasm, 'loop', tmp)
    r = subprocess.run([kkl, '--help'], capture_output=True, text=True)
    if r.returncode != 0:
        fail('--help status %d' % r.returncode)
    for opt in ('--frontend', '--keys=', '--keys-file', '--dump-screen', '--dump-attributes',
                '--screenshot', '--charset', '--printer', '--com1', '--timeout', '--help', '--version'):
        if opt not in r.stdout:
            fail('--help does not explain ' + opt)
    r = subprocess.run([kkl, '--version'], capture_output=True, text=True)
    if r.returncode != 0 or not r.stdout.startswith('kkl150 '):
        fail('--version: %r' % r.stdout)
    env = dict(os.environ, KK_FRONTEND='nonsense')
    r = subprocess.run([kkl, prog], capture_output=True, env=env)
    if r.returncode != 2 or b'KK_FRONTEND' not in r.stderr:
        fail('a bad KK_FRONTEND must be a bad command line: %d %r' % (r.returncode, r.stderr))
    # The option wins over the environment; KK_TIMEOUT applies without an option.
    env = dict(os.environ, KK_FRONTEND='nonsense-but-overridden', KK_TIMEOUT='0.3')
    env['KK_FRONTEND'] = 'stream'
    r = subprocess.run([kkl, '--frontend=headless', prog], capture_output=True, env=env, timeout=20)
    if r.returncode != 124 or r.stdout:
        fail('headless with KK_TIMEOUT: status %d, output %r' % (r.returncode, r.stdout[:40]))
    for bad in (['--frontend'], ['--keys={Bogus}', prog], ['--timeout=abc', prog], []):
        r = subprocess.run([kkl] + bad, capture_output=True)
        if r.returncode != 2:
            fail('%r: status %d, wanted 2' % (bad, r.returncode))
    r = subprocess.run([kkl, '--frontend=stream', os.path.join(tmp, 'missing.exe')], capture_output=True)
    if r.returncode != 235 or b'Error #235' not in r.stdout:
        fail('a missing program file: status %d, output %r' % (r.returncode, r.stdout))


CASES = {'tty-keys': (tty_keys, ['tmux']), 'tty-allkeys': (tty_allkeys, ['tmux']), 'tty-break': (tty_break, ['tmux']),
         'sdl-keys': (sdl_keys, ['Xvfb', 'xdotool']), 'sdl-break': (sdl_break, ['Xvfb', 'xdotool']),
         'sdl-close': (sdl_close, ['Xvfb', 'xdotool']),
         'stream-break': (stream_break, []), 'cli': (cli, [])}


def main():
    kkasm, kkl, case = sys.argv[1:4]
    fn, needs = CASES[case]
    for tool in needs:
        if not shutil.which(tool):
            print('skipped: %s is not installed' % tool)
            return SKIP
    with tempfile.TemporaryDirectory(prefix='kkfe') as tmp:
        fn(os.path.abspath(kkasm), os.path.abspath(kkl), tmp)
    return 0


if __name__ == '__main__':
    sys.exit(main())
