#!/usr/bin/env python3
"""LOADBITMAP and STOREBITMAP with BMP files of other software.

usage: bmptest.py KKASM KKL150 GROUP
       bmptest.py --seeds DIR        (only write the BMP files, for fuzzing)
Groups:
  netpbm       ppmtobmp at 1, 4 and 8 bits; a source box with an offset
  imagemagick  convert's uncompressed BMP3 files at 4 and 8 bits; a box
  rle8         convert's RLE8 BMP3 files
  pillow       Pillow's "P" and "1" images; scaling; NOCONVERT
  store        STOREBITMAP, plain and RLE4, read back by Pillow and
               ImageMagick and by LOADBITMAP
  errors       damaged and unsupported files, trapped
Every file is made while the test runs. A program LOADBITMAPs it in
SCREEN 12 and the --screenshot, turned back into colour indexes through
the colours the screen shows, must hold the expected index at every pixel
(and 0 everywhere else). The same program prints what the header and
colour-table queries give, compared with the file's own bytes.
Exit status 77 (skipped) when a tool the group needs is missing.
"""
import os, random, shutil, struct, subprocess, sys, tempfile

SKIP = 77


def find_pillow_python():
    """An interpreter on PATH that has Pillow (Debian's python3-pil installs
    it for the system's python3, which need not be the one running us)."""
    try:
        import PIL  # noqa: F401
        return sys.executable
    except ImportError:
        pass
    seen = {os.path.realpath(sys.executable)}
    for d in os.get_exec_path():
        p = os.path.join(d, 'python3')
        if not os.access(p, os.X_OK) or os.path.realpath(p) in seen:
            continue
        seen.add(os.path.realpath(p))
        if subprocess.run([p, '-c', 'import PIL'], capture_output=True).returncode == 0:
            return p
    return None


if 'KK_BMPTEST_REEXEC' not in os.environ:
    py = find_pillow_python()
    if py and py != sys.executable:
        os.environ['KK_BMPTEST_REEXEC'] = '1'
        os.execv(py, [py] + sys.argv)
try:
    from PIL import Image
except ImportError:
    Image = None

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import pngread  # noqa: E402  (tests/pngread.py)

# The RGB table the runtime matches file colours against (`mycolors`).
MY = [(0, 0, 0), (0, 0, 192), (0, 192, 0), (0, 192, 192), (192, 0, 0), (192, 0, 192), (192, 192, 0),
      (192, 192, 192), (96, 96, 96), (0, 0, 255), (0, 255, 0), (0, 255, 255), (255, 0, 0),
      (255, 0, 255), (255, 255, 0), (255, 255, 255)]
# The colours SCREEN 12 shows for indexes 0 to 15 (docs/graphics.md): the
# standard palette, 6-bit components 42 and 21 shown as 170 and 85.
SHOWN = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
         (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
         (255, 85, 255), (255, 255, 85), (255, 255, 255)]
SCREEN_W, SCREEN_H = 640, 480

# Colours off the table, each with the index it must match: equal distances
# to two or three entries go to the lowest of them; a step of one decides
# between close ones.
OFF_TABLE = [((0, 0, 96), 0), ((96, 0, 0), 0), ((48, 48, 48), 0), ((0, 56, 88), 0), ((0, 56, 104), 1),
             ((0, 96, 144), 1), ((96, 144, 0), 2), ((144, 96, 192), 5), ((144, 144, 144), 7),
             ((104, 136, 192), 7), ((0, 0, 223), 1), ((0, 0, 224), 9), ((223, 0, 0), 4), ((224, 0, 0), 12),
             ((223, 223, 224), 7), ((224, 224, 223), 15), ((100, 100, 90), 8), ((250, 5, 250), 13)]


def nearest(rgb):
    """The table index with the smallest |dr| + |dg| + |db| (lowest on a tie)."""
    return min(range(16), key=lambda s: (sum(abs(a - b) for a, b in zip(rgb, MY[s])), s))


class Img:
    """A picture: a palette of RGB colours and rows (top first) of indexes into it."""

    def __init__(self, palette, rows):
        self.palette, self.rows = palette, rows
        self.w, self.h = len(rows[0]), len(rows)

    def rgb(self, x, y):
        return self.palette[self.rows[y][x]]

    def screen(self):
        """The index each pixel must get on the screen (colours matched)."""
        match = dict(OFF_TABLE)
        return [[match[c] if c in match else nearest(c) for c in (self.palette[i] for i in row)]
                for row in self.rows]


