#!/usr/bin/env python3
"""The window menu of wkkl150, headless: Smaller Font and Larger Font walk
the console-font ladder (the window and the picture as if the run had
started with that cell), Make Current Font Default writes the cell record
in place and the next run starts with it, and files it must not write are
refused with a message box and left as they were.

usage: sysmenu_test.py KKASM WKKL150
"""
import os, shutil, struct, subprocess, sys, tempfile

PREFIX = 19697
SKIP = 77

# Shows a line, then waits for one: the script's items arrive in the wait.
WAITS = '''.title "Fonts"
    color2 14, 1
    print "Hello, ladder"
    input s:0
    end
'''
# The same after it has cut its own program file short.
CUTS = '''.title "Fonts"
    open "PROG.EXE", 1, 0, 3, 0, 0
    file 1
    fprint "short"
    close 1
    input s:0
    end
'''

failures = []


def check(cond, msg):
    if not cond:
        failures.append(msg)
    return cond


def windowline(dump):
    for line in dump.splitlines():
        if line.startswith('window '):
            return dict(f.split('=', 1) for f in line.split() if '=' in f and not f.startswith('title'))
    return {}


class Runner:
    def __init__(self, kkasm, wkkl150, tmp):
        self.kkasm, self.wkkl150, self.tmp = kkasm, wkkl150, tmp
        self.env = {k: v for k, v in os.environ.items() if not k.startswith('KK_') and k != 'DISPLAY'}
        self.env.update(XDG_CONFIG_HOME=tmp, XDG_RUNTIME_DIR=tmp)

    def program(self, listing, cell=(0, 0), name='prog.exe'):
        src = os.path.join(self.tmp, 'p.kks')
        open(src, 'w').write(listing)
        out = os.path.join(self.tmp, name)
        subprocess.run([self.kkasm, src, '-o', out], check=True)
        data = bytearray(open(out, 'rb').read())
        data[PREFIX:PREFIX + 4] = struct.pack('>HH', *cell)
        open(out, 'wb').write(bytes(data))
        return out

    def run(self, prog, keys, pre=()):
        """(status, stderr, window fields, screenshot bytes, dump text)"""
        dump, shot = os.path.join(self.tmp, 'w.txt'), os.path.join(self.tmp, 's.png')
        for f in (dump, shot):
            if os.path.exists(f):
                os.remove(f)
        cmd = list(pre) + [self.wkkl150, '--frontend=headless', '--dump-windows=' + dump, '--screenshot=' + shot]
        if keys is not None:
            cmd.append('--keys=' + keys)
        r = subprocess.run(cmd + [prog], cwd=self.tmp, env=self.env, capture_output=True, timeout=60)
        text = open(dump).read() if os.path.exists(dump) else ''
        png = open(shot, 'rb').read() if os.path.exists(shot) else b''
        return r.returncode, r.stderr.decode(errors='replace'), windowline(text), png, text


def walks(rn):
    """Each walk ends in the cell given, the window sized for it and the
    picture the same as a run started with that cell."""
    S, L = '{SysMenu Smaller Font}', '{SysMenu Larger Font}'
    cases = [
        # start cell, items, cell reached
        ((0, 0), S, (8, 14)),
        ((0, 0), L, (16, 28)),
        ((8, 14), L + L, (16, 28)),
        ((16, 32), S, (16, 28)),
        ((16, 28), L, (16, 32)),
        ((24, 42), L, (24, 48)),
        ((8, 8), S, (8, 8)),        # the bottom: the walk reaches 0, the font stays
        ((24, 48), L, (24, 48)),    # the top: 16 steps find nothing larger
        ((24, 48), S * 6, (8, 8)),  # down the whole ladder
        ((8, 8), L * 6, (24, 48)),  # and up again
        ((0, 0), '{SysMenu &smaller font  }', (8, 14)),  # compared without "&", case, trailing blanks
    ]
    shots = {}
    for start, items, (w, h) in cases:
        prog = rn.program(WAITS, start)
        status, err, win, png, _ = rn.run(prog, items + 'x{Enter}')
        what = 'cell %s, %s' % (start, items)
        check(status == 0 and not err, '%s: status %d, %r' % (what, status, err))
        want = {'cell': '%dx%d' % (w, h), 'area': '%dx%d' % (80 * w, 25 * h)}
        check(all(win.get(k) == v for k, v in want.items()), '%s: window %s, expected %s' % (what, win, want))
        check(win.get('client', '').endswith(',%d,%d' % (80 * w, 25 * h)), '%s: client %s' % (what, win.get('client')))
        if (w, h) not in shots:
            # the same program started with that cell, typed the same
            prog = rn.program(WAITS, (w, h))
            shots[(w, h)] = rn.run(prog, 'x{Enter}')[3]
        check(png and png == shots[(w, h)], '%s: the picture differs from a run started with %dx%d' % (what, w, h))
    status, err, win, _, _ = rn.run(rn.program(WAITS), '{SysMenu Bigger Font}x{Enter}')
    check(status == 0 and 'warning' in err and 'SysMenu Bigger Font' in err and win.get('cell') == '8x16',
          'an unknown window-menu item: %d %r %s' % (status, err, win))


