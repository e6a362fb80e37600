#!/usr/bin/env python3
"""Damaged and hostile program files run by wkkl150 headless, as kkl150's
are: none may crash or hang it; each run ends in a numbered error with its
message box, or in a defined way out.

usage: robust_test.py KKASM WKKL150 CASE
Cases:
  bad      files that hold no program (missing, a folder, empty, text, the
           launcher alone, noise, cut inside the header): status 235, the
           message box and the reason on standard error; a statement stream
           cut short runs as it stands after one warning
  mutated  the test listings assembled, then bytes of their images changed,
           inserted and removed (seeded); cuts of the image; noise shaped
           like an image
"""
import os, random, re, subprocess, sys, tempfile
from concurrent.futures import ThreadPoolExecutor

PREFIX = 19697
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def fail(msg):
    print('FAIL: ' + msg)
    sys.exit(1)


def assemble(kkasm, listing, out):
    r = subprocess.run([kkasm, listing, '-o', out], capture_output=True)
    return r.returncode == 0


def stream_length(data):
    """The length of the statement stream, found by walking the image's
    fields up to its length record."""
    count = lambda at: data[at + 2] << 8 | data[at + 3]
    at = PREFIX + 4 + 16 + 30 + 20
    at += 4 + 8 * data[at + 3]  # the user function table
    at += 6 * 4                  # the variable counts, reserved and array count
    for width in (10, 15, 13, 1, 1):  # the constant pools, literal bytes, literal table
        at += 4 + width * count(at)
    at += 4                      # the first DATA position
    if at + 4 + count(at) != len(data):
        fail('the statement stream does not end the file')
    return count(at)


def sandbox(tmp):
    """The environment of a run: nothing of the machine's to reach. The
    program's files stay in its folder, serial ports name missing files,
    commands find no programs, the configuration file is a private one."""
    empty = os.path.join(tmp, 'nothing')
    os.makedirs(empty, exist_ok=True)
    env = {k: v for k, v in os.environ.items() if not k.startswith('KK_')}
    env.update(PATH=empty, HOME=tmp, XDG_CONFIG_HOME=tmp, QT_QPA_PLATFORM='offscreen')
    coms = ['--com%d=%s' % (n, os.path.join(tmp, 'nocom%d' % n)) for n in range(1, 5)]
    return env, coms + ['--printer=' + os.path.join(tmp, 'printer.txt')]


def run(wkkl, args, cwd, env, limit=60):
    try:
        return subprocess.run([wkkl, '--frontend=headless'] + args, capture_output=True, cwd=cwd, env=env,
                              stdin=subprocess.DEVNULL, timeout=limit)
    except subprocess.TimeoutExpired:
        return None


BOX = re.compile(r'^wkkl150: message box "(Runtime Error|Initialization Error)": Runtime Error (?:# )?(\d+)')


def judge(name, r, timeout_status=124):
    """None when the run ended well: a status of its own or a numbered error
    whose message box was written; else what went wrong."""
    if r is None:
        return '%s: no end within 60 s (a hang)' % name
    err = r.stderr.decode('latin-1')
    if r.returncode < 0:
        return '%s: killed by signal %d; standard error %r' % (name, -r.returncode, err[-800:])
    for bad in ('AddressSanitizer', 'LeakSanitizer', 'runtime error:', 'terminate called', 'QWidget::'):
        if bad in err:
            return '%s: %r on standard error: %r' % (name, bad, err[-1500:])
    boxes = [m for m in map(BOX.match, err.splitlines()) if m]
    if r.returncode in (0, timeout_status) and not boxes:
        return None
    if not boxes:
        return '%s: status %d without a message box; standard error %r' % (name, r.returncode, err[-800:])
    number = int(boxes[-1].group(2))
    if r.returncode != number & 255:
        return '%s: status %d after error %d' % (name, r.returncode, number)
    return None


def not_programs(data):
    """Files that hold no program: name -> (contents, the reason's words)."""
    header = len(data) - stream_length(data)
    noimage, cut = 'it holds no program image', 'its program image ends inside its header'
    return {'empty.exe': (b'', noimage), 'text.exe': (b'hello world\n', noimage),
            'prefix.exe': (data[:PREFIX], noimage),
            'random.exe': (random.Random(24).randbytes(30000), cut),
            'cut30.exe': (data[:PREFIX + 30], cut), 'cutlen.exe': (data[:header - 1], cut)}