def table_picture():
    """21 x 13 (odd sizes: every row is padded) in the 16 table colours, held
    in a palette of another order, so that file index and screen index differ."""
    order = [(5 * i + 3) % 16 for i in range(16)]
    rows = [[order.index((x * 3 + y * 5 + (x * y) % 7) % 16) for x in range(21)] for y in range(13)]
    assert len({i for r in rows for i in r}) == 16
    return Img([MY[s] for s in order], rows)


def two_colour_picture():
    return Img([MY[4], MY[11]], [[1 if (x + 2 * y) % 3 else 0 for x in range(21)] for y in range(13)])


def off_table_picture():
    """23 x 11 in 40 colours: the cases above and seeded random ones."""
    rnd = random.Random(150)
    colours = [c for c, _ in OFF_TABLE]
    while len(colours) < 40:
        c = tuple(rnd.randrange(256) for _ in range(3))
        if c not in colours:
            colours.append(c)
    rows = [[(x * 7 + y * 11) % len(colours) for x in range(23)] for y in range(11)]
    assert len({i for r in rows for i in r}) == len(colours)
    return Img(colours, rows)


def wide_index_picture():
    """19 x 9 in 256 colours: indexes well above 15, for NOCONVERT."""
    rnd = random.Random(8)
    palette = [tuple(rnd.randrange(256) for _ in range(3)) for _ in range(256)]
    return Img(palette, [[(x * 29 + y * 53 + 7) % 256 for x in range(19)] for y in range(9)])


# ---- making the files ----

def write_ppm(img, path):
    with open(path, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (img.w, img.h))
        f.write(bytes(v for y in range(img.h) for x in range(img.w) for v in img.rgb(x, y)))


def run_tool(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, **kw)
    if r.returncode != 0:
        fail('%s: status %d: %s' % (' '.join(cmd), r.returncode, r.stderr.decode(errors='replace')))
    return r.stdout


def netpbm(img, path, bits, tmp):
    ppm = os.path.join(tmp, 'in.ppm')
    write_ppm(img, ppm)
    open(path, 'wb').write(run_tool(['ppmtobmp', '-bpp', str(bits), ppm]))


def magick(img, path, tmp, *options):
    ppm = os.path.join(tmp, 'in.ppm')
    write_ppm(img, ppm)
    run_tool(['convert', ppm] + list(options) + ['BMP3:' + path])


def pillow(img, path, mode='P'):
    if mode == '1':
        assert img.palette == [MY[0], MY[15]]
        im = Image.new('1', (img.w, img.h))
        im.putdata([255 * i for r in img.rows for i in r])
    else:
        im = Image.new('P', (img.w, img.h))
        im.putpalette([v for c in img.palette for v in c])
        im.putdata([i for r in img.rows for i in r])
    im.save(path, format='BMP')


def header(path):
    """The 11 fields of the information header, and bit count and compression."""
    d = open(path, 'rb').read()
    h = struct.unpack('<iiihhiiiiii', d[14:54])
    return list(h)


def colour_table(path):
    """The colour table the file holds as RGB values (red in bits 0-7): the
    colours in use, or as many as the bit count gives."""
    d = open(path, 'rb').read()
    hd = header(path)
    n = hd[9] or 1 << hd[4]
    return [d[56 + 4 * i] | d[55 + 4 * i] << 8 | d[54 + 4 * i] << 16 for i in range(n)]


# ---- running programs ----

def fail(msg):
    print('FAILED:', msg)
    sys.exit(1)