def fontdefault(rn):
    """The 4 bytes at 19697, nothing else changed; the next run starts with them."""
    prog = rn.program(WAITS, (0, 0))
    before = open(prog, 'rb').read()
    status, err, win, _, dump = rn.run(prog, '{SysMenu Larger Font}{SysMenu Make Current Font Default}x{Enter}')
    after = open(prog, 'rb').read()
    check(status == 0 and not err, 'make default: status %d %r' % (status, err))
    check(after[PREFIX:PREFIX + 4] == b'\x00\x10\x00\x1c', 'make default wrote %r' % after[PREFIX:PREFIX + 4])
    check(len(after) == len(before) and after[:PREFIX] == before[:PREFIX] and after[PREFIX + 4:] == before[PREFIX + 4:],
          'make default changed more than the cell record')
    status, err, win, _, _ = rn.run(prog, 'x{Enter}')
    check(win.get('cell') == '16x28' and win.get('area') == '1280x700', 'the next run: %s' % win)
    # a smaller font made the default, on a program file with our launcher
    ours = rn.program(WAITS, (0, 0), name='ours')
    subprocess.run([os.path.join(os.path.dirname(rn.kkasm), 'kkstub'), 'wrap', ours, '-o', ours], check=True)
    rn.run(ours, '{SysMenu Smaller Font}{SysMenu Smaller Font}{SysMenu Make Current Font Default}x{Enter}')
    check(open(ours, 'rb').read()[PREFIX:PREFIX + 4] == b'\x00\x08\x00\x08', 'make default on our launcher')
    check(rn.run(ours, 'x{Enter}')[2].get('cell') == '8x8', 'the next run of our launcher')


def refusals(rn):
    """Files it must not write: left as they were, the reason in a box."""
    nodac = []
    if os.geteuid() == 0:
        # root writes read-only files unless it gives up overriding permissions
        if not shutil.which('setpriv'):
            print('skipped: setpriv is not installed (needed to test a read-only file as root)')
            sys.exit(SKIP)
        nodac = ['setpriv', '--inh-caps=-all', '--bounding-set=-dac_override,-dac_read_search']
    cases = []
    ro = rn.program(WAITS, (8, 14), name='ro.exe')
    os.chmod(ro, 0o444)
    cases.append(('read-only', ro, WAITS, nodac, 'Permission denied'))
    other = rn.program(WAITS, (8, 14), name='other.exe')
    data = bytearray(open(other, 'rb').read())
    data[0:4] = b'\x7fELF'
    open(other, 'wb').write(bytes(data))
    cases.append(('unknown launcher', other, WAITS, [], 'it does not start with the launcher of a program file'))
    cut = rn.program(CUTS, (8, 14))
    cases.append(('too short', cut, CUTS, [], 'it is too short for a program file (%d bytes, the cell record ends at 19701)'))
    for name, prog, _, pre, reason in cases:
        status, err, win, _, _ = rn.run(prog, '{SysMenu Make Current Font Default}x{Enter}', pre)
        left = open(prog, 'rb').read()
        if '%d' in reason:
            reason = reason % len(left)
        box = ('wkkl150: message box "Make Current Font Default": The current font cannot be made the default: '
               '%s: %s' % (prog, reason))
        check(status == 0, '%s: status %d %r' % (name, status, err))
        check(box in err.splitlines(), '%s: standard error %r lacks %r' % (name, err, box))
        if name == 'too short':
            check(left.startswith(b'short') and len(left) < 10, '%s: the file became %r' % (name, left[:20]))
        else:
            check(left[PREFIX:PREFIX + 4] == b'\x00\x08\x00\x0e', '%s: the file was written' % name)


def main():
    kkasm, wkkl150 = (os.path.abspath(a) for a in sys.argv[1:3])
    with tempfile.TemporaryDirectory(prefix='kkm') as tmp:
        rn = Runner(kkasm, wkkl150, tmp)
        walks(rn)
        fontdefault(rn)
        refusals(rn)
    for f in failures:
        print('FAILED:', f)
    print('ok' if not failures else '%d failed' % len(failures))
    return 1 if failures else 0


sys.exit(main())
