#!/usr/bin/env python3
"""Runs one program test: assembles a listing with kkasm, runs it with kkl150
in a fresh temporary folder and compares everything observable.

Directives in the listing's leading comment lines (all optional):
  ; args: OPTIONS...      options for kkl150 before the program (shell words)
  ; progargs: ARGS...     arguments after the program
  ; stdin: TEXT           standard input (\\n, \\r, \\xHH escapes)
  ; status: N             expected exit status (default 0)
  ; frontend: NAME        default stream
  ; extra: OTHER.kks      another listing assembled beside it (as OTHER.exe)
  ; file: NAME            compare the file NAME left in the folder with TEST.NAME
  ; nofile: NAME          NAME must not exist afterwards
  ; readonly: NAME        make NAME (copied from TEST.in.NAME) read-only before the run
  ; soundlog: yes         check the --sound-log against TEST.sound (see below)
  ; stderr: TEXT          a line standard error must hold (one directive a line)
  ; stderrpart: TEXT      text some line of standard error must contain
Expected results beside the listing: TEST.out (standard output, exact bytes),
TEST.screen (--dump-screen), TEST.attr (--dump-attributes), TEST.png
(--screenshot, compared pixel by pixel). Files named TEST.in.NAME are copied
into the folder as NAME before the run.

TEST.sound lists the tones as "FREQUENCY DURATION" lines. The log's start
ticks are checked too: a tone starts once the one before it has run out,
that is 1 or 2 ticks after its duration has passed.

With KK_REGEN=1 in the environment a missing or different TEST.png is
written from the run instead (look at it before committing it).
"""
import os, shlex, shutil, subprocess, sys, tempfile

from pngread import png_pixels

def check_sound(expfile, logfile):
    exp = [tuple(map(int, l.split())) for l in open(expfile) if l.strip()]
    got = [tuple(map(int, l.split())) for l in open(logfile)] if os.path.exists(logfile) else []
    if [(f, d) for f, _, d in got] != exp:
        return 'tones %r, expected %r' % ([(f, d) for f, _, d in got], exp)
    for (f0, t0, d0), (f1, t1, d1) in zip(got, got[1:]):
        if not t0 + d0 + 1 <= t1 <= t0 + d0 + 2:
            return 'tone at tick %d follows one of %d ticks at %d' % (t1, d0, t0)
    return None

def unescape(s):
    return s.encode('latin-1').decode('unicode_escape').encode('latin-1')

