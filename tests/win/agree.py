#!/usr/bin/env python3
"""The two runtimes agree: every text-mode program test of tests/programs is
run by kkl150 (--frontend=stream, its standard output) and by wkkl150
(--frontend=headless --transcript=FILE); the transcript, the exit status and
every file the program leaves behind must be the same.

    agree.py KKASM KKL150 WKKL150 PROGRAMS DIFFERENCES [DIR/ | DIR/NAME ...]

(the tests of the folders DIR/ and the tests DIR/NAME given; all without).

A fatal error is reported differently by design: kkl150 writes its report
on the console (" runtime error N at P " and the wait line), wkkl150 shows
a message box (standard error: `wkkl150: message box "Runtime Error":
Runtime Error N at P`). The report is taken off kkl150's transcript and the
same box must be on wkkl150's standard error; the rest must agree. A run
refused before the program starts (status 2) writes no transcript.

DIFFERENCES lists the tests whose results are expected to differ, one line
each: `DIR/NAME  reason`. Such a test must still differ (a test that has
come to agree is reported, so that the table stays true); a test not listed
must agree.

A text-mode test is one that runs in the stream front end with options both
runtimes take, and uses no statement or function of the graphics screens,
native controls, the mouse, sound or serial ports (they have tests of their
own).
"""
import os, re, shlex, shutil, subprocess, sys, tempfile
from concurrent.futures import ThreadPoolExecutor

NOT_TEXT = {
    # graphics screens, pictures and fonts
    'screen', 'line', 'circle', 'paint', 'pset', 'preset', 'gget', 'gput', 'palette',
    'loadbmp', 'storebmp', 'mkfont', 'selfont',
    # native controls and the mouse
    'button', 'delbutton', 'markbutton', 'unmarkbutton', 'menubar', 'menuitem', 'menugrey',
    'dialog', 'opendlg', 'savedlg',
    # devices of their own tests
    'sound', 'setcom', 'shell',
}
NOT_TEXT_FUNCS = ('mouseon', 'mousex', 'mousey', 'mouseb', 'point', 'point1', 'fontmetric',
                  'system', 'bmpheader', 'bmpcolors', 'dlgresult$', 'font$', 'comstat')
KKL150_ONLY = ('--charset', '--adapter', '--scale', '--fullscreen', '--aspect', '--sound-log')
SKIP_DIRS = {'graphics', 'controls', 'bmp', 'serial'}


def unescape(s):
    return s.encode('latin-1').decode('unicode_escape').encode('latin-1')


def directives(listing):
    d = {'args': [], 'progargs': [], 'stdin': None, 'frontend': 'stream', 'extra': [],
         'readonly': []}
    body = []
    with open(listing, encoding='latin-1') as f:
        lines = f.read().splitlines()
    head = True
    for line in lines:
        s = line.strip()
        if head and s.startswith(';'):
            key, sep, val = s[1:].strip().partition(':')
            key, val = key.strip(), val.strip()
            if not sep or key not in d:
                continue
            if key in ('args', 'progargs'):
                d[key] += shlex.split(val)
            elif key == 'stdin':
                d['stdin'] = (d['stdin'] or b'') + unescape(val)
            elif key == 'frontend':
                d['frontend'] = val
            else:
                d[key].append(val)
            continue
        if s:
            head = False
        body.append(s.split(';', 1)[0])
    return d, body


def is_text_mode(path, d, body):
    if os.path.basename(os.path.dirname(path)) in SKIP_DIRS:
        return False
    if d['frontend'] != 'stream':
        return False
    if any(a.startswith(KKL150_ONLY) or a.startswith('--com') for a in d['args']):
        return False
    for s in body:
        words = s.split()
        if not words:
            continue
        if words[0] in NOT_TEXT:
            return False
        for fn in NOT_TEXT_FUNCS:
            if re.search(r'fn:' + re.escape(fn) + r'(\W|$)', s):
                return False
    for e in d['extra']:
        ed, eb = directives(os.path.join(os.path.dirname(path), e))
        if not is_text_mode(path, ed, eb):
            return False
    return True


REPORT = re.compile(rb' runtime error (\d+) at (\d+) \n\n Waiting for input\.\.\. $')


def keys_of_stdin(data):
    """The stream front end's standard input (UTF-8) as a key script: a line
    end (LF, CR or CR LF) is Enter, a brace is written as {{}."""
    out, i = [], 0
    text = data.decode('utf-8', 'surrogateescape')
    while i < len(text):
        c = text[i]
        if c == '\r':
            out.append('{Enter}')
            if text[i + 1:i + 2] == '\n':
                i += 1
        elif c == '\n':
            out.append('{Enter}')
        elif c == '{':
            out.append('{{}')
        else:
            out.append(c)
        i += 1
    return ''.join(out)


def leftfiles(folder):
    got = {}
    for root, _, files in os.walk(folder):
        for fn in files:
            p = os.path.join(root, fn)
            rel = os.path.relpath(p, folder)
            if rel.endswith('.exe'):
                continue
            with open(p, 'rb') as f:
                got[rel] = f.read()
    return got


