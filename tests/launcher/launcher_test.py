#!/usr/bin/env python3
"""Tests of our launcher and kkstub, run as a person would use them.

usage: launcher_test.py KKASM KKSTUB KKL150 BUILDDIR CASE [WKKL150]
WKKL150 is given when the build has it; install and deb then look for it.
Cases:
  prefix   the launcher's size and layout; wrap, image and icon round trips;
           the default icon and icons at other sizes
  bad      hostile input and output: folders, empty, short and endless
           files, wrong prefix sizes, unknown launchers, missing or broken
           images, icons that are not PNG, outputs that cannot be written, a
           file-size limit, the output being the input
  run      ./prog ARG... in a pipe: COMMAND$ by the real kkl150, arguments
           as data, runtimes beside the file and on PATH, KK_RUNTIME, the
           Windows runtime's arguments (a stand-in records them), a missing
           runtime
  tmux     ./prog A B in a terminal (tmux): kkl150, COMMAND$ "A B "
  xvfb     ./prog A B started without a terminal on an X display (Xvfb):
           wkkl150 when it is there, else kkl150 in its window
  install  cmake --install into a temporary prefix: every file is there, the
           installed tools work, the man pages are sound, xdg-mime knows
           program files by their bytes, the desktop opens them with the
           runtime the entry names, the thumbnailer entry gives their icons
  deb      cpack -G DEB, looked at with dpkg-deb and lintian and unpacked
           into a temporary folder, never installed: the same checks as
           install, and the package's dependencies
Exit status 77 (skipped) when a tool the case needs is missing.
"""
import json, os, re, shutil, stat, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77
PREFIX = 19697
ICON = 16384
MIME = 'application/x-kettlekiln-program'


def fail(msg):
    print('FAILED:', msg)
    sys.exit(1)


def skip(msg):
    print('skipped:', msg)
    sys.exit(SKIP)