def main():
    kkasm, kkl150, listing = sys.argv[1], sys.argv[2], sys.argv[3]
    base = listing[:-4]
    name = os.path.basename(base)
    srcdir = os.path.dirname(os.path.abspath(listing))
    d = {'args': [], 'progargs': [], 'stdin': None, 'status': 0, 'frontend': 'stream',
         'extra': [], 'file': [], 'nofile': [], 'readonly': [], 'soundlog': [], 'stderr': [], 'stderrpart': []}
    with open(listing, encoding='latin-1') as f:
        for line in f:
            line = line.strip()
            if not line.startswith(';'):
                if line: break
                continue
            body = line[1:].strip()
            key, sep, val = body.partition(':')
            key = key.strip()
            if not sep or key not in d: continue
            val = val.strip()
            if key in ('args', 'progargs'): d[key] += shlex.split(val)
            elif key == 'stdin': d['stdin'] = (d['stdin'] or b'') + unescape(val)
            elif key == 'status': d['status'] = int(val)
            elif key == 'frontend': d['frontend'] = val
            else: d[key].append(val)
    failures = []
    with tempfile.TemporaryDirectory(prefix='kkt') as tmp:
        for fn in os.listdir(srcdir):
            if fn.startswith(name + '.in.'):
                shutil.copy(os.path.join(srcdir, fn), os.path.join(tmp, fn[len(name) + 4:]))
        for fn in d['readonly']:
            os.chmod(os.path.join(tmp, fn), 0o444)
        for src, out in [(listing, 'prog.exe')] + [(os.path.join(srcdir, e), e[:-4] + '.exe') for e in d['extra']]:
            r = subprocess.run([kkasm, src, '-o', os.path.join(tmp, out)], capture_output=True)
            if r.returncode != 0:
                print('kkasm failed:', r.stderr.decode(errors='replace'))
                return 1
        cmd = [kkl150, '--frontend=' + d['frontend'],
               '--dump-screen=' + os.path.join(tmp, '.screen'),
               '--dump-attributes=' + os.path.join(tmp, '.attr')] + d['args']
        if os.path.exists(base + '.png') or os.environ.get('KK_REGEN'):
            cmd.append('--screenshot=' + os.path.join(tmp, '.png'))
        if d['soundlog']:
            cmd.append('--sound-log=' + os.path.join(tmp, '.sound'))
        cmd += ['prog.exe'] + d['progargs']
        try:
            r = subprocess.run(cmd, cwd=tmp, input=d['stdin'] if d['stdin'] is not None else b'',
                               capture_output=True, timeout=30)
        except subprocess.TimeoutExpired:
            print('TIMED OUT:', ' '.join(cmd))
            return 1
        if r.returncode != d['status']:
            failures.append('exit status %d, expected %d' % (r.returncode, d['status']))
        def check(expfile, got, what):
            if os.path.exists(expfile):
                exp = open(expfile, 'rb').read()
                if exp != got:
                    failures.append('%s differs\n--- expected\n%r\n--- got\n%r' % (what, exp, got))
        check(base + '.out', r.stdout, 'standard output')
        for ext, f in (('.screen', '.screen'), ('.attr', '.attr')):
            p = os.path.join(tmp, f)
            check(base + ext, open(p, 'rb').read() if os.path.exists(p) else b'', ext[1:])
        shot = os.path.join(tmp, '.png')
        if os.path.exists(shot):
            got = png_pixels(shot)
            exp = png_pixels(base + '.png') if os.path.exists(base + '.png') else None
            if got != exp:
                if os.environ.get('KK_REGEN'):
                    shutil.copy(shot, base + '.png')
                    print('wrote', base + '.png')
                elif exp is None:
                    failures.append('no expected picture ' + base + '.png')
                elif got is None or got[:2] != exp[:2]:
                    failures.append('screenshot is %s, expected %dx%d' % (
                        'unreadable' if got is None else '%dx%d' % got[:2], exp[0], exp[1]))
                else:
                    diff = [(x, y) for y in range(exp[1]) for x in range(exp[0])
                            if got[2][y][3 * x:3 * x + 3] != exp[2][y][3 * x:3 * x + 3]]
                    failures.append('screenshot differs in %d pixels, first at %r' % (len(diff), diff[0]))
        if d['soundlog']:
            why = check_sound(base + '.sound', os.path.join(tmp, '.sound'))
            if why:
                failures.append('sound log: ' + why)
        for fn in d['file']:
            p = os.path.join(tmp, fn)
            got = open(p, 'rb').read() if os.path.exists(p) else b'<missing>'
            check(base + '.' + fn, got, 'file ' + fn)
        errlines = r.stderr.decode(errors='replace').splitlines()
        for line in d['stderr']:
            if line not in errlines:
                failures.append('standard error lacks the line %r' % line)
        for part in d['stderrpart']:
            if not any(part in l for l in errlines):
                failures.append('standard error lacks %r' % part)
        for fn in d['nofile']:
            if os.path.exists(os.path.join(tmp, fn)):
                failures.append('file %s exists' % fn)
        if failures:
            print('FAILED:', ' '.join(shlex.quote(c) for c in cmd))
            print('stderr:', r.stderr.decode(errors='replace'))
            for f in failures: print(f)
            return 1
    return 0

if __name__ == '__main__':
    sys.exit(main())