def run_one(kkasm, kkl150, wkkl150, listing, d):
    name = os.path.basename(listing)[:-4]
    srcdir = os.path.dirname(listing)
    results = []
    for runtime in ('kkl150', 'wkkl150'):
        # The transcript goes beside the program's folder, not into it,
        # where a directory listing would find it.
        with tempfile.TemporaryDirectory(prefix='kka') as top:
            tmp = os.path.join(top, 'run')
            os.mkdir(tmp)
            transcript = os.path.join(top, 'transcript')
            for fn in os.listdir(srcdir):
                if fn.startswith(name + '.in.'):
                    shutil.copy(os.path.join(srcdir, fn), os.path.join(tmp, fn[len(name) + 4:]))
            for fn in d['readonly']:
                os.chmod(os.path.join(tmp, fn), 0o444)
            for src, out in [(listing, 'prog.exe')] + [
                    (os.path.join(srcdir, e), e[:-4] + '.exe') for e in d['extra']]:
                r = subprocess.run([kkasm, src, '-o', os.path.join(tmp, out)], capture_output=True)
                if r.returncode != 0:
                    return None, 'kkasm failed: ' + r.stderr.decode(errors='replace')
            stdin = d['stdin'] if d['stdin'] is not None else b''
            if runtime == 'kkl150':
                cmd = [kkl150, '--frontend=stream'] + d['args'] + ['prog.exe'] + d['progargs']
            else:
                args = list(d['args'])
                if d['stdin'] is not None and not any(
                        a.startswith(('--keys=', '--keys-file=')) for a in args):
                    args.append('--keys=' + keys_of_stdin(d['stdin']))
                cmd = [wkkl150, '--frontend=headless', '--transcript=' + transcript] + args + [
                    'prog.exe'] + d['progargs']
                stdin = b''
            env = dict(os.environ, QT_QPA_PLATFORM='offscreen')
            try:
                r = subprocess.run(cmd, cwd=tmp, input=stdin, capture_output=True, timeout=60,
                                   env=env)
            except subprocess.TimeoutExpired:
                return None, 'timed out: ' + ' '.join(cmd)
            if runtime == 'kkl150':
                text = r.stdout
            elif os.path.exists(transcript):
                text = open(transcript, 'rb').read()
            else:
                text = b'' if r.returncode == 2 else b'<no transcript>'
            results.append((r.returncode, text, leftfiles(tmp), r.stderr))
    (s1, t1, f1, _), (s2, t2, f2, e2) = results
    diffs = []
    m = REPORT.search(t1)
    if m:
        t1 = t1[:m.start()]
        box = 'wkkl150: message box "Runtime Error": Runtime Error %s at %s' % (
            m.group(1).decode(), m.group(2).decode())
        if box not in e2.decode(errors='replace').splitlines():
            diffs.append('standard error lacks the line %r' % box)
    if s1 != s2:
        diffs.append('exit status %d (kkl150) and %d (wkkl150)' % (s1, s2))
    if t1 != t2:
        diffs.append('transcripts differ\n--- kkl150\n%r\n--- wkkl150\n%r' % (t1, t2))
    for fn in sorted(set(f1) | set(f2)):
        if f1.get(fn) != f2.get(fn):
            diffs.append('file %s differs: %r / %r' % (fn, f1.get(fn, b'<missing>')[:200],
                                                      f2.get(fn, b'<missing>')[:200]))
    if diffs:
        diffs.append('wkkl150 standard error: ' + e2.decode(errors='replace'))
    return diffs, None


def main():
    kkasm, kkl150, wkkl150, programs, table = map(os.path.abspath, sys.argv[1:6])
    only = sys.argv[6:]

    def chosen(name):
        return not only or any(name == o or (o.endswith('/') and name.startswith(o)) for o in only)
    expected = {}
    for line in open(table, encoding='utf-8'):
        line = line.strip()
        if line and not line.startswith('#'):
            name, _, reason = line.partition(' ')
            expected[name] = reason.strip()
    tests = []
    for sub in sorted(os.listdir(programs)):
        folder = os.path.join(programs, sub)
        if not os.path.isdir(folder):
            continue
        for fn in sorted(os.listdir(folder)):
            # Listings named *.part.kks are only extras of another test.
            if not fn.endswith('.kks') or fn.endswith('.part.kks'):
                continue
            listing = os.path.join(folder, fn)
            name = sub + '/' + fn[:-4]
            if not chosen(name):
                continue
            d, body = directives(listing)
            if is_text_mode(listing, d, body):
                tests.append((name, listing, d))
    names = {n for n, _, _ in tests}
    failures = []
    for n in expected:
        if n not in names and chosen(n):
            failures.append('%s: listed as different, but it is no text-mode program test' % n)
    with ThreadPoolExecutor(max_workers=2) as pool:
        runs = {n: pool.submit(run_one, kkasm, kkl150, wkkl150, l, d) for n, l, d in tests}
        for n, _, _ in tests:
            diffs, err = runs[n].result()
            if err:
                failures.append('%s: %s' % (n, err))
            elif diffs and n not in expected:
                failures.append('%s: the runtimes differ:\n  %s' % (n, '\n  '.join(diffs)))
            elif not diffs and n in expected:
                failures.append('%s: listed as different (%s), but the runtimes agree' %
                                (n, expected[n]))
    print('%d text-mode program tests, %d of them expected to differ' % (
        len(tests), len([n for n in expected if n in names])))
    for f in failures:
        print('FAILED:', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
