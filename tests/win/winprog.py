#!/usr/bin/env python3
"""Runs one wkkl150 program test: assembles a listing with kkasm and runs it
with wkkl150 (headless unless the listing says otherwise) in a fresh
temporary folder, then compares what the run left.

Directives in the listing's leading comment lines (all optional):
  ; args: OPTIONS...      options for wkkl150 before the program (shell words)
  ; progargs: ARGS...     arguments after the program
  ; status: N             expected exit status (default 0)
  ; frontend: NAME        headless (default) or window (under a private Xvfb)
  ; extra: OTHER.kks      another listing assembled beside it (as OTHER.exe)
  ; stderr: TEXT          a line standard error must hold (one directive a line)
  ; nostderr: TEXT        text no line of standard error may contain
  ; file: NAME            compare the file NAME left in the folder with TEST.NAME
  ; soundlog: yes         check the --sound-log against TEST.sound, as runprog.py does
  ; windows: TOKENS       every blank-separated token must appear in the
                          --dump-windows line of that kind (the first token)
  ; compare: screen|windows|stderr|file NAME   what each case's expected text is compared with
  ; cell: W,H / window: L,T,R,B   the program file's cell and window records
                          patched for the run without cases
  ; case: [cell=W,H] [window=L,T,R,B] [truncate=N] [status=N] [shot=NAME] OPTIONS... -- PROGARGS... => EXPECTED
                          (one blank after "=>"; EXPECTED keeps its leading blanks)
Without cases the listing runs once. Each case runs the listing once more,
its program file's cell record and window records patched as given, and
compares EXPECTED with row 1 of --dump-screen (screen, exactly), with the
line of that kind of --dump-windows (windows: each field of EXPECTED, a
quoted text counting as one, must be a field of it), or with the lines of
standard error (stderr: one of them), or with the first line of the file
NAME the run left (file NAME). truncate=N cuts the program file.
Cases with the same shot=NAME must leave the same --screenshot, pixel for
pixel (a repaint must restore exactly what was drawn). Expected files beside the listing: TEST.screen (--dump-screen),
TEST.windows (--dump-windows, exactly), TEST.attr (--dump-attributes),
TEST.transcript (--transcript), TEST.png (--screenshot of the run without
cases, compared pixel by pixel; with KK_REGEN=1 in the environment a
missing or different one is written from the run instead: look at it
before committing it).
"""
import os, re, shlex, shutil, struct, subprocess, sys, tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from pngread import png_pixels
from runprog import check_sound

PREFIX = 19697

def directives(listing):
    d = {'args': [], 'progargs': [], 'status': 0, 'frontend': 'headless', 'extra': [],
         'stderr': [], 'nostderr': [], 'soundlog': [], 'windows': [], 'file': [], 'compare': ['screen'],
         'case': [], 'cell': None, 'window': None}
    with open(listing, encoding='latin-1') as f:
        for line in f:
            line = line.strip()
            if not line.startswith(';'):
                if line: break
                continue
            key, sep, val = line[1:].strip().partition(':')
            key = key.strip()
            if not sep or key not in d: continue
            val = val.strip()
            if key in ('args', 'progargs'): d[key] += shlex.split(val)
            elif key == 'status': d['status'] = int(val)
            elif key == 'frontend': d['frontend'] = val
            elif key == 'compare': d['compare'] = val.split()
            elif key in ('cell', 'window'): d[key] = [int(x) for x in val.split(',')]
            else: d[key].append(val)
    return d

def patch(path, cell, window, truncate):
    data = bytearray(open(path, 'rb').read())
    if truncate is not None:
        del data[truncate:]
    if cell:
        w, h = cell
        data[PREFIX:PREFIX + 4] = struct.pack('>hh', w, h)
    if window:
        for k, v in enumerate(window):
            at = PREFIX + 4 + 4 * k
            data[at:at + 4] = struct.pack('>HH', 0, v & 0xFFFF)
    open(path, 'wb').write(bytes(data))