def case_bad(kkasm, wkkl, tmp):
    env, extra = sandbox(tmp)
    prog = os.path.join(tmp, 'loop.exe')
    if not assemble(kkasm, os.path.join(HERE, 'robust_loop.part.kks'), prog):
        fail('robust_loop.part.kks does not assemble')
    data = open(prog, 'rb').read()
    folder = os.path.join(tmp, 'afolder')
    os.mkdir(folder)
    missing = os.path.join(tmp, 'nosuch.exe')
    cases = [(missing, 'cannot open %s: No such file or directory' % missing),
             (folder, '%s is a folder, not a program file' % folder)]
    for name, (content, why) in not_programs(data).items():
        open(os.path.join(tmp, name), 'wb').write(content)
        size = len(content)
        cases.append((name, 'cannot load %s: %s' % (name, why)
                      + (' (the file has %d bytes; a program file is the 19697-byte launcher followed by the image)'
                         % size if 'no program image' in why else ', before the statement stream (the file has %d bytes)' % size)))
    for path, why in cases:
        r = run(wkkl, extra + ['--timeout=5', path], tmp, env)
        problem = judge(path, r)
        if problem: fail(problem)
        lines = r.stderr.decode().splitlines()
        box = 'wkkl150: message box "Initialization Error": Runtime Error # 235'
        if r.returncode != 235 or box not in lines or 'wkkl150: ' + why not in lines:
            fail('%s: status %d, standard error %r; wanted 235, %r and %r' % (path, r.returncode, lines, box, why))
    # A statement stream cut short runs what is there, after one warning.
    length = stream_length(data)
    open(os.path.join(tmp, 'cutstream.exe'), 'wb').write(data[:-3])
    r = run(wkkl, extra + ['--timeout=0.5', 'cutstream.exe'], tmp, env)
    want = ('wkkl150: warning: cutstream.exe: the statement stream ends early (%d of its %d bytes are there); '
            'running it as it stands\n' % (length - 3, length))
    if r is None or r.returncode != 124 or r.stderr.decode() != want:
        fail('a cut statement stream: %s; wanted 124 and %r' % (r and (r.returncode, r.stderr), want))
    # The whole file draws no warning.
    r = run(wkkl, extra + ['--timeout=0.5', 'loop.exe'], tmp, env)
    if r is None or r.returncode != 124 or r.stderr:
        fail('a whole program file: %s' % (r and (r.returncode, r.stderr)))
    print('%d files that hold no program refused; a cut stream runs as it stands' % len(cases))


def images(kkasm, tmp):
    """The program files of every test listing that assembles alone."""
    listings = []
    for top in ('tests/programs', 'tests/win', 'examples'):
        for d, _, files in os.walk(os.path.join(ROOT, top)):
            listings += [os.path.join(d, f) for f in files if f.endswith('.kks')]
    out = []
    for k, l in enumerate(sorted(listings)):
        p = os.path.join(tmp, 'src%03d.exe' % k)
        if assemble(kkasm, l, p):
            out.append((os.path.relpath(l, ROOT), open(p, 'rb').read()))
        if os.path.exists(p): os.remove(p)
    return out


def mutants(sources, rng, count):
    """(name, bytes): seeded edits of the images as listing_test makes them
    for kkdis, cuts of the images, and noise shaped like an image."""
    r = lambda n: rng.randrange(n)
    for i in range(count):
        src, f = sources[r(len(sources))]
        # Half of them keep the header and change bytes of the statement
        # stream only, so that the program runs into what was changed.
        instream = i % 2 == 0
        start = len(f) - stream_length(f) if instream else PREFIX
        f = bytearray(f)
        edits = []
        for _ in range(r(8) + 1):
            at = start + r(len(f) - start)
            kind = 0 if instream else r(3)
            if kind == 0: f[at] = r(256)
            elif kind == 1: f.insert(at, r(256))
            else: del f[at]
            edits.append((kind, at))
        yield '%s mutated %s' % (src, edits), bytes(f)
    for i in range(count // 4):
        src, f = sources[r(len(sources))]
        n = PREFIX + r(len(f) - PREFIX)
        yield '%s cut at %d' % (src, n), f[:n]
    for i in range(count // 8):
        f = bytearray(PREFIX + r(600))
        for k in range(PREFIX, len(f)):
            f[k] = r(256) if r(4) else r(8)
        yield 'noise %d' % i, bytes(f)


def case_mutated(kkasm, wkkl, tmp):
    sources = images(kkasm, tmp)
    if len(sources) < 20:
        fail('only %d test listings assemble' % len(sources))
    seed = int(os.environ.get('KK_ROBUST_SEED', '150'))
    count = int(os.environ.get('KK_ROBUST_COUNT', '120'))
    cases = list(mutants(sources, random.Random(seed), count))

    def one(k):
        name, data = cases[k]
        folder = os.path.join(tmp, 'run%03d' % k)
        os.mkdir(folder)
        env, extra = sandbox(folder)
        open(os.path.join(folder, 'prog.exe'), 'wb').write(data)
        # No key script: a key wait ends the run once it has run out, and
        # every message box is answered at once.
        r = run(wkkl, extra + ['--timeout=2', 'prog.exe'], folder, env)
        return judge('%s (seed %d, case %d)' % (name, seed, k), r), r and r.returncode

    with ThreadPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(one, range(len(cases))))
    problems = [p for p, _ in results if p]
    if problems:
        fail('%d of %d damaged files:\n  ' % (len(problems), len(cases)) + '\n  '.join(problems[:10]))
    statuses = {}
    for _, status in results:
        statuses[status] = statuses.get(status, 0) + 1
    print('%d damaged files, every run ended well; exit statuses: %s'
          % (len(cases), ', '.join('%s x%d' % kv for kv in sorted(statuses.items()))))


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    kkasm, wkkl, case = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    with tempfile.TemporaryDirectory(prefix='kkrobust.') as tmp:
        {'bad': case_bad, 'mutated': case_mutated}[case](kkasm, wkkl, tmp)


if __name__ == '__main__':
    main()