def run_program(kkasm, kkl, tmp, text, shot=True):
    """Assembles the listing and runs it in `tmp`; returns (stdout, screen
    indexes or None)."""
    src = os.path.join(tmp, 'prog.kks')
    open(src, 'w').write(text)
    run_tool([kkasm, src, '-o', os.path.join(tmp, 'prog.exe')])
    png = os.path.join(tmp, 'shot.png')
    if os.path.exists(png):
        os.remove(png)
    cmd = [kkl, '--frontend=stream'] + (['--screenshot=' + png] if shot else []) + ['prog.exe']
    try:
        r = subprocess.run(cmd, cwd=tmp, input=b'', capture_output=True, timeout=30)
    except subprocess.TimeoutExpired:
        fail('timed out: ' + ' '.join(cmd))
    if r.returncode != 0:
        fail('%s: status %d\n%s\nstdout: %r\nstderr: %s' % (' '.join(cmd), r.returncode, text, r.stdout,
                                                           r.stderr.decode(errors='replace')))
    if not shot:
        return r.stdout.decode('latin-1'), None
    got = pngread.png_pixels(png)
    if got is None or got[:2] != (SCREEN_W, SCREEN_H):
        fail('screenshot is not a 640x480 PNG')
    index = {c: i for i, c in enumerate(SHOWN)}
    screen = []
    for y, row in enumerate(got[2]):
        line = []
        for x in range(SCREEN_W):
            c = tuple(row[3 * x:3 * x + 3])
            if c not in index:
                fail('screenshot pixel (%d, %d) is %r, not a colour of the mode' % (x, y, c))
            line.append(index[c])
        screen.append(line)
    return r.stdout.decode('latin-1'), screen


def numbers(text):
    return [int(t) for t in text.split()]


def compare(what, screen, expect):
    """Compares the whole screen with the expected indexes ({(x, y): i}; 0 elsewhere)."""
    bad = [(x, y, screen[y][x], expect.get((x, y), 0)) for y in range(SCREEN_H) for x in range(SCREEN_W)
           if screen[y][x] != expect.get((x, y), 0)]
    if bad:
        fail('%s: %d pixels differ; (x, y, got, expected): %r' % (what, len(bad), bad[:8]))