def xvfb():
    """A private X server for window runs; None when Xvfb is missing."""
    if not shutil.which('Xvfb'): return None, None
    for n in range(140, 400):
        if os.path.exists('/tmp/.X11-unix/X%d' % n) or os.path.exists('/tmp/.X%d-lock' % n):
            continue
        p = subprocess.Popen(['Xvfb', ':%d' % n, '-screen', '0', '1024x768x24', '-nolisten', 'tcp'],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists('/tmp/.X11-unix/X%d' % n): return p, ':%d' % n
            if p.poll() is not None: break
            subprocess.run(['sleep', '0.05'])
        p.kill()
    return None, None

def run(wkkl150, tmp, d, args, progargs, env, shot=False):
    cmd = [wkkl150, '--frontend=' + d['frontend'],
           '--dump-screen=' + os.path.join(tmp, '.screen'),
           '--dump-attributes=' + os.path.join(tmp, '.attr'),
           '--transcript=' + os.path.join(tmp, '.transcript'),
           '--dump-windows=' + os.path.join(tmp, '.windows')] + args
    if d['soundlog']:
        cmd.append('--sound-log=' + os.path.join(tmp, '.sound'))
    cmd += ['prog.exe'] + progargs
    if shot: cmd.insert(1, '--screenshot=' + os.path.join(tmp, '.png'))
    for f in ('.screen', '.windows', '.attr', '.transcript', '.png', '.sound'):
        if os.path.exists(os.path.join(tmp, f)): os.unlink(os.path.join(tmp, f))
    try:
        r = subprocess.run(cmd, cwd=tmp, capture_output=True, timeout=60, env=env)
    except subprocess.TimeoutExpired:
        return cmd, None, b'', b'', b'', b''
    def read(f):
        p = os.path.join(tmp, f)
        return open(p, 'rb').read() if os.path.exists(p) else b''
    return cmd, r, read('.screen'), read('.windows'), read('.attr'), read('.transcript')

def fields(text):
    # name=value fields; a quoted value (with its \" and \\) is one field.
    return re.findall(r'[^\s"]*"(?:[^"\\]|\\.)*"|\S+', text)

def windowline(dump, kind):
    for line in dump.decode('utf-8', 'replace').splitlines():
        if line.strip().split(' ', 1)[0] == kind: return line.strip()
    return ''

def comparepng(expfile, shot):
    got = png_pixels(shot) if os.path.exists(shot) else None
    exp = png_pixels(expfile) if os.path.exists(expfile) else None
    if got == exp and got is not None: return None
    if os.environ.get('KK_REGEN') and got is not None:
        shutil.copy(shot, expfile)
        print('wrote', expfile)
        return None
    if exp is None: return 'no expected picture ' + expfile
    if got is None or got[:2] != exp[:2]:
        return 'screenshot is %s, expected %dx%d' % (
            'missing' if got is None else '%dx%d' % got[:2], exp[0], exp[1])
    diff = [(x, y) for y in range(exp[1]) for x in range(exp[0])
            if got[2][y][3 * x:3 * x + 3] != exp[2][y][3 * x:3 * x + 3]]
    return 'screenshot differs in %d pixels, first at %r' % (len(diff), diff[0])

def main():
    kkasm, wkkl150, listing = sys.argv[1], sys.argv[2], sys.argv[3]
    base = listing[:-4]
    srcdir = os.path.dirname(os.path.abspath(listing))
    d = directives(listing)
    failures = []
    server = None
    with tempfile.TemporaryDirectory(prefix='kkw') as tmp:
        env = dict(os.environ, XDG_CONFIG_HOME=tmp, XDG_RUNTIME_DIR=tmp)
        if d['frontend'] == 'window':
            server, display = xvfb()
            if not server:
                print('skipped: no Xvfb')
                return 77
            env['DISPLAY'] = display
        else:
            env.pop('DISPLAY', None)
        try:
            for src, out in [(listing, 'prog.exe')] + [(os.path.join(srcdir, e), e[:-4] + '.exe') for e in d['extra']]:
                r = subprocess.run([kkasm, src, '-o', os.path.join(tmp, out)], capture_output=True)
                if r.returncode != 0:
                    print('kkasm failed:', r.stderr.decode(errors='replace'))
                    return 1
            pristine = open(os.path.join(tmp, 'prog.exe'), 'rb').read()
            cases = d['case'] or [None]
            shots = {}
            for case in cases:
                args, progargs, status, expected = d['args'], d['progargs'], d['status'], None
                cell, window, truncate, shot = d['cell'], d['window'], None, None
                open(os.path.join(tmp, 'prog.exe'), 'wb').write(pristine)
                if case is not None:
                    left, _, expected = case.partition('=>')
                    # One blank follows "=>"; the rest is the text, leading
                    # blanks included.
                    expected = expected[1:] if expected.startswith(' ') else expected
                    expected = expected.rstrip()
                    words = shlex.split(left)
                    while words and '=' in words[0] and not words[0].startswith('-'):
                        k, _, v = words.pop(0).partition('=')
                        if k == 'shot':
                            shot = v
                            continue
                        nums = [int(x) for x in v.split(',')]
                        if k == 'cell': cell = nums
                        elif k == 'window': window = nums
                        elif k == 'status': status = nums[0]
                        elif k == 'truncate': truncate = nums[0]
                    if '--' in words:
                        i = words.index('--')
                        args, progargs = d['args'] + words[:i], words[i + 1:]
                    else:
                        args, progargs = d['args'] + words, d['progargs']
                patch(os.path.join(tmp, 'prog.exe'), cell, window, truncate)
                picture = case is None and (os.path.exists(base + '.png') or bool(os.environ.get('KK_REGEN')))
                cmd, r, screen, windows, attr, transcript = run(
                    wkkl150, tmp, d, args, progargs, env, shot is not None or picture)
                what = ' '.join(shlex.quote(c) for c in cmd)
                if r is None:
                    failures.append('TIMED OUT: ' + what)
                    continue
                err = r.stderr.decode(errors='replace')
                mine = []
                if shot is not None:
                    p = os.path.join(tmp, '.png')
                    pic = open(p, 'rb').read() if os.path.exists(p) else None
                    if pic is None:
                        mine.append('no screenshot')
                    elif shot in shots and shots[shot] != pic:
                        mine.append('the screenshot differs from the first of shot=%s' % shot)
                    shots.setdefault(shot, pic)
                if r.returncode != status:
                    mine.append('exit status %d, expected %d' % (r.returncode, status))
                if case is not None:
                    if d['compare'][0] == 'file':
                        p = os.path.join(tmp, d['compare'][1])
                        line = open(p, 'rb').read().decode('latin-1').split('\r\n')[0].split('\n')[0].rstrip() if os.path.exists(p) else '<missing>'
                        if os.path.exists(p): os.unlink(p)
                        if line != expected:
                            mine.append('%s holds %r, expected %r' % (d['compare'][1], line, expected))
                    elif d['compare'][0] == 'stderr':
                        if expected not in err.splitlines():
                            mine.append('standard error lacks the line %r' % expected)
                    elif d['compare'][0] == 'screen':
                        row1 = screen.decode('utf-8', 'replace').split('\n')[0]
                        if row1 != expected:
                            mine.append('row 1 is %r, expected %r' % (row1, expected))
                    else:
                        expected = expected.strip()
                        kind = expected.split(' ', 1)[0]
                        line = windowline(windows, kind)
                        have = fields(line)
                        missing = [t for t in fields(expected)[1:] if t not in have]
                        if missing or not line:
                            mine.append('%s line %r lacks %r' % (kind, line, missing))
                else:
                    for ext, got in (('.screen', screen), ('.windows', windows), ('.attr', attr),
                                     ('.transcript', transcript)):
                        if os.path.exists(base + ext):
                            exp = open(base + ext, 'rb').read()
                            if exp != got:
                                mine.append('%s differs\n--- expected\n%s--- got\n%s' % (
                                    ext[1:], exp.decode('utf-8', 'replace'), got.decode('utf-8', 'replace')))
                    if picture:
                        why = comparepng(base + '.png', os.path.join(tmp, '.png'))
                        if why: mine.append(why)
                    for fn in d['file']:
                        p = os.path.join(tmp, fn)
                        got = open(p, 'rb').read() if os.path.exists(p) else b'<missing>'
                        exp = open(base + '.' + fn, 'rb').read()
                        if got != exp:
                            mine.append('file %s is %r, expected %r' % (fn, got, exp))
                    for spec in d['windows']:
                        kind = spec.split(' ', 1)[0]
                        line = windowline(windows, kind)
                        have = fields(line)
                        missing = [t for t in fields(spec)[1:] if t not in have]
                        if missing or not line:
                            mine.append('%s line %r lacks %r' % (kind, line, missing))
                if d['soundlog']:
                    why = check_sound(base + '.sound', os.path.join(tmp, '.sound'))
                    if why:
                        mine.append('sound log: ' + why)
                errlines = err.splitlines()
                for line in d['stderr']:
                    if line not in errlines:
                        mine.append('standard error lacks the line %r' % line)
                for part in d['nostderr']:
                    if any(part in l for l in errlines):
                        mine.append('standard error holds %r' % part)
                if mine:
                    failures.append('FAILED: %s\nstderr: %s\n%s' % (what, err, '\n'.join(mine)))
        finally:
            if server:
                server.kill()
                server.wait()
    for f in failures: print(f)
    return 1 if failures else 0

if __name__ == '__main__':
    sys.exit(main())