def check(cond, msg):
    if not cond:
        fail(msg)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def write(path, data, mode=None):
    with open(path, 'wb') as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def wait_for(pred, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        if pred():
            return True
        time.sleep(0.05)
    return False


class Env:
    def __init__(self, argv, tmp):
        self.kkasm, self.kkstub, self.kkl150, self.build = argv[:4]
        self.wkkl150 = argv[4] if len(argv) > 4 else None
        self.tmp = tmp
        self.image_prog = os.path.join(tmp, 'cmdfile.exe')
        subprocess.run([self.kkasm, os.path.join(HERE, 'cmdfile.kks'), '-o', self.image_prog], check=True)

    def stub(self, *args, ok=True):
        r = subprocess.run([self.kkstub] + list(args), capture_output=True)
        if ok and r.returncode != 0:
            fail('kkstub %s: status %d: %s' % (' '.join(args), r.returncode, r.stderr.decode()))
        return r

    def wrapped(self, folder, name='prog'):
        """A program file made by kkstub in folder; it writes COMMAND$ to CMD.TXT."""
        os.makedirs(folder, exist_ok=True)
        out = os.path.join(folder, name)
        self.stub('wrap', self.image_prog, '-o', out)
        return out


def command_text(folder):
    """The COMMAND$ that the program wrote to CMD.TXT in folder, or None."""
    path = os.path.join(folder, 'CMD.TXT')
    if not os.path.exists(path):
        return None
    m = re.match(rb'\[(.*)\]\r\n', read(path), re.S)
    check(m, 'CMD.TXT is not what the program writes: %r' % read(path))
    return m.group(1).decode('latin-1')


def stand_in(path, record):
    """A runtime stand-in at path that records its arguments in record (JSON)."""
    write(path, ('#!%s\nimport json, sys\njson.dump(sys.argv[1:], open(%r, "w"))\n'
                 % (sys.executable, record)).encode(), 0o755)


def png_rgba(path):
    """(width, height, pixels as (r, g, b, a)) of an 8-bit RGBA PNG with unfiltered rows."""
    import struct, zlib
    data = read(path)
    check(data[:8] == b'\x89PNG\r\n\x1a\n', path + ' is not a PNG file')
    pos, idat = 8, b''
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
            check((depth, ctype) == (8, 6), path + ' is not 8-bit RGBA')
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = 4 * w + 1
    check(all(raw[y * stride] == 0 for y in range(h)), path + ' has filtered rows')
    return w, h, [tuple(raw[y * stride + 1 + 4 * x:y * stride + 5 + 4 * x]) for y in range(h) for x in range(w)]


def make_png(path, w, h, pixels):
    """Writes an 8-bit RGBA PNG of pixels (tuples r, g, b, a), rows top first."""
    import struct, zlib
    raw = b''.join(b'\0' + bytes(c for p in pixels[y * w:(y + 1) * w] for c in p) for y in range(h))

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    write(path, b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
          chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def mz_program(env, path):
    """A program file with an MZ-style launcher: an executable that names the
    runtimes it starts, the icon at 16384, the image after 19697 bytes."""
    prefix = bytearray(PREFIX)
    prefix[0:2] = b'MZ'
    text = b'kkl150 .exe\0Runtime library KKL150 .EXE not found$\0wkkl150.exe\0'
    prefix[0x200:0x200 + len(text)] = text
    bare = os.path.join(env.tmp, 'bare.bin')
    env.stub('launcher', '-o', bare)
    prefix[ICON:ICON + 1024] = read(bare)[ICON:ICON + 1024]
    write(path, bytes(prefix) + read(env.image_prog)[PREFIX:])


# ---- prefix: layout and round trips ----

def case_prefix(env):
    bare = os.path.join(env.tmp, 'launcher.bin')
    env.stub('launcher', '-o', bare)
    p = read(bare)
    check(len(p) == PREFIX, 'the launcher is %d bytes, not %d' % (len(p), PREFIX))
    check(p.startswith(b'#!/bin/sh\n'), 'the launcher does not start with #!/bin/sh')
    script_end = p.find(b'\nexit 127\n')
    check(0 < script_end < ICON, 'the script does not end with exit before the icon')
    check(b'\0' not in p[:ICON], 'the script part holds NUL bytes')
    hdr = p[ICON:ICON + 40]
    check(int.from_bytes(hdr[0:4], 'little') == 40 and int.from_bytes(hdr[4:8], 'little') == 32
          and hdr[14] == 4, 'no 32x32 4-bit icon image header at 16384')

    image = read(env.image_prog)[PREFIX:]
    img = os.path.join(env.tmp, 'image.bin')
    write(img, image)
    prog = os.path.join(env.tmp, 'prog')
    env.stub('wrap', img, '-o', prog)
    data = read(prog)
    check(data[:PREFIX] == p and data[PREFIX:] == image, 'wrap of an image is not launcher + image')
    check(os.stat(prog).st_mode & stat.S_IXUSR, 'the wrapped program is not executable')

    # image then wrap is the identity on the image; rewrapping keeps it too
    back = os.path.join(env.tmp, 'back.bin')
    env.stub('image', prog, '-o', back)
    check(read(back) == image, 'image of a wrapped file differs from the image wrapped')
    mz = os.path.join(env.tmp, 'MZPROG.EXE')
    mz_program(env, mz)
    for src in (env.image_prog, mz, prog):
        again = os.path.join(env.tmp, 'again')
        env.stub('wrap', src, '-o', again)
        check(read(again)[PREFIX:] == read(src)[PREFIX:], 'rewrapping %s changed its image' % src)
        check(read(again)[:PREFIX] == p, 'rewrapping %s did not give our launcher' % src)
    env.stub('wrap', prog, '-o', prog)  # in place
    check(read(prog) == data, 'rewrapping a file onto itself changed it')

    # the icon read back equals the icon given: a picture of 16 colours and
    # transparency, and one of 40x40 scaled down by nearest pixel
    cols = [(r, g, b, 255) for r, g, b in [(0, 0, 0), (255, 255, 255), (200, 30, 30), (10, 120, 240),
                                            (250, 200, 0), (90, 90, 90), (0, 160, 80), (140, 60, 20),
                                            (255, 128, 192), (30, 30, 90), (170, 170, 170), (60, 220, 220),
                                            (120, 0, 160), (240, 240, 120), (20, 80, 20)]]
    pix = [(0, 0, 0, 0) if (x + y) % 7 == 0 else cols[(x * 3 + y * 5) % len(cols)]
           for y in range(32) for x in range(32)]
    given = os.path.join(env.tmp, 'given.png')
    make_png(given, 32, 32, pix)
    withicon = os.path.join(env.tmp, 'withicon')
    env.stub('wrap', prog, '-o', withicon, '--icon', given)
    check(read(withicon)[PREFIX:] == image, '--icon changed the image')
    shown = os.path.join(env.tmp, 'shown.png')
    env.stub('icon', withicon, '-o', shown)
    w, h, got = png_rgba(shown)
    check((w, h) == (32, 32), 'the icon read back is %dx%d' % (w, h))
    check(got == pix, 'the icon read back differs from the icon given')
    # rewrapping keeps the icon of the file rewrapped
    keep = os.path.join(env.tmp, 'keep')
    env.stub('wrap', withicon, '-o', keep)
    check(read(keep)[ICON:ICON + 1024] == read(withicon)[ICON:ICON + 1024], 'rewrapping lost the icon')

    big = [cols[(x // 5 + y // 5) % len(cols)] for y in range(40) for x in range(40)]
    make_png(given, 40, 40, big)
    env.stub('wrap', prog, '-o', withicon, '--icon', given)
    env.stub('icon', withicon, '-o', shown)
    _, _, got = png_rgba(shown)
    want = [big[(y * 40 // 32) * 40 + x * 40 // 32] for y in range(32) for x in range(32)]
    check(got == want, 'a 40x40 icon is not scaled by nearest pixel')

    # a file whose launcher holds no icon (kkasm's zeros) shows the default
    # icon, the launcher's own; other sizes scale by the nearest pixel
    _, _, ours = png_rgba(os.path.join(env.build, 'launcher', 'kettlekiln.png'))
    env.stub('icon', env.image_prog, '-o', shown)
    w, h, got = png_rgba(shown)
    check((w, h) == (32, 32) and got == ours, 'a file without an icon does not give the default icon')
    check(len(set(got)) > 2, 'the default icon is blank')
    for n in (128, 20, 1):
        env.stub('icon', withicon, '-o', shown, '--size', str(n))
        w, h, got = png_rgba(shown)
        want = [big[(y * 32 // n * 40 // 32) * 40 + x * 32 // n * 40 // 32] for y in range(n) for x in range(n)]
        check((w, h) == (n, n) and got == want, 'the icon at %dx%d is not the icon scaled' % (n, n))
    for bad in ('0', '1025', '-3', '12x', ''):
        r = env.stub('icon', withicon, '-o', shown, '--size', bad, ok=False)
        check(r.returncode == 2 and '--size' in r.stderr.decode(), '--size %r: %d %r' % (bad, r.returncode, r.stderr))
    r = env.stub('wrap', withicon, '-o', shown, '--size', '64', ok=False)
    check(r.returncode == 2, '--size with wrap was accepted')

    r = env.stub('info', withicon)
    out = r.stdout.decode()
    for want in ('Kettlekiln launcher', '32x32', 'statements: 9 in'):
        check(want in out, 'info does not say %r:\n%s' % (want, out))
    r = env.stub('info', mz)
    check('MZ' in r.stdout.decode(), 'info does not name the MZ launcher')


# ---- bad: files and icons kkstub refuses, hostile inputs and outputs ----

def image_of(env, listing, name):
    """The bare program image kkasm makes of listing (text)."""
    src = os.path.join(env.tmp, name + '.kks')
    write(src, listing.encode())
    out = os.path.join(env.tmp, name + '.exe')
    subprocess.run([env.kkasm, src, '-o', out], check=True)
    return read(out)[PREFIX:]


def case_bad(env):
    t = env.tmp
    prog = env.wrapped(t)
    data = read(prog)
    image = data[PREFIX:]
    launcher = data[:PREFIX]
    notpng = os.path.join(t, 'icon.png')
    write(notpng, b'GIF89a' + bytes(100))
    truncpng = os.path.join(t, 'trunc.png')
    make_png(truncpng, 32, 32, [(1, 2, 3, 255)] * 1024)
    write(truncpng, read(truncpng)[:60])
    folder = os.path.join(t, 'a folder')
    os.makedirs(folder)
    out = os.path.join(t, 'out.bin')
    cases = [
        # name, file bytes (None: the folder; a str: that path), commands, what the message says
        ('folder', None, ['wrap', 'image', 'info', 'icon'], 'is a folder, not a program file'),
        ('missing', os.path.join(t, 'nosuch.exe'), ['wrap', 'image', 'info', 'icon'],
         'cannot open: No such file or directory'),
        ('empty', b'', ['image', 'info', 'icon'], 'too short'),
        ('empty', b'', ['wrap'], 'not a program file or program image: the file is empty'),
        ('garbage', b'hello there', ['wrap'], 'not a program file or program image: as a program file, too short'),
        ('short', data[:1000], ['image', 'info', 'icon'], 'too short'),
        ('no image', data[:PREFIX], ['image', 'info', 'wrap'], 'no program image'),
        ('prefix one short', data[:18000] + data[18001:], ['image', 'info', 'wrap'], '19696 bytes instead of 19697'),
        ('prefix one long', data[:18000] + b'\n' + data[18000:], ['image', 'info', 'wrap'],
         '19698 bytes instead of 19697'),
        ('prefix end damaged', data[:PREFIX - 20] + b'x' + data[PREFIX - 19:], ['image', 'wrap'],
         'launcher is damaged'),
        ('header cut', data[:PREFIX + 40], ['image', 'info', 'wrap'], 'ends inside its header'),
        ('stream cut', data[:-3], ['image', 'info', 'wrap'], 'ends inside its statement stream'),
        ('bare image cut', image[:50], ['wrap'], 'ends inside its header'),
        # a launcher of no kind we know, and nothing that reads as an image
        ('unknown launcher, no image', b'\x7fELF' + b'\xff' * (PREFIX - 4) + b'\xff' * 300, ['wrap'],
         'not a program file or program image: as a program file, the program image ends inside its header; '
         'as a program image, the program image ends inside its header'),
    ]
    for name, content, cmds, says in cases:
        if content is None:
            f = folder
        elif isinstance(content, str):
            f = content
        else:
            f = os.path.join(t, 'bad.bin')
            write(f, content)
        for cmd in cmds:
            args = [cmd, f] + ([] if cmd == 'info' else ['-o', out])
            r = env.stub(*args, ok=False)
            err = r.stderr.decode()
            check(r.returncode == 1, '%s: kkstub %s gave status %d: %s' % (name, cmd, r.returncode, err))
            check(err == 'kkstub: %s: %s' % (f, err.split(': ', 2)[2]) and says in err and err.count('\n') == 1,
                  '%s: kkstub %s says %r' % (name, cmd, err))
            check(not os.path.exists(out), '%s: kkstub %s wrote a file' % (name, cmd))
    for png, says in ((notpng, 'not a PNG file'), (truncpng, 'truncated'),
                      (os.path.join(t, 'missing.png'), 'cannot open: No such file or directory'),
                      (folder, 'is a folder, not a PNG picture')):
        r = env.stub('wrap', prog, '-o', os.path.join(t, 'out'), '--icon', png, ok=False)
        check(r.returncode == 1 and says in r.stderr.decode(), 'icon %s: %r' % (png, r.stderr))
    for args in (['wrap', prog], ['frob', prog], ['image', prog, '-o', 'x', '--icon', notpng], []):
        r = env.stub(*args, ok=False)
        check(r.returncode == 2 and 'usage' in r.stderr.decode(), 'command line %s: status %d' % (args, r.returncode))

    # Inputs that do read: the image wrapped is the one info and image show.
    # A launcher of no kind we know whose first bytes pass as an image
    # header (with bytes after it) is still a launcher: the image at 19697
    # is the program's.
    other = image + b'\x55' * (PREFIX - len(image))
    big = image_of(env, '    print "%s"\n    end\n' % ('x' * 25000), 'big')
    check(len(big) > PREFIX, 'the big image is only %d bytes' % len(big))
    for name, content, want in (('unknown launcher', other + image, image),
                                ('bare image longer than a launcher', big, big),
                                ('bare image', image, image)):
        f = os.path.join(t, 'in.bin')
        write(f, content)
        env.stub('wrap', f, '-o', out)
        check(read(out) == launcher + want, '%s: wrap did not give our launcher + the image' % name)
        if len(content) >= PREFIX and want == content[PREFIX:]:
            env.stub('image', f, '-o', out)
            check(read(out) == want, '%s: image disagrees with wrap' % name)
            check(env.stub('info', f).stdout.decode().split('statements:')[1] ==
                  env.stub('info', prog).stdout.decode().split('statements:')[1], '%s: info disagrees' % name)
        os.remove(out)

    # Endless and huge inputs: read no further than a program file can go,
    # say so, and keep the image (header and stream) only; quickly.
    huge = os.path.join(t, 'huge.exe')
    with open(huge, 'wb') as f:
        f.write(data)
        f.truncate(300 << 20)  # sparse: takes no room
    for name, f, want in (('/dev/zero', '/dev/zero', None), ('300 MB file', huge, image)):
        for args in (['wrap', f, '-o', out], ['image', f, '-o', out], ['info', f]):
            start = time.time()
            r = env.stub(*args, ok=False)
            took = time.time() - start
            err = r.stderr.decode()
            check(r.returncode == 0, '%s: kkstub %s: status %d %s' % (name, args[0], r.returncode, err))
            check(err == 'kkstub: %s: longer than a program file can be; the bytes after its program image '
                  'are left out\n' % f, '%s: kkstub %s says %r' % (name, args[0], err))
            check(took < 10, '%s: kkstub %s took %.1f s' % (name, args[0], took))
        got = read(out)  # from image
        check(len(got) < 1000 and (want is None or got == want), '%s: image of %d bytes' % (name, len(got)))

    # Outputs: a folder that does not exist, a folder, a read-only folder.
    ro = os.path.join(t, 'read-only')
    os.makedirs(ro)
    os.chmod(ro, 0o555)
    nodac = []
    if os.geteuid() == 0:
        # root writes anywhere unless it gives up overriding permissions
        if not shutil.which('setpriv'):
            skip('setpriv is not installed (needed to test a read-only folder as root)')
        nodac = ['setpriv', '--inh-caps=-all', '--bounding-set=-dac_override,-dac_read_search']
    for name, target, says, pre in (
            ('missing folder', os.path.join(t, 'nowhere', 'prog'), 'cannot write: No such file or directory', []),
            ('folder', folder, 'cannot write: it is a folder', []),
            ('read-only folder', os.path.join(ro, 'prog'), 'cannot write: Permission denied', nodac)):
        r = subprocess.run(pre + [env.kkstub, 'wrap', prog, '-o', target], capture_output=True)
        err = r.stderr.decode()
        check(r.returncode == 1 and err == 'kkstub: %s: %s\n' % (target, says), '%s: %d %r' % (name, r.returncode, err))
    check(os.listdir(ro) == [], 'something was left in the read-only folder: %s' % os.listdir(ro))

    # The output is the input, under a file-size limit too small for it: the
    # input stays whole and nothing is left beside it.
    import resource
    box = os.path.join(t, 'box')
    os.makedirs(box)
    same = os.path.join(box, 'X.EXE')
    write(same, bytes(PREFIX) + image)
    limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (PREFIX + 10, PREFIX + 10))
    r = subprocess.run([env.kkstub, 'wrap', same, '-o', same], capture_output=True, preexec_fn=limit)
    check(r.returncode == 1 and r.stderr.decode() == 'kkstub: %s: cannot write: File too large\n' % same,
          'over the file-size limit: %d %r' % (r.returncode, r.stderr))
    check(read(same) == bytes(PREFIX) + image and os.listdir(box) == ['X.EXE'],
          'over the file-size limit the input was damaged: %s' % os.listdir(box))
    env.stub('wrap', same, '-o', same)
    check(read(same) == launcher + image and os.listdir(box) == ['X.EXE'], 'wrap X -o X')
    # a symbolic link: the file it names is replaced, the link stays; a
    # device is written to, never replaced
    link = os.path.join(box, 'link')
    os.symlink('X.EXE', link)
    os.chmod(same, 0o600)
    env.stub('image', same, '-o', link)
    check(os.path.islink(link) and read(same) == image, 'writing through a symbolic link')
    check(stat.S_IMODE(os.stat(same).st_mode) == 0o600, 'the file replaced lost its permissions')
    env.stub('image', prog, '-o', '/dev/null')
    check(stat.S_ISCHR(os.stat('/dev/null').st_mode), '/dev/null is no longer a device')


# ---- run: the launcher script ----

def launch(prog, args, env_extra=None, cwd=None, path_dirs=()):
    """Runs prog with args in a pipe (stdin and stdout pipes), with a PATH of
    path_dirs only, no display and no KK_ settings."""
    e = {k: v for k, v in os.environ.items()
         if not k.startswith('KK_') and k not in ('DISPLAY', 'WAYLAND_DISPLAY')}
    e['PATH'] = ':'.join(path_dirs)
    e['KK_FRONTEND'] = 'stream'
    e.update(env_extra or {})
    return subprocess.run([prog] + args, input=b'', capture_output=True, env=e, cwd=cwd, timeout=20)


def case_run(env):
    t = env.tmp
    # The real kkl150 beside the program; a folder name that a careless
    # script would split or expand.
    odd = os.path.join(t, "dir with 'quotes' $HOME and *")
    prog = env.wrapped(odd)
    shutil.copy(env.kkl150, os.path.join(odd, 'kkl150'))
    long_args = ['x' * 50, 'y' * 50, 'z' * 50]
    for args, want in ((['A', 'B'], 'A B '), ([], ''),
                       (['a b', '$(touch pwned)', '*', "'", ''], 'a b $(touch pwned) * \'  '),
                       (long_args, ('x' * 50 + ' ' + 'y' * 50 + ' ' + 'z' * 50)[:128])):
        for f in ('CMD.TXT', 'pwned'):
            if os.path.exists(os.path.join(t, f)):
                os.remove(os.path.join(t, f))
        r = launch(prog, args, cwd=t)
        check(r.returncode == 0, './prog %s: status %d %s' % (args, r.returncode, r.stderr.decode()))
        got = command_text(t)
        check(got == want, './prog %s: COMMAND$ %r, expected %r' % (args, got, want))
        check(not os.path.exists(os.path.join(t, 'pwned')), 'an argument was evaluated')
    # by a relative path and through a symbolic link to its folder
    os.symlink(odd, os.path.join(t, 'link'))
    os.remove(os.path.join(t, 'CMD.TXT'))
    r = launch('./link/prog', ['C'], cwd=t)
    check(r.returncode == 0 and command_text(t) == 'C ', 'by a relative path: %s' % r.stderr.decode())

    # Stand-ins record what each runtime is given.
    rec = os.path.join(t, 'args.json')
    box = os.path.join(t, 'box')
    pathdir = os.path.join(t, 'bin')
    os.makedirs(pathdir)
    prog = env.wrapped(box, 'my prog')
    full = os.path.realpath(prog)

    def given(args, extra=None, dirs=(pathdir,), status=0):
        if os.path.exists(rec):
            os.remove(rec)
        r = launch(prog, args, extra, cwd=t, path_dirs=dirs)
        check(r.returncode == status, '%s %s: status %d, %s' % (extra, args, r.returncode, r.stderr.decode()))
        return json.load(open(rec)) if os.path.exists(rec) else None, r.stderr.decode()

    stand_in(os.path.join(pathdir, 'kkl150'), rec)
    stand_in(os.path.join(pathdir, 'wkkl150'), rec)
    got, _ = given(['A', '-x', '--help'])
    check(got == ['--', full, 'A', '-x', '--help'], 'kkl150 from PATH was given %s' % got)
    got, _ = given(['A', 'B'], {'KK_RUNTIME': 'wkkl150'})
    check(got == [full, '+', 'A', 'B'], 'wkkl150 was given %s' % got)
    got, _ = given([], {'KK_RUNTIME': 'wkkl150'})
    check(got == [full, '+'], 'wkkl150 without arguments was given %s' % got)
    got, _ = given(['A'], {'KK_RUNTIME': 'kkl150'})
    check(got == ['--', full, 'A'], 'KK_RUNTIME=kkl150: %s' % got)
    # with a display, a pipe on either side still means kkl150
    e = {k: v for k, v in os.environ.items() if not k.startswith('KK_')}
    e.update(DISPLAY=':99', PATH=pathdir)
    for stdin, stdout in ((subprocess.PIPE, 'file'), (subprocess.DEVNULL, subprocess.PIPE)):
        os.remove(rec)
        with open(os.path.join(t, 'out'), 'wb') as f:
            subprocess.run([prog, 'A'], input=b'' if stdin == subprocess.PIPE else None,
                           stdin=None if stdin == subprocess.PIPE else stdin,
                           stdout=f if stdout == 'file' else stdout, stderr=f, env=e, timeout=20)
        check(json.load(open(rec))[0] == '--', 'a pipe with a display started %s' % read(rec))
    # beside the file wins over PATH
    besiderec = os.path.join(t, 'beside.json')
    stand_in(os.path.join(box, 'kkl150'), besiderec)
    given(['A'])
    check(os.path.exists(besiderec) and not os.path.exists(rec), 'the runtime beside the file was not chosen')
    os.remove(os.path.join(box, 'kkl150'))

    # missing runtimes
    for extra, name in (({}, 'kkl150'), ({'KK_RUNTIME': 'wkkl150'}, 'wkkl150')):
        got, err = given(['A'], extra, dirs=(os.path.join(t, 'nothing'),), status=127)
        check(got is None, 'a runtime ran although none is there')
        check('Runtime library %s not found' % name in err and box in err, 'missing %s: %r' % (name, err))
    # from the desktop with neither runtime: both named, status 127, nothing run
    e = {k: v for k, v in os.environ.items() if not k.startswith('KK_')}
    e.update(DISPLAY=':99', PATH=os.path.join(t, 'nothing'))
    r = subprocess.run([prog, 'A'], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       env=e, cwd=t, timeout=20)
    err = r.stderr.decode()
    check(r.returncode == 127 and 'Runtime library wkkl150 or kkl150 not found' in err and box in err,
          'no runtime from the desktop: %d %r' % (r.returncode, err))
    got, err = given(['A'], {'KK_RUNTIME': 'dos'}, status=2)
    check(got is None and 'KK_RUNTIME' in err, 'a bad KK_RUNTIME: %r' % err)


# ---- tmux and Xvfb: a terminal, and a desktop without one ----

def case_tmux(env):
    if not shutil.which('tmux'):
        skip('tmux is not installed')
    t = env.tmp
    prog = env.wrapped(t)
    shutil.copy(env.kkl150, os.path.join(t, 'kkl150'))
    sock = os.path.join(t, 'tmux.sock')
    done = os.path.join(t, 'status')
    shell = "cd '%s' && env -u KK_FRONTEND ./prog A B; echo $? > status; sleep 30" % t
    subprocess.run(['tmux', '-S', sock, 'new-session', '-d', '-x', '80', '-y', '25', shell], check=True)
    try:
        check(wait_for(lambda: os.path.exists(done) and read(done).strip(), 15), 'the program did not end in tmux')
        check(read(done).strip() == b'0', 'status %s in tmux' % read(done))
        check(command_text(t) == 'A B ', 'COMMAND$ in tmux: %r' % command_text(t))
    finally:
        subprocess.run(['tmux', '-S', sock, 'kill-server'], capture_output=True)


def case_xvfb(env):
    if not shutil.which('Xvfb'):
        skip('Xvfb is not installed')
    t = env.tmp
    disp = None
    for n in range(91, 120):
        if not os.path.exists('/tmp/.X11-unix/X%d' % n) and not os.path.exists('/tmp/.X%d-lock' % n):
            disp = ':%d' % n
            break
    xvfb = subprocess.Popen(['Xvfb', disp, '-screen', '0', '1024x768x24', '-nolisten', 'tcp'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        check(wait_for(lambda: os.path.exists('/tmp/.X11-unix/X' + disp[1:]), 10), 'Xvfb did not start')
        prog = env.wrapped(t)
        e = {k: v for k, v in os.environ.items() if not k.startswith('KK_')}
        e.update(DISPLAY=disp, PATH='/nowhere', SDL_AUDIODRIVER='dummy')

        def desktop_run():
            # as a file manager starts it: no terminal, stdin /dev/null, output to a log
            with open(os.path.join(t, 'log'), 'wb') as log:
                return subprocess.run([prog, 'A', 'B'], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                      env=e, cwd=t, start_new_session=True, timeout=30).returncode

        # wkkl150 beside the file: it runs, as the Windows launcher starts it
        rec = os.path.join(t, 'args.json')
        stand_in(os.path.join(t, 'wkkl150'), rec)
        shutil.copy(env.kkl150, os.path.join(t, 'kkl150'))
        check(desktop_run() == 0, 'desktop start with wkkl150: %s' % read(os.path.join(t, 'log')))
        check(json.load(open(rec)) == [os.path.realpath(prog), '+', 'A', 'B'], 'wkkl150 was given %s' % read(rec))
        check(command_text(t) is None, 'kkl150 ran as well')
        # without wkkl150: kkl150 in its window
        os.remove(os.path.join(t, 'wkkl150'))
        check(desktop_run() == 0, 'desktop start with kkl150: %s' % read(os.path.join(t, 'log')))
        check(command_text(t) == 'A B ', 'COMMAND$ from the desktop: %r' % command_text(t))
        # KK_RUNTIME wins over the desktop
        os.remove(os.path.join(t, 'CMD.TXT'))
        stand_in(os.path.join(t, 'wkkl150'), rec)
        os.remove(rec)
        e['KK_RUNTIME'] = 'kkl150'
        check(desktop_run() == 0 and command_text(t) == 'A B ' and not os.path.exists(rec),
              'KK_RUNTIME=kkl150 on the desktop did not run kkl150')
    finally:
        xvfb.terminate()
        xvfb.wait()


# ---- install and deb ----

PAGES = ['kkl150', 'kkasm', 'kkdis', 'kkstub']  # and wkkl150 when it is built
EXAMPLES = ['colours', 'controls', 'hello', 'menu', 'shapes']
INSTALLED = (['bin/' + p for p in PAGES] + ['share/man/man1/%s.1.gz' % p for p in PAGES] +
             ['share/applications/kettlekiln.desktop',
              'share/mime/packages/kettlekiln.xml', 'share/icons/hicolor/32x32/apps/kettlekiln.png',
              'share/icons/hicolor/32x32/mimetypes/application-x-kettlekiln-program.png',
              'share/doc/kettlekiln/README.md', 'share/doc/kettlekiln/docs/interpreter.md',
              'share/doc/kettlekiln/docs/listing.md', 'share/doc/kettlekiln/copyright',
              'share/doc/kettlekiln/changelog.gz', 'share/lintian/overrides/kettlekiln',
              'share/thumbnailers/kettlekiln.thumbnailer'] +
             ['share/doc/kettlekiln/examples/%s.%s' % (e, x) for e in EXAMPLES for x in ('exe', 'kks')])
# What a reader of each page looks for besides NAME and SYNOPSIS.
PAGE_SECTIONS = {'kkl150': ['DESCRIPTION', 'OPTIONS', 'EXIT STATUS', 'ENVIRONMENT', 'FILES', 'EXAMPLES', 'SEE ALSO'],
                 'kkasm': ['DESCRIPTION', 'OPTIONS', 'EXIT STATUS', 'EXAMPLES', 'SEE ALSO'],
                 'kkdis': ['DESCRIPTION', 'OPTIONS', 'EXIT STATUS', 'EXAMPLES', 'SEE ALSO'],
                 'kkstub': ['DESCRIPTION', 'OPTIONS', 'EXIT STATUS', 'ENVIRONMENT', 'SEE ALSO'],
                 'wkkl150': ['DESCRIPTION', 'OPTIONS', 'EXIT STATUS', 'ENVIRONMENT', 'FILES', 'EXAMPLES', 'SEE ALSO']}


def pages(env):
    return PAGES + (['wkkl150'] if env.wkkl150 else [])


def installed(env):
    return INSTALLED + (['bin/wkkl150', 'share/man/man1/wkkl150.1.gz'] if env.wkkl150 else [])


def mime_env(datadirs, home):
    """An environment whose shared MIME database is datadirs' only, with an
    empty XDG_DATA_HOME of our own: the user's and the host's own additions
    are never read."""
    e = {k: v for k, v in os.environ.items()
         if k not in ('XDG_CURRENT_DESKTOP', 'DESKTOP_SESSION', 'KDE_FULL_SESSION', 'GNOME_DESKTOP_SESSION_ID')}
    e['XDG_DATA_DIRS'] = ':'.join(datadirs)
    e['XDG_DATA_HOME'] = home
    os.makedirs(home, exist_ok=True)
    return e


def filetypes(files, e):
    return [subprocess.run(['xdg-mime', 'query', 'filetype', f], capture_output=True, env=e,
                           text=True).stdout.strip() for f in files]


def sample_files(env, examples):
    """Program files (a kkstub program, an MZ-style program, kkasm's output
    and the examples given) and files that are not (a shell script, a plain
    MZ file, zeros named .exe, a disk image that starts with zeros)."""
    d = os.path.join(env.tmp, 'samples')
    ours = env.wrapped(d, 'game.exe')
    mz = os.path.join(d, 'OLDGAME.EXE')
    mz_program(env, mz)
    script = os.path.join(d, 'script')
    write(script, b'#!/bin/sh\necho hello\n' + bytes(PREFIX), 0o755)
    plain = os.path.join(d, 'other.exe')
    write(plain, b'MZ' + bytes(PREFIX + 100))
    zeros = os.path.join(d, 'zeros.exe')
    write(zeros, bytes(PREFIX + 200))
    iso = os.path.join(d, 'disk.iso')
    write(iso, bytes(32768) + b'\x01CD001\x01' + bytes(4000))
    return [ours, mz, env.image_prog] + list(examples), [script, plain, zeros, iso]


def check_types(env, datadir, examples):
    """Program files are ours by their bytes, whatever their names, with the
    MIME database under datadir; without it they are not (so the check can
    fail), and other files never are. The system's own types come from a
    database of ours built from its freedesktop.org.xml, so a file type
    installed on the host plays no part."""
    need('xdg-mime', 'update-mime-database', 'mimetype')
    base = os.path.join(env.tmp, 'mimebase')
    os.makedirs(os.path.join(base, 'mime', 'packages'), exist_ok=True)
    shutil.copy('/usr/share/mime/packages/freedesktop.org.xml', os.path.join(base, 'mime', 'packages'))
    for d in (base, datadir):
        r = subprocess.run(['update-mime-database', os.path.join(d, 'mime')], capture_output=True, text=True)
        check(r.returncode == 0, 'update-mime-database: %s' % r.stderr)
    progs, others = sample_files(env, examples)
    home = os.path.join(env.tmp, 'xdg-home')
    types = filetypes(progs + others, mime_env([datadir, base], home))
    check(types[:len(progs)] == [MIME] * len(progs),
          'program files are seen as %s' % list(zip(progs, types)))
    check(MIME not in types[len(progs):], 'other files are seen as program files: %s' % list(zip(others, types)))
    check(types[len(progs) + 2] == 'application/x-ms-dos-executable', 'the base types are missing: %s' % types)
    types = filetypes(progs, mime_env([base], home))
    check(MIME not in types, 'program files are known without our file type: %s' % types)
    check(os.listdir(home) == [], 'the MIME query wrote into XDG_DATA_HOME')


def need(*tools):
    for tool in tools:
        if not shutil.which(tool):
            skip(tool + ' is not installed')


def check_tree(env, usr, what):
    """The files under usr (an installed prefix) work: every file is there,
    the tools answer --version and make a program that runs with the
    runtime beside them, an example runs, the man pages and the desktop
    entry are sound."""
    missing = [f for f in installed(env) if not os.path.isfile(os.path.join(usr, f))]
    check(not missing, '%s: not installed: %s' % (what, missing))
    for p in pages(env):
        exe = os.path.join(usr, 'bin', p)
        check(os.stat(exe).st_mode & 0o111 == 0o111, '%s: %s is not executable by all' % (what, exe))
        r = subprocess.run([exe, '--version'], capture_output=True, text=True)
        check(r.returncode == 0 and re.fullmatch(p + r' \d+\.\d+\S*\n', r.stdout),
              '%s: %s --version: %d %r %r' % (what, p, r.returncode, r.stdout, r.stderr))
        import gzip
        page = gzip.decompress(read(os.path.join(usr, 'share/man/man1', p + '.1.gz'))).decode()
        check(page.startswith('.TH %s 1' % p.upper()), '%s: man page of %s' % (what, p))
        heads = re.findall(r'^\.SH (.*)$', page, re.M)
        want = ['NAME', 'SYNOPSIS'] + PAGE_SECTIONS[p]
        check([h for h in heads if h in want] == want, '%s: man page of %s has %s' % (what, p, heads))
        desc = page.split('.SH DESCRIPTION\n', 1)[1].split('\n.SH ', 1)[0]
        check(len(desc.split()) > 40, '%s: the DESCRIPTION of %s says little: %r' % (what, p, desc))
        if shutil.which('groff'):
            r = subprocess.run(['groff', '-man', '-Tutf8', '-ww', '-z'], input=page, capture_output=True, text=True)
            check(r.returncode == 0 and not r.stderr, '%s: man page of %s: %s' % (what, p, r.stderr))
    if shutil.which('desktop-file-validate'):
        r = subprocess.run(['desktop-file-validate', os.path.join(usr, 'share/applications/kettlekiln.desktop')],
                           capture_output=True, text=True)
        check(r.returncode == 0 and not r.stdout.strip(), '%s: desktop entry: %s' % (what, r.stdout))
    # the installed tools make a program that finds the installed runtime on PATH
    prog = os.path.join(env.tmp, what, 'prog')
    os.makedirs(os.path.dirname(prog))
    r = subprocess.run([os.path.join(usr, 'bin/kkstub'), 'wrap', env.image_prog, '-o', prog])
    check(r.returncode == 0, '%s: the installed kkstub failed' % what)
    r = launch(prog, ['A', 'B'], cwd=env.tmp, path_dirs=(os.path.join(usr, 'bin'),))
    check(r.returncode == 0 and command_text(env.tmp) == 'A B ', '%s: with the installed kkl150: %s' % (what, r.stderr))
    os.remove(os.path.join(env.tmp, 'CMD.TXT'))
    # an installed example, by the installed runtime and tools
    ex = os.path.join(usr, 'share/doc/kettlekiln/examples')
    r = subprocess.run([os.path.join(usr, 'bin/kkl150'), '--frontend=stream', os.path.join(ex, 'hello.exe')],
                       input=b'Ann\n\n', capture_output=True, timeout=20)
    check(r.returncode == 0 and b'Hello, Ann' in r.stdout, '%s: hello.exe: %d %r' % (what, r.returncode, r.stdout))
    listing = subprocess.run([os.path.join(usr, 'bin/kkdis'), os.path.join(ex, 'hello.exe')],
                             capture_output=True).stdout
    again = os.path.join(env.tmp, what, 'again.exe')
    r = subprocess.run([os.path.join(usr, 'bin/kkasm'), '/dev/stdin', '-o', again], input=listing, capture_output=True)
    check(r.returncode == 0 and read(again) == read(os.path.join(ex, 'hello.exe')),
          '%s: kkdis and kkasm do not give the example back: %s' % (what, r.stderr))
    check_types(env, os.path.join(usr, 'share'), [os.path.join(ex, e + '.exe') for e in EXAMPLES])
    check_desktop(env, usr, what)


def desktop_entry(path):
    """{group: {key: value}} of a desktop entry file."""
    groups, cur = {}, None
    for line in open(path, encoding='utf-8'):
        line = line.rstrip('\n')
        if line.startswith('[') and line.endswith(']'):
            cur = groups.setdefault(line[1:-1], {})
        elif '=' in line and cur is not None:
            k, v = line.split('=', 1)
            cur[k] = v
    return groups


def check_desktop(env, usr, what):
    """The desktop opens a program file (gio open: the file type by its
    bytes, the default application, its Exec line) with wkkl150 as the
    Windows launcher starts it, kkl150 when wkkl150 is not built; the DOS
    window is an action of the entry; the thumbnailer entry, run as a file
    manager runs it, writes the file's own icon at the size asked."""
    share = os.path.join(usr, 'share')
    apps = os.path.join(share, 'applications')
    entry = desktop_entry(os.path.join(apps, 'kettlekiln.desktop'))
    main = entry['Desktop Entry']
    check(main['MimeType'] == MIME + ';', '%s: the desktop entry is not for program files' % what)
    if env.wkkl150:
        check(main.get('Actions') == 'dos;' and entry.get('Desktop Action dos', {}).get('Name') == 'Run in a DOS window'
              and entry['Desktop Action dos']['Exec'] == 'kkl150 -- %f',
              '%s: no "Run in a DOS window" action: %s' % (what, entry))
    else:
        check('Actions' not in main, '%s: an action without wkkl150: %s' % (what, main))
    if shutil.which('gio') and shutil.which('update-desktop-database'):
        # a database of our own in a copy of the tree, so the checks change nothing installed
        data = os.path.join(env.tmp, what + '-data')
        shutil.copytree(share, data, symlinks=True)
        base = os.path.join(env.tmp, 'mimebase')
        subprocess.run(['update-desktop-database', os.path.join(data, 'applications')], check=True)
        bindir = os.path.join(env.tmp, what + '-standins')
        os.makedirs(bindir)
        rec = os.path.join(env.tmp, what + '-args.json')
        stand_in(os.path.join(bindir, 'wkkl150'), rec)
        stand_in(os.path.join(bindir, 'kkl150'), rec)
        # (a name without .exe: GLib types a file by a name that matches one
        # type alone, without reading it)
        prog = env.wrapped(os.path.join(env.tmp, what + '-open'), 'game')
        e = mime_env([data, base], os.path.join(env.tmp, what + '-home'))
        e.update(PATH=bindir + ':' + os.environ['PATH'], XDG_CONFIG_HOME=os.path.join(env.tmp, what + '-config'),
                 XDG_CONFIG_DIRS=os.path.join(env.tmp, what + '-nowhere'))
        r = subprocess.run(['gio', 'open', prog], env=e, capture_output=True, text=True, timeout=20)
        check(r.returncode == 0, '%s: gio open: %s' % (what, r.stderr))
        check(wait_for(lambda: os.path.exists(rec) and os.path.getsize(rec) > 0), '%s: gio open started nothing' % what)
        time.sleep(0.1)
        got = json.load(open(rec))
        want = ['--', prog, '+'] if env.wkkl150 else ['--', prog]
        check(got == want, '%s: the desktop started the runtime with %s, not %s' % (what, got, want))
    # the thumbnailer, its Exec line filled in as file managers do
    thumb = desktop_entry(os.path.join(share, 'thumbnailers', 'kettlekiln.thumbnailer'))['Thumbnailer Entry']
    check(thumb['MimeType'] == MIME + ';', '%s: the thumbnailer is not for program files' % what)
    given = os.path.join(env.tmp, what + '-given.png')
    make_png(given, 32, 32, [(255, 0, 0, 255) if (x // 4 + y // 4) % 2 else (0, 0, 255, 255)
                             for y in range(32) for x in range(32)])
    prog = os.path.join(env.tmp, what + '-thumb.exe')
    env.stub('wrap', env.image_prog, '-o', prog, '--icon', given)
    out = os.path.join(env.tmp, what + '-thumb.png')
    argv = [{'%i': prog, '%o': out, '%s': '64'}.get(a, a) for a in thumb['Exec'].split()]
    check(argv[0] == thumb['TryExec'] == 'kkstub', '%s: the thumbnailer runs %s' % (what, argv[0]))
    argv[0] = os.path.join(usr, 'bin', 'kkstub')
    r = subprocess.run(argv, capture_output=True, text=True)
    check(r.returncode == 0, '%s: the thumbnailer: %s' % (what, r.stderr))
    w, h, px = png_rgba(out)
    check((w, h) == (64, 64) and px[0] == (0, 0, 255, 255) and px[8] == (255, 0, 0, 255),
          '%s: the thumbnail is not the file\'s icon at 64x64' % what)


def case_install(env):
    pre = os.path.join(env.tmp, 'prefix')
    r = subprocess.run(['cmake', '--install', env.build, '--prefix', pre], capture_output=True, text=True)
    check(r.returncode == 0, 'cmake --install: %s' % r.stderr)
    check_tree(env, pre, 'install')


def case_deb(env):
    """The Debian package, made by cpack and looked at without installing it:
    its control fields, its file list, lintian's verdict, and the files
    unpacked into a folder of ours, checked as an installation would be."""
    need('cpack', 'dpkg-deb')
    out = os.path.join(env.tmp, 'pkg')
    r = subprocess.run(['cpack', '-G', 'DEB', '--config', os.path.join(env.build, 'CPackConfig.cmake'), '-B', out],
                       capture_output=True, text=True)
    check(r.returncode == 0, 'cpack: %s%s' % (r.stdout, r.stderr))
    debs = [f for f in os.listdir(out) if f.endswith('.deb')]
    check(len(debs) == 1, 'cpack made %s' % debs)
    deb = os.path.join(out, debs[0])

    info = subprocess.run(['dpkg-deb', '-f', deb], capture_output=True, text=True, check=True).stdout
    fields = dict(re.findall(r'^(\S+): (.*)$', info, re.M))
    check(re.fullmatch(r'.+ <[^@ ]+@[^@ ]+\.[a-z]+>', fields.get('Maintainer', '')),
          'no maintainer address: %r' % fields.get('Maintainer'))
    depends = [d.strip().split(' ')[0] for d in fields.get('Depends', '').split(',')]
    # libc6 and libstdc++6 come from the binaries (dpkg-shlibdeps), SDL is
    # loaded by kkl150 for a window, the terminal front end reads terminfo
    # loaded by kkl150 for a window, the terminal front end reads terminfo;
    # wkkl150 links Qt (its X11 and offscreen platforms come with it) and
    # uses the DejaVu faces
    wants = ['libc6', 'libstdc++6', 'libsdl2-2.0-0', 'ncurses-base']
    if env.wkkl150:
        wants += ['libqt6widgets6', 'libqt6gui6', 'libqt6core6', 'fonts-dejavu-core']
    for lib in wants:
        check(lib in depends, 'the package does not depend on %s: %s' % (lib, fields.get('Depends')))
    check(len(re.findall(r'^ \S', info, re.M)) >= 3, 'the package has no long description')

    listing = subprocess.run(['dpkg-deb', '-c', deb], capture_output=True, text=True, check=True).stdout
    paths = [line.split()[-1] for line in listing.splitlines()]
    missing = [f for f in installed(env) if './usr/' + f not in paths]
    check(not missing, 'not in the package: %s' % missing)
    outside = [p for p in paths if not (p == './' or p.startswith('./usr/'))]
    check(not outside, 'files outside /usr: %s' % outside)

    if shutil.which('lintian'):
        # lintian refuses to run from some folders as root; its own lab goes to TMPDIR
        r = subprocess.run(['lintian', '--fail-on', 'error', deb], capture_output=True, text=True, cwd=env.tmp,
                           env=dict(os.environ, TMPDIR=env.tmp))
        errors = [l for l in r.stdout.splitlines() if l.startswith('E:')]
        check(r.returncode == 0 and not errors, 'lintian: status %d\n%s%s' % (r.returncode, r.stdout, r.stderr))
        print('lintian: %d lines, no errors' % len(r.stdout.splitlines()))
        sys.stdout.write(r.stdout)

    root = os.path.join(env.tmp, 'root')
    subprocess.run(['dpkg-deb', '-x', deb, root], check=True)
    check_tree(env, os.path.join(root, 'usr'), 'deb')


def main():
    if len(sys.argv) not in (6, 7):
        print(__doc__)
        sys.exit(2)
    case = sys.argv[5]
    with tempfile.TemporaryDirectory() as tmp:
        env = Env(sys.argv[1:5] + sys.argv[6:], os.path.realpath(tmp))
        globals()['case_' + case](env)
    print('ok')


main()