def placed(idx, dx=0, dy=0, sx=0, sy=0, w=None, h=None, xscale=0, yscale=0):
    """Where LOADBITMAP puts the picture `idx` (rows of screen indexes, top
    first): the box (sx, sy, w, h) clipped to the picture, stretched by a
    factor above 1 (each pixel repeated) or shrunk by one below -1 (a pixel
    of every group, groups counted from the left and from the bottom row;
    the last pixel of each group across, the bottom row of each group down),
    its upper left corner at (dx, dy)."""
    pw, ph = len(idx[0]), len(idx)
    w = min(pw if w is None else w, pw - sx)
    h = min(ph if h is None else h, ph - sy)
    box = [row[sx:sx + w] for row in idx[sy:sy + h]]
    if xscale > 1:
        box = [[p for p in row for _ in range(xscale)] for row in box]
    elif xscale < -1:
        k = -xscale
        box = [[row[j * k + k - 1] for j in range(w // k)] for row in box]
    if yscale > 1:
        box = [row for row in box for _ in range(yscale)]
    elif yscale < -1:
        k = -yscale
        box = [box[h - 1 - k * i] for i in range(h // k)][::-1]
    return {(dx + x, dy + y): v for y, row in enumerate(box) for x, v in enumerate(row)
            if 0 <= dx + x < SCREEN_W and 0 <= dy + y < SCREEN_H}


LOOP = '''    for 0, {last}, 1, i:1, {label}
    print {arr}(i:1)
    next
{label}:
'''


def load_program(name, bits, ops):
    """Prints the header and colour-table queries' elements, then draws the
    file in SCREEN 12 with LOADBITMAP's operands `ops`."""
    n = {1: 2, 4: 16, 8: 256}[bits]
    return ('    dim 11, 0, 10\n    dim 11, 1, 255\n'
            '    let fn:bmpheader("%s", la:0(0)), f:1\n' % name +
            '    let fn:bmpcolors("%s", la:1(0)), f:1\n' % name +
            LOOP.format(last=10, label='h', arr='la:0') + LOOP.format(last=n - 1, label='c', arr='la:1') +
            '    screen 12, 0, 0, 0\n'
            '    loadbmp "%s", 0, %s\n    end\n' % (name, ', '.join(str(v) for v in ops)))


def check_load(kkasm, kkl, tmp, what, path, expect, dx=0, dy=0, sx=0, sy=0, w=None, h=None,
               noconvert=0, xscale=0, yscale=0):
    """Loads the file at `path` (a name in `tmp`) with these operands and
    compares the screen with `expect` and the queries with the file."""
    hd = header(os.path.join(tmp, path))
    w = hd[1] if w is None else w
    h = hd[2] if h is None else h
    out, screen = run_program(kkasm, kkl, tmp,
                              load_program(path.upper(), hd[4], [dx, dy, sx, sy, w, h, noconvert, xscale, yscale]))
    got = numbers(out)
    if got[:11] != hd:
        fail('%s: header query gives %r, the file holds %r' % (what, got[:11], hd))
    # The query fills as many elements as the bit count gives, the table
    # those the file holds.
    table = colour_table(os.path.join(tmp, path))
    if len(got) != 11 + (1 << hd[4]) or got[11:11 + len(table)] != table:
        fail('%s: colour query gives %r, the file holds %r' % (what, got[11:], table))
    compare(what, screen, expect)
    print('ok   %-34s %d bits, compression %d, %d colours in the table' % (what, hd[4], hd[5], len(table)))


# ---- the groups ----

def group_netpbm(kkasm, kkl, tmp):
    table, two, off = table_picture(), two_colour_picture(), off_table_picture()
    for name, img, bits in [('p1.bmp', two, 1), ('p4.bmp', table, 4), ('p8.bmp', table, 8),
                            ('p8off.bmp', off, 8)]:
        netpbm(img, os.path.join(tmp, name), bits, tmp)
        if header(os.path.join(tmp, name))[4:6] != [bits, 0]:
            fail('ppmtobmp -bpp %d wrote %r' % (bits, header(os.path.join(tmp, name))))
        check_load(kkasm, kkl, tmp, 'ppmtobmp -bpp %d %s' % (bits, name), name, placed(img.screen()))
    # A box at odd pixel offsets (half bytes, bits) drawn elsewhere, and one
    # that runs past the picture's right and bottom edges and then past the
    # screen's.
    box = dict(dx=101, dy=57, sx=3, sy=2, w=10, h=7)
    check_load(kkasm, kkl, tmp, 'ppmtobmp 4 bits, box', 'p4.bmp', placed(table.screen(), **box), **box)
    box = dict(dx=635, dy=475, sx=11, sy=3, w=100, h=100)
    check_load(kkasm, kkl, tmp, 'ppmtobmp 1 bit, clipped box', 'p1.bmp', placed(two.screen(), **box), **box)


def group_imagemagick(kkasm, kkl, tmp):
    table, off = table_picture(), off_table_picture()
    # convert writes 16 colours as 4 bits, 40 as 8 bits (uncompressed only
    # when told: see group_rle8).
    for name, img, bits in [('m16.bmp', table, 4), ('m40.bmp', off, 8)]:
        magick(img, os.path.join(tmp, name), tmp, '-type', 'Palette', '-compress', 'None')
        if header(os.path.join(tmp, name))[4:6] != [bits, 0]:
            fail('convert wrote %r' % header(os.path.join(tmp, name)))
        check_load(kkasm, kkl, tmp, 'convert -compress None %s' % name, name, placed(img.screen()))
    box = dict(dx=33, dy=400, sx=5, sy=3, w=12, h=6)
    check_load(kkasm, kkl, tmp, 'convert 8 bits, box', 'm40.bmp', placed(off.screen(), **box), **box)


def group_rle8(kkasm, kkl, tmp):
    """RLE8 as convert writes it: by default for 8 bits, and for 16 colours
    too with -compress RLE (it has no RLE4). Its rows code the padding to a
    multiple of 4 bytes as pixels, so a row holds more pixels than the
    picture is wide."""
    table, off = table_picture(), off_table_picture()
    for name, img, opts in [('m16rle.bmp', table, ['-compress', 'RLE']), ('m40rle.bmp', off, [])]:
        magick(img, os.path.join(tmp, name), tmp, '-type', 'Palette', *opts)
        if header(os.path.join(tmp, name))[4:6] != [8, 1]:
            fail('convert %s wrote %r' % (' '.join(opts), header(os.path.join(tmp, name))))
        check_load(kkasm, kkl, tmp, 'convert RLE8 %s' % name, name, placed(img.screen()))
    box = dict(dx=33, dy=400, sx=5, sy=3, w=12, h=6)
    check_load(kkasm, kkl, tmp, 'convert RLE8, box', 'm40rle.bmp', placed(off.screen(), **box), **box)


def group_pillow(kkasm, kkl, tmp):
    table, off, wide = table_picture(), off_table_picture(), wide_index_picture()
    bw = Img([MY[0], MY[15]], [[(x // 3 + y) % 2 for x in range(21)] for y in range(13)])
    for name, img, mode in [('pil16.bmp', table, 'P'), ('pil40.bmp', off, 'P'), ('pil1.bmp', bw, '1')]:
        pillow(img, os.path.join(tmp, name), mode)
        check_load(kkasm, kkl, tmp, 'Pillow %s %s' % (mode, name), name, placed(img.screen()))
    scale = dict(xscale=2, yscale=-2)
    check_load(kkasm, kkl, tmp, 'Pillow P, x 2, y / 2', 'pil40.bmp', placed(off.screen(), **scale), **scale)
    scale = dict(dx=200, dy=100, xscale=-3, yscale=3)
    check_load(kkasm, kkl, tmp, 'Pillow P, x / 3, y 3', 'pil16.bmp', placed(table.screen(), **scale),
               **scale)
    pillow(wide, os.path.join(tmp, 'pil256.bmp'))
    mod16 = [[i % 16 for i in row] for row in wide.rows]
    check_load(kkasm, kkl, tmp, 'Pillow P, NOCONVERT', 'pil256.bmp', placed(mod16, dx=7, dy=9), dx=7, dy=9,
               noconvert=1)
    check_load(kkasm, kkl, tmp, 'Pillow P, matched', 'pil256.bmp', placed(wide.screen()))


STORE_BOX = (40, 20, 45, 29)  # x, y, width, height: odd sizes


def store_program():
    """Draws a pattern with long runs, boxes, diagonals and single pixels of
    changing colours, stores the box plain and RLE4, and loads both back
    beside it."""
    x, y, w, h = STORE_BOX
    lines = ['    screen 12, 0, 0, 0',
             '    line 0, %d, %d, 0, %d, %d, 1, 2, 0' % (x, y, x + w - 1, y + h - 1),
             '    line 0, %d, %d, 0, %d, %d, 14, 1, 0' % (x + 2, y + 2, x + 20, y + 10),
             '    line 0, %d, %d, 0, %d, %d, 12, 0, 0' % (x, y, x + w - 1, y + h - 1),
             '    line 0, %d, %d, 0, %d, %d, 10, 0, 0' % (x + 5, y + 20, x + 40, y + 20),
             '    line 0, %d, %d, 0, %d, %d, 0, 2, 0' % (x + 30, y + 3, x + 33, y + 8)]
    for i in range(18):  # neighbours of different colours, then pairs
        lines.append('    pset 0, %d, %d, %d' % (x + 22 + i, y + 14, (i * 7 + 3) % 16))
        lines.append('    pset 0, %d, %d, %d' % (x + 3 + i, y + 24, 5 + (i // 2) % 3))
    for i, c in enumerate((3, 9, 4, 12, 6)):  # an odd number of changing pixels
        lines.append('    pset 0, %d, %d, %d' % (x + 3 + i, y + 17, c))
    lines.append('    pset 0, %d, %d, 15' % (x + w - 1, y + h - 1))  # the corner pixel alone
    lines.append('    pset 0, %d, %d, 11' % (x + w, y + 5))  # just outside the box
    lines += ['    storebmp 0, "PLAIN.BMP", %d, %d, %d, %d, 0, 16' % STORE_BOX,
              '    storebmp 0, "RLE.BMP", %d, %d, %d, %d, 1, 16' % STORE_BOX,
              '    loadbmp "PLAIN.BMP", 0, 300, 200, 0, 0, %d, %d, 0, 0, 0' % (w, h),
              '    loadbmp "RLE.BMP", 0, 400, 200, 0, 0, %d, %d, 0, 0, 0' % (w, h),
              '    end']
    return '\n'.join(lines) + '\n'


def group_store(kkasm, kkl, tmp):
    _, screen = run_program(kkasm, kkl, tmp, store_program())
    x0, y0, w, h = STORE_BOX
    box = [row[x0:x0 + w] for row in screen[y0:y0 + h]]
    if len({v for r in box for v in r}) < 8:
        fail('the pattern did not draw: %r' % box)
    for name, compression in [('PLAIN.BMP', 0), ('RLE.BMP', 2)]:
        path = os.path.join(tmp, name)
        if not os.path.exists(path):
            fail(name + ' was not written')
        hd = header(path)
        if hd[1:3] != [w, h] or hd[4:6] != [4, compression]:
            fail('%s: header %r' % (name, hd))
        im = Image.open(path)
        if im.size != (w, h) or im.mode != 'P' or im.info.get('compression', 0) != compression:
            fail('%s: Pillow reads %r %s %r' % (name, im.size, im.mode, im.info))
        pal = im.getpalette()[:48]
        if [tuple(pal[i:i + 3]) for i in range(0, 48, 3)] != MY:
            fail('%s: palette %r' % (name, pal))
        want = [v for r in box for v in r]
        # Pillow (9.4) reads an RLE4 absolute run of an odd number of pixels
        # one pixel short: only ImageMagick reads the RLE4 file's pixels.
        got = list(im.getdata())
        if compression == 0 and got != want:
            bad = [(i % w, i // w, g, e) for i, (g, e) in enumerate(zip(got, want)) if g != e]
            fail('%s: Pillow finds %d pixels other than the screen: %r' % (name, len(bad), bad[:8]))
        ident = run_tool(['identify', '-format', '%w %h %z %C', path]).decode().split()
        if ident != [str(w), str(h), '4', 'RLE' if compression else 'None']:
            fail('%s: identify says %r' % (name, ident))
        rgb = run_tool(['convert', path, '-depth', '8', 'rgb:-'])
        if rgb != bytes(c for v in want for c in MY[v]):
            bad = [(i % w, i // w) for i in range(w * h) if rgb[3 * i:3 * i + 3] != bytes(MY[want[i]])]
            fail('%s: ImageMagick reads %d pixels other than the screen: %r' % (name, len(bad), bad[:8]))
        print('ok   STOREBITMAP %-9s Pillow %s, identify %s' % (name, im.info, ' '.join(ident)))
    expect = {(x, y): screen[y][x] for y in range(SCREEN_H) for x in range(SCREEN_W)
              if not (200 <= y < 200 + h and (300 <= x < 300 + w or 400 <= x < 400 + w))}
    expect.update(placed(box, dx=300, dy=200))
    expect.update(placed(box, dx=400, dy=200))
    compare('stored files loaded back', screen, expect)
    print('ok   stored files loaded back')


def group_errors(kkasm, kkl, tmp):
    """Trapped errors: no file, no "BM", a file cut short in the pixel data
    (plain and RLE8), an information header of another size (convert's
    default BMP), 24 bits per pixel; the queries on no file, on no "BM" and
    into an integer array."""
    table = table_picture()
    magick(table, os.path.join(tmp, 'full4.bmp'), tmp, '-type', 'Palette')
    magick(table, os.path.join(tmp, 'fullrle.bmp'), tmp, '-type', 'Palette', '-compress', 'RLE')
    magick(table, os.path.join(tmp, 'true.bmp'), tmp, '-type', 'TrueColor')
    write_ppm(table, os.path.join(tmp, 'text.bmp'))
    ppm = os.path.join(tmp, 'in.ppm')
    run_tool(['convert', ppm, '-type', 'Palette', 'BMP:' + os.path.join(tmp, 'v5.bmp')])
    for src, dst in [('full4.bmp', 'short4.bmp'), ('fullrle.bmp', 'shortrle.bmp')]:
        d = open(os.path.join(tmp, src), 'rb').read()
        off = struct.unpack('<I', d[10:14])[0]
        open(os.path.join(tmp, dst), 'wb').write(d[:off + (len(d) - off) // 2])
    hd = {n: header(os.path.join(tmp, n)) for n in ('true.bmp', 'v5.bmp')}
    if hd['true.bmp'][4] != 24 or hd['v5.bmp'][0] == 40:
        fail('convert wrote %r' % hd)
    cases = [('NONE.BMP', 1009), ('TEXT.BMP', 1009), ('SHORT4.BMP', 1035), ('SHORTRLE.BMP', 1035),
             ('V5.BMP', 1036), ('TRUE.BMP', 1036)]
    queries = [('NONE.BMP', 1038), ('TEXT.BMP', 1039)]
    text = '    errmode 5\n    dim 11, 0, 300\n    dim 7, 1, 300\n    screen 12, 0, 0, 0\n'
    for name, _ in cases:
        text += '    loadbmp "%s", 0, 0, 0, 0, 0, 100, 100, 0, 0, 0\n    print f:0\n    let 0, f:0\n' % name
    for fn in ('bmpheader', 'bmpcolors'):
        for name, _ in queries:
            text += '    let fn:%s("%s", la:0(0)), f:1\n    print f:0\n    let 0, f:0\n' % (fn, name)
        text += '    let fn:%s("FULL4.BMP", ia:1(0)), f:1\n    print f:0\n    let 0, f:0\n' % fn
    out, _ = run_program(kkasm, kkl, tmp, text + '    end\n', shot=False)
    want = [e for _, e in cases] + ([e for _, e in queries] + [1038]) * 2
    if numbers(out) != want:
        fail('error numbers %r, expected %r' % (numbers(out), want))
    print('ok   errors %r' % want)


GROUPS = {
    'netpbm': (group_netpbm, ['ppmtobmp'], False),
    'imagemagick': (group_imagemagick, ['convert'], False),
    'rle8': (group_rle8, ['convert'], False),
    'pillow': (group_pillow, [], True),
    'store': (group_store, ['convert', 'identify'], True),
    'errors': (group_errors, ['convert'], False),
}


def write_seeds(folder):
    """Every kind of file the groups make, for a fuzzing corpus; what a
    missing tool would make is left out."""
    os.makedirs(folder, exist_ok=True)
    table, two, off, wide = table_picture(), two_colour_picture(), off_table_picture(), wide_index_picture()
    with tempfile.TemporaryDirectory(prefix='kkbmp') as tmp:
        out = lambda n: os.path.join(folder, n)
        if shutil.which('ppmtobmp'):
            for bits, img in [(1, two), (4, table), (8, off)]:
                netpbm(img, out('netpbm%d.bmp' % bits), bits, tmp)
        if shutil.which('convert'):
            for n, img, opts in [('m16.bmp', table, ['-compress', 'None']), ('m40.bmp', off, ['-compress', 'None']),
                                 ('m16rle.bmp', table, ['-compress', 'RLE']), ('m40rle.bmp', off, [])]:
                magick(img, out(n), tmp, '-type', 'Palette', *opts)
        if Image:
            pillow(wide, out('pil256.bmp'))
            pillow(Img([MY[0], MY[15]], two.rows), out('pil1.bmp'), '1')
        # RLE4, which none of the tools writes: a run, an absolute run, the
        # end of a row and of the picture, over the table's colours.
        data = bytes([0x04, 0x12, 0x00, 0x05, 0x34, 0x56, 0x70, 0x00, 0x00, 0x00, 0x09, 0xab, 0x00, 0x01])
        d = bytearray(b'BM' + bytes(12) + struct.pack('<iiihhiiiiii', 40, 9, 2, 1, 4, 2, len(data), 0, 0, 16, 0))
        d += bytes(v for c in MY for v in (c[2], c[1], c[0], 0)) + data
        struct.pack_into('<II', d, 2, len(d), 0)
        struct.pack_into('<I', d, 10, 14 + 40 + 64)
        open(out('rle4.bmp'), 'wb').write(d)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--seeds':
        write_seeds(sys.argv[2])
        return 0
    if len(sys.argv) != 4 or sys.argv[3] not in GROUPS:
        print(__doc__)
        return 2
    kkasm, kkl, group = sys.argv[1], sys.argv[2], sys.argv[3]
    fn, tools, needs_pillow = GROUPS[group]
    missing = [t for t in tools if not shutil.which(t)] + (['Pillow'] if needs_pillow and not Image else [])
    if missing:
        print('SKIPPED: not installed:', ' '.join(missing))
        return SKIP
    with tempfile.TemporaryDirectory(prefix='kkbmp') as tmp:
        fn(kkasm, kkl, tmp)
    return 0


if __name__ == '__main__':
    sys.exit(main())
