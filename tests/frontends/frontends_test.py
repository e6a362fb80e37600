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
  sdl-mouse   clicks in the window as MOUSEX, MOUSEY and MOUSEB in text mode
              and mode 9 at scale 2, and in the border beside the picture;
              the pointer drawn in the window, not in the --screenshot
  sdl-button  a click on a push button ends the program with its key
  sdl-controls  clicks on a menu title, its item and a dialog's button
  sdl-window  the window at 1024x768 and 1920x1080: the largest whole scale
              that fits, Alt+Enter fullscreen (sharply scaled) and back, a
              resize rescaling the picture, the text screen at 4:3
  sdl-square  --aspect=square --scale=1 with KK_FULLSCREEN=yes and
              KK_INTEGER_SCALE=yes
  sdl-sharp   sharp scaling fullscreen and in resized windows, checked pixel
              by pixel; --integer-scale; --scale=50 lowered to fit
  sdl-clipboard  paste and copy through the clipboard (xclip), numbered
              screenshots
  sdl-graphics   graphics.kks in mode 12 under Xvfb: after each step (picture,
              PALETTE, back to SCREEN 0) the window shows the --screenshot of
              a headless run, scaled by a whole factor, pixel by pixel
  sdl-graphics9  the same in mode 9 (640x350, rows repeated to 480)
  sdl-graphics-gl  the same through OpenGL (SDL_RENDER_DRIVER=opengl): the
              path of a machine with a GPU (without one the window's own
              surface is drawn, a changed band at a time)
  tty-graphics   graphics.kks in tmux: half blocks in 24-bit colour with
              COLORTERM=truecolor, in the 16 ANSI colours without; changed
              cells redrawn after PALETTE; the text screen after SCREEN 0
  tty-terminals  chars.kks under TERM=vt100 and LC_ALL=C (ASCII, box
              characters through the line-drawing set, no xterm sequences)
              and an ISO-8859-1 locale (its own bytes for accented letters);
              INPUT works and the terminal is restored in each
  tty-dumb    TERM=dumb: the stream front end and a notice on standard error
  tty-small   a 60x20 pane: the top-left part and the size needed; resized
              to 80x25, the whole screen
  tty-suspend Ctrl-Z and fg from an interactive shell: the terminal handed
              back while stopped (mouse modes off), the screen redrawn (and
              the mouse asked for again), INPUT finishes
  tty-error   a run-time error in the tty front end: once the terminal is
              handed back, its line on standard error stays on the terminal,
              after the warning for an image that ends early
  tty-mouse   mouse reports written into the pane: what the program reads in
              text mode and mode 12, the pointer drawn, the mouse modes off
              after the run
  stream-break  SIGINT to the stream front end: status 130, output flushed
  cli         --help, --version, environment variables and bad command lines;
              the messages on standard error for program files that cannot
              be loaded or are damaged, refused output files, and a window
              that cannot open
Exit status 77 (skipped) when tmux, Xvfb/xdotool or import (ImageMagick) is
not installed.
"""
import contextlib, os, random, re, shutil, signal, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import pngread  # noqa: E402  (tests/pngread.py)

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


def assemble(kkasm, name, tmp, src=None):
    out = os.path.join(tmp, name + '.exe')
    subprocess.run([kkasm, src or os.path.join(HERE, name + '.kks'), '-o', out], check=True)
    return out


def png_pixels(path):
    """Decodes a PNG file that kkl150 wrote (see tests/pngread.py)."""
    got = pngread.png_pixels(path)
    if got is None:
        fail(path + ' is not a PNG file kkl150 writes')
    return got


# ---- graphics: the program and its pictures ----

def assemble_graphics(kkasm, tmp, mode):
    """graphics.kks with its SCREEN statement set to `mode`."""
    text = open(os.path.join(HERE, 'graphics.kks')).read()
    first = '    screen 12, 0, 0, 0\n'
    if first not in text:
        fail('graphics.kks no longer starts its picture with ' + first.strip())
    src = os.path.join(tmp, 'graphics.kks')
    open(src, 'w').write(text.replace(first, '    screen %d, 0, 0, 0\n' % mode, 1))
    return assemble(kkasm, 'graphics', tmp, src)


def reference_shots(kkl, prog, tmp, size):
    """The --screenshot after each of the program's three steps, from
    headless runs given no key, one and two (each ended by --timeout while
    it polls for the next key). Checks what the pictures must hold."""
    runs = []
    try:
        for n in range(3):
            shot = os.path.join(tmp, 'ref%d.png' % n)
            runs.append((shot, subprocess.Popen([kkl, '--frontend=headless', '--keys=' + 'x' * n,
                                                 '--timeout=1.5', '--screenshot=' + shot, prog], cwd=tmp)))
        refs = []
        for shot, p in runs:
            rc = p.wait(timeout=40)
            if rc not in (0, 124):
                fail('headless run: exit status %d' % rc)
            refs.append(png_pixels(shot))
    finally:
        for _, p in runs:
            if p.poll() is None:
                p.kill()
    pic, recoloured, text = refs
    if pic[:2] != size or recoloured[:2] != size or text[:2] != (640, 400):
        fail('screenshot sizes %r, wanted %r, %r and the text screen' % ([r[:2] for r in refs], size, size))
    # The standard colours: the filled box in colour 4, the diagonal over
    # the outline's corner, the two single rows, a white point.
    px = lambda ref, x, y: ref[2][y][3 * x:3 * x + 3].hex()
    want = {(100, 100): 'aa0000', (0, 0): '55ff55', (320, 101): '55ffff', (320, 102): 'ff55ff',
            (5, 5): 'ffffff', (450, 50): '5555ff', (639, 100): 'ffff55'}
    got = {xy: px(pic, *xy) for xy in want}
    if got != want:
        fail('the screenshot of the picture has other colours: %r, wanted %r' % (got, want))
    if px(recoloured, 100, 100) == 'aa0000' or px(recoloured, 450, 50) != '5555ff':
        fail('PALETTE 4 did not recolour the box alone in the screenshot')
    return refs


def shown_height(w, h, square=False):
    """Rows the window shows a picture in: 4 by 3 as a PC monitor (or square pixels)."""
    return h if square else w * 3 // 4


def as_shown(ref, ww, wh, square=False):
    """The window of ww x wh as it shows the picture: scaled by the largest
    whole factor that fits, rows repeated to the monitor's proportions
    (shown row y takes picture row y * h // shown height), centred on black."""
    w, h, rows = ref
    sh = shown_height(w, h, square)
    if ww < w or wh < sh:
        fail('the window (%dx%d) is smaller than the picture (%dx%d)' % (ww, wh, w, sh))
    s = min(ww // w, wh // sh)
    x0, y0 = (ww - w * s) // 2, (wh - sh * s) // 2
    black = b'\0\0\0'
    scaled, out = {}, []
    for y in range(wh):
        if not y0 <= y < y0 + sh * s:
            out.append(black * ww)
            continue
        src = (y - y0) // s * h // sh
        if src not in scaled:
            r = rows[src]
            scaled[src] = (black * x0 + b''.join(r[i:i + 3] * s for i in range(0, 3 * w, 3)) +
                           black * (ww - x0 - w * s))
        out.append(scaled[src])
    return b''.join(out)


def grab(env, wid):
    """The window's pixels (width, height, RGB bytes), or None."""
    r = subprocess.run(['import', '-window', str(wid), '-depth', '8', 'ppm:-'], env=env, capture_output=True)
    m = re.match(rb'P6\s+(\d+)\s+(\d+)\s+255\s', r.stdout)
    if r.returncode != 0 or not m:
        return None
    w, h = int(m.group(1)), int(m.group(2))
    data = r.stdout[m.end():]
    return (w, h, data) if len(data) == w * h * 3 else None


def window_shows(env, wid, ref, what, square=False):
    last = [None]
    def same():
        got = grab(env, wid)
        last[0] = got or last[0]
        return got is not None and got[2] == as_shown(ref, got[0], got[1], square)
    if wait_for(same, timeout=10):
        return
    got = last[0]
    if got is None:
        fail('cannot capture the window')
    want = as_shown(ref, got[0], got[1], square)
    diff = [i // 3 for i in range(0, len(want), 3) if want[i:i + 3] != got[2][i:i + 3]]
    kept = os.path.join(os.getcwd(), 'sdl_graphics_got.ppm')
    with open(kept, 'wb') as f:
        f.write(b'P6 %d %d 255\n' % (got[0], got[1]) + got[2])
    fail('%s: the %dx%d window differs from the scaled screenshot in %d pixels, first at %d,%d '
         '(the window is kept in %s)' % (what, got[0], got[1], len(diff), diff[0] % got[0],
                                         diff[0] // got[0], kept))


def sharp_faults(got, ref, square=False):
    """How the captured window (w, h, RGB) differs from the picture filling
    the largest box of its shown proportions, centred on black, by sharp
    scaling: a window pixel over one colour of the picture (rows repeated as
    shown) must be that colour exactly; one over an edge between picture
    pixels may mix them (each channel between theirs). Gives (faults, first
    fault or None, the share of the box's pixels that are colours of the
    picture, the number of colours shown, the picture's number)."""
    ww, wh, data = got
    w, h, _ = ref
    sh = shown_height(w, h, square)
    frame = as_shown(ref, w, sh, square)
    bw, bh = ww, ww * sh // w
    if bh > wh:
        bw, bh = wh * w // sh, wh
    bx, by = (ww - bw) // 2, (wh - bh) // 2
    # The picture pixels under each window column and row of the box.
    cols = [(x * w // bw, min(w - 1, ((x + 1) * w - 1) // bw)) for x in range(bw)]
    rows = [(y * sh // bh, min(sh - 1, ((y + 1) * sh - 1) // bh)) for y in range(bh)]
    pal = {frame[i:i + 3] for i in range(0, len(frame), 3)}
    faults, first, inpal = 0, None, 0
    shown = set()
    nearest = {}  # picture row -> its pixels under the box's columns (their first)
    block = 48    # bytes compared at once: most of a sharp picture is exact
    for y in range(wh):
        line = data[3 * ww * y:3 * ww * (y + 1)]
        if not by <= y < by + bh:
            if line.count(0) != len(line):
                faults += 1
                first = first or (line.index(next(b for b in line if b)) // 3, y)
            continue
        if line[:3 * bx].count(0) != 3 * bx or line[3 * (bx + bw):].count(0) != 3 * (ww - bx - bw):
            faults += 1
            first = first or (0, y)
        r0, r1 = rows[y - by]
        if r0 not in nearest:
            src = frame[3 * w * r0:3 * w * (r0 + 1)]
            nearest[r0] = b''.join(src[3 * c:3 * c + 3] for c, _ in cols)
            shown.update(nearest[r0][i:i + 3] for i in range(0, len(nearest[r0]), 3))
        near, box = nearest[r0], line[3 * bx:3 * (bx + bw)]
        inpal += bw
        src = [frame[3 * w * r:3 * w * (r + 1)] for r in sorted({r0, r1})]
        for i in range(0, 3 * bw, block):
            if box[i:i + block] == near[i:i + block]:
                continue
            for x in range(i // 3, min(bw, (i + block) // 3)):
                px = box[3 * x:3 * x + 3]
                if px == near[3 * x:3 * x + 3]:
                    continue
                shown.add(px)
                if px not in pal:
                    inpal -= 1
                c0, c1 = cols[x]
                under = {r[3 * c:3 * c + 3] for r in src for c in (c0, c1)}
                if px in under:
                    continue
                if len(under) == 1 or any(not min(u[k] for u in under) - 1 <= px[k] <= max(u[k] for u in under) + 1
                                          for k in range(3)):
                    faults += 1
                    first = first or (bx + x, y)
    return faults, first, inpal / (bw * bh), len(shown), len(pal)


def window_sharp(env, wid, ref, what, square=False):
    """Waits until the window shows ref by sharp scaling (sharp_faults) with
    at least 90% of the box in the picture's own colours, and edges mixed
    (the box is no whole multiple of the picture)."""
    last = [None, None]
    def sharp():
        got = grab(env, wid)
        if got is None:
            return False
        last[:] = [got, sharp_faults(got, ref, square)]
        return last[1][0] == 0 and last[1][2] >= 0.9 and last[1][3] > last[1][4]
    if wait_for(sharp, timeout=10):
        return last[1]
    got, found = last
    if got is None:
        fail('%s: cannot capture the window' % what)
    kept = os.path.join(os.getcwd(), 'sdl_sharp_got.ppm')
    with open(kept, 'wb') as f:
        f.write(b'P6 %d %d 255\n' % (got[0], got[1]) + got[2])
    fail('%s: the %dx%d window is not the picture sharply scaled: %d faults, first at %r; %.1f%% in the '
         "picture's colours, %d colours for its %d (the window is kept in %s)"
         % (what, got[0], got[1], found[0], found[1], 100 * found[2], found[3], found[4], kept))


# ---- tty under tmux ----

def tmux(*args, check=True):
    return subprocess.run(['tmux', '-L', 'kktest%d' % os.getpid()] + list(args),
                          capture_output=True, text=True, check=check)


def tty_start(cmd, cols=80, rows=25):
    # A server just killed may still hold the socket for a moment.
    size = ['-x', str(cols), '-y', str(rows)]
    for _ in range(20):
        if tmux('new-session', '-d', *size, cmd, check=False).returncode == 0:
            return
        time.sleep(0.1)
    tmux('new-session', '-d', *size, cmd)


@contextlib.contextmanager
def tty_session(cmd):
    """Runs cmd in an 80x25 tmux pane for the with block; the tmux server
    (and whatever still runs in it) is killed on the way out."""
    tty_start(cmd)
    try:
        yield
    finally:
        tmux('kill-server', check=False)


def capture(escapes=False):
    return tmux('capture-pane', '-p', *(['-e'] if escapes else [])).stdout


def tty_keys(kkasm, kkl, tmp):
    prog = assemble(kkasm, 'keys', tmp)
    status = os.path.join(tmp, 'status')
    with tty_session("cd %s && %s --frontend=tty %s; echo $? > %s; sleep 30" % (tmp, kkl, prog, status)):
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


def tty_allkeys(kkasm, kkl, tmp):
    prog = assemble(kkasm, 'allkeys', tmp)
    status = os.path.join(tmp, 'status')
    # Each key, and what INKEY$ gives for it: CHR$(0) (shown as a blank) and
    # the scan code for keys without a character.
    keys = [('Up', ' H'), ('Down', ' P'), ('Left', ' K'), ('Right', ' M'), ('Home', ' G'),
            ('End', ' O'), ('PPage', ' I'), ('NPage', ' Q'), ('IC', ' R'), ('DC', ' S'),
            ('F1', ' ;'), ('F2', ' <'), ('F3', ' ='), ('F4', ' >'), ('F5', ' ?'), ('F6', ' @'),
            ('F7', ' A'), ('F8', ' B'), ('F9', ' C'), ('F10', ' D'), ('F11', ' \u00e0'),
            ('F12', ' \u00e5'), ('C-a', '\u263a'), ('M-x', ' -'), ('M-1', ' x'), ('Tab', '\u25cb'),
            ('BSpace', '\u25d8'), ('q', 'q'), ('\u00e9', '\u00e9')]
    with tty_session("cd %s && %s --frontend=tty %s; echo $? > %s; sleep 30" % (tmp, kkl, prog, status)):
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


def tty_break(kkasm, kkl, tmp):
    prog = assemble(kkasm, 'loop', tmp)
    # "after" appears only once complete: the shell creates a redirection's
    # file before the command has written to it.
    cmd = ("cd {t} && stty -a > before && {k} --frontend=tty {p}; "
           "echo $? > status; stty -a > after.part; mv after.part after; sleep 30"
           ).format(t=tmp, k=kkl, p=prog)
    with tty_session(cmd):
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


HALF = '\u2580'
SGR = re.compile(r'\x1b\[([0-9;]*)m')


def pane_cells(rows=25):
    """The pane's top rows as rows of (character, foreground, background): a
    colour is an (r, g, b) tuple for 24-bit colour, an ANSI number 0-15, or
    None. Trailing blanks are kept."""
    lines = tmux('capture-pane', '-p', '-e', '-N').stdout.split('\n')[:rows]
    rows = []
    fg = bg = None  # tmux carries the colours over from line to line
    for line in lines:
        cells, pos = [], 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if not m:
                cells.append((line[pos], fg, bg))
                pos += 1
                continue
            pos = m.end()
            codes = [int(c) if c else 0 for c in m.group(1).split(';')]
            while codes:
                c = codes.pop(0)
                if c in (38, 48) and codes[:1] == [2]:
                    rgb = tuple(codes[1:4])
                    codes = codes[4:]
                    fg, bg = (rgb, bg) if c == 38 else (fg, rgb)
                elif c in (38, 48) and codes[:1] == [5]:
                    fg, bg = (codes[1], bg) if c == 38 else (fg, codes[1])
                    codes = codes[2:]
                elif c == 0:
                    fg = bg = None
                elif 30 <= c <= 37 or 90 <= c <= 97:
                    fg = c - 30 if c < 90 else c - 90 + 8
                elif 40 <= c <= 47 or 100 <= c <= 107:
                    bg = c - 40 if c < 100 else c - 100 + 8
                elif c == 39:
                    fg = None
                elif c == 49:
                    bg = None
        rows.append(cells)
    return rows


def tty_graphics(kkasm, kkl, tmp):
    prog = assemble_graphics(kkasm, tmp, 12)
    pic, recoloured, _ = reference_shots(kkl, prog, tmp, (640, 480))
    colours = lambda ref: {tuple(r[i:i + 3]) for r in ref[2] for i in range(0, len(r), 3)}
    box = lambda ref: tuple(ref[2][100][300:303])  # the filled box, at 100,100
    status = os.path.join(tmp, 'status')
    for truecolour in (True, False):
        setting = 'COLORTERM=truecolor' if truecolour else '-u COLORTERM'
        if os.path.exists(status):
            os.remove(status)
        with tty_session("cd %s && env %s %s --frontend=tty %s; echo $? > %s; sleep 30"
                       % (tmp, setting, kkl, prog, status)):
            # The filled box's colour before PALETTE (red in 16 colours) is
            # there, then gone: the cells that changed were drawn again.
            before = box(pic) if truecolour else 1
            sent = os.path.join(tmp, 'sent')
            for step, ref in enumerate((pic, recoloured)):
                if step:
                    # What the program writes for the recoloured box alone.
                    tmux('pipe-pane', '-o', 'cat > ' + sent)
                    tmux('send-keys', 'x')
                def shows():
                    cells = pane_cells()
                    used = {c for row in cells for _, f, b in row for c in (f, b)}
                    # Every cell a half block (the picture and its black margins).
                    ok = len(cells) == 25 and all(len(r) == 80 and {ch for ch, _, _ in r} == {HALF}
                                                  for r in cells)
                    ok = ok and (before in used) == (step == 0)
                    return ok and (not truecolour or box(ref) in used), used
                if not wait_for(lambda: shows()[0]):
                    fail('%s, step %d: the pane does not show the picture:\n%r'
                         % (setting, step + 1, capture(escapes=True)[:600]))
                used = shows()[1]
                if truecolour and not used <= colours(ref):
                    fail('colours not in the picture: %r' % (used - colours(ref)))
                if not truecolour and not all(isinstance(c, int) and 0 <= c < 16 for c in used):
                    fail('without COLORTERM only the 16 ANSI colours may be used: %r' % used)
            tmux('pipe-pane')
            # A full picture is at least the 2000 half blocks of 3 bytes.
            if not wait_for(lambda: os.path.exists(sent) and os.path.getsize(sent) > 0):
                fail('nothing was written for the recoloured box')
            if os.path.getsize(sent) >= 3000:
                fail('%s: %d bytes written after PALETTE; only the changed cells should be'
                     % (setting, os.path.getsize(sent)))
            tmux('send-keys', 'x')
            if not wait_for(lambda: 'Back to text' in capture() and HALF not in capture()):
                fail('%s: SCREEN 0 did not bring the text screen back:\n%s' % (setting, capture()))
            if '\x1b[93m\x1b[44mBack to text' not in capture(escapes=True):
                fail('the text after SCREEN 0 lost its colours: %r' % capture(escapes=True)[:200])
            tmux('send-keys', 'x')
            if not wait_for(lambda: os.path.exists(status) and open(status).read().strip() != ''):
                fail('the program did not end')
            if open(status).read().strip() != '0':
                fail('exit status ' + open(status).read())


def find_picture(shot, ref, reach=(240, 80)):
    """Where the reference picture (w, h, rows) lies whole in the capture
    (w, h, RGB bytes), searched within `reach` of the top left; or None."""
    W, H, data = shot
    w, h, rows = ref
    first = rows[0]
    for oy in range(min(reach[1], H - h + 1)):
        line = data[oy * W * 3:(oy + 1) * W * 3]
        at = line.find(first)
        while 0 <= at and at // 3 < reach[0]:
            if at % 3 == 0 and all(data[((oy + y) * W + at // 3) * 3:((oy + y) * W + at // 3 + w) * 3] == rows[y]
                                   for y in range(h)):
                return at // 3, oy
            at = line.find(first, at + 1)
    return None


def tty_sixel(kkasm, kkl, tmp):
    """graphics.kks in xterm started as a VT340 (sixel graphics, found by
    asking the terminal), under Xvfb with a 10x20 font, so the 640x480
    picture fits at scale 1: after each step the screen shows the headless
    --screenshot pixel for pixel, on black; SCREEN 0 brings text back."""
    prog = assemble_graphics(kkasm, tmp, 12)
    # Sixel gives colours in percent: each channel as those steps bring it
    # back (0x55 is 33%, shown as 0x54).
    steps = bytes((((v * 100 + 127) // 255) * 255 + 50) // 100 for v in range(256))
    refs = [(w, h, [r.translate(steps) for r in rows])
            for w, h, rows in reference_shots(kkl, prog, tmp, (640, 480))]
    status = os.path.join(tmp, 'status')
    with xserver('1000x700') as x:
        term = subprocess.Popen(['xterm', '-ti', 'vt340', '-fn', '10x20', '-geometry', '80x25+0+0', '-e', 'sh', '-c',
                                 'cd %s && %s --frontend=tty %s; echo $? > status' % (tmp, kkl, prog)],
                                env=x.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            x.xdo('mousemove', '400', '250')
            last = [None]
            for step, what in enumerate(('the picture', 'after PALETTE')):
                if step:
                    x.xdo('key', 'x')
                def shows():
                    got = grab(x.env, 'root')
                    last[0] = got or last[0]
                    return got is not None and find_picture(got, refs[step]) is not None
                if not wait_for(shows, timeout=15):
                    kept = os.path.join(os.getcwd(), 'tty_sixel_got.ppm')
                    if last[0]:
                        with open(kept, 'wb') as f:
                            f.write(b'P6 %d %d 255\n' % last[0][:2] + last[0][2])
                    fail('xterm does not show the picture %s (the capture is kept in %s)' % (what, kept))
            # Centred on black: the 64x24 cells of the picture from column 8
            # of the 80x25 terminal (the bottom row stays free), a border of
            # the terminal's own around.
            W, H, data = last[0]
            ox, oy = find_picture(last[0], refs[1])
            px = lambda x0, y0: data[(y0 * W + x0) * 3:(y0 * W + x0) * 3 + 3]
            for x0, y0 in ((ox - 40, oy + 10), (ox + 650, oy + 300), (ox + 100, oy + 485), (ox - 75, oy + 495)):
                if px(x0, y0) != b'\0\0\0':
                    fail('not black beside the picture at %d,%d: %r' % (x0, y0, px(x0, y0)))
            x.xdo('key', 'x')
            if not wait_for(lambda: find_picture(grab(x.env, 'root'), refs[1]) is None):
                fail('SCREEN 0 left the picture on the screen')
            x.xdo('key', 'x')
            if not wait_for(lambda: os.path.exists(status) and open(status).read().strip() != ''):
                fail('the program did not end')
            if open(status).read().strip() != '0':
                fail('exit status ' + open(status).read())
        finally:
            if term.poll() is None:
                term.kill()
            term.wait()


KITTY_ANSWER = b'\x1b_Gi=31;OK\x1b\\\x1b[?62;c'  # as kitty 0.26 answers the query


def kitty_canvas(out, canvas, W):
    """Draws the kitty images in `out` (bytes the program wrote) into
    canvas (W wide, RGB bytearray) at the cursor each was sent at, with
    10x20-pixel cells; returns the image ids drawn, in order, and the deletes."""
    import base64, zlib
    ids, deletes = [], 0
    row = col = 0
    pos = 0
    pending = None
    for m in re.finditer(rb'\x1b\[(\d+);(\d+)H|\x1b_G([^;\x1b]*)(?:;([^\x1b]*))?\x1b\\', out):
        if m.group(1):
            row, col = int(m.group(1)) - 1, int(m.group(2)) - 1
            continue
        keys = dict(kv.split(b'=', 1) for kv in m.group(3).split(b',') if b'=' in kv)
        if keys.get(b'a') == b'd':
            deletes += 1
            continue
        if keys.get(b'a') == b'T':
            if keys.get(b'f') != b'24' or keys.get(b'o') != b'z' or keys.get(b'C') != b'1' or keys.get(b'q') != b'2':
                fail('a kitty image with keys %r' % keys)
            pending = [keys, row, col, b'']
        if pending is None:
            fail('a kitty chunk without its start: %r' % m.group(0)[:80])
        pending[3] += m.group(4) or b''
        if keys.get(b'm') == b'0':
            k, r, c, b64 = pending
            w, h = int(k[b's']), int(k[b'v'])
            rgb = zlib.decompress(base64.b64decode(b64))
            if len(rgb) != w * h * 3:
                fail('a kitty image of %dx%d carries %d bytes' % (w, h, len(rgb)))
            for y in range(h):
                at = ((r * 20 + y) * W + c * 10) * 3
                canvas[at:at + w * 3] = rgb[y * w * 3:(y + 1) * w * 3]
            ids.append(int(k[b'i']))
            pending = None
    return ids, deletes


def tty_kitty(kkasm, kkl, tmp):
    """graphics.kks on a pseudo-terminal of 80x25 cells of 10x20 pixels that
    answers the graphics query as kitty does: the picture comes as kitty
    images, 640x480 at scale 1 from column 8, equal to the headless
    --screenshot; after PALETTE only the cell rows that changed come again;
    SCREEN 0 and the end remove the images."""
    import fcntl, pty, struct, termios
    prog = assemble_graphics(kkasm, tmp, 12)
    refs = reference_shots(kkl, prog, tmp, (640, 480))
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', 25, 80, 800, 500))
    env = dict(os.environ, TERM='xterm-256color', LC_ALL='C.UTF-8')
    p = subprocess.Popen([kkl, '--frontend=tty', prog], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                         cwd=tmp, env=env, start_new_session=True)
    os.close(slave)
    got = bytearray()
    def read_until(pred, timeout=10):
        end = time.time() + timeout
        while time.time() < end and not pred():
            import select
            if select.select([master], [], [], 0.1)[0]:
                try:
                    got.extend(os.read(master, 65536))
                except OSError:
                    break
        return pred()
    try:
        query = b'\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c'
        if not read_until(lambda: query in got):
            fail('the terminal was not asked: %r' % bytes(got[:300]))
        os.write(master, KITTY_ANSWER)
        W = 800
        for step, what in enumerate(('the picture', 'after PALETTE')):
            start = len(got)
            if step:
                os.write(master, b'x')
            complete = lambda: b'm=0;' in got[start:] and got.endswith(b'\x1b\\') and \
                not re.search(rb'm=1;[^\x1b]*\x1b\\$', bytes(got[-6000:]))
            if not read_until(complete):
                fail('%s: no kitty images came: %r' % (what, bytes(got[start:start + 300])))
            time.sleep(0.3)
            read_until(lambda: False, 0.2)
            canvas = bytearray(W * 500 * 3) if not step else canvas
            ids, deletes = kitty_canvas(bytes(got[start:]), canvas, W)
            w, h, rows = refs[step]
            shown = [bytes(canvas[(y * W + 80) * 3:(y * W + 720) * 3]) for y in range(480)]
            bad = [y for y in range(480) if shown[y] != rows[y]]
            if bad:
                fail('%s: the kitty images differ from the screenshot in rows %r...' % (what, bad[:5]))
            if step == 0 and (sorted(ids) != list(range(1, 25)) or deletes < 1):
                fail('the first picture: images %r and %d deletes, wanted rows 1 to 24 after a delete' % (ids, deletes))
            if step == 1 and not (0 < len(ids) < 12 and deletes == 0):
                fail('after PALETTE: images %r sent again (only the changed rows should be)' % ids)
        start = len(got)
        os.write(master, b'x')
        if not read_until(lambda: b'Back to text' in got[start:]):
            fail('SCREEN 0 did not bring text back: %r' % bytes(got[start:start + 300]))
        if b'\x1b_Ga=d,d=A,q=2\x1b\\' not in got[start:]:
            fail('SCREEN 0 left the kitty images')
        start = len(got)
        os.write(master, b'x')
        if p.wait(timeout=10) != 0:
            fail('exit status %d: %r' % (p.returncode, p.stderr.read()))
        read_until(lambda: False, 0.3)
        if b'\x1b_Ga=d,d=A,q=2\x1b\\' not in got[start:]:
            fail('the end left the kitty images')
    finally:
        if p.poll() is None:
            p.kill()
        os.close(master)


def mouse_flags():
    """The pane's mouse modes: (any motion asked for, SGR reports asked for)."""
    got = tmux('display-message', '-p', '#{mouse_any_flag} #{mouse_sgr_flag}').stdout.split()
    return tuple(g == '1' for g in got)


def tty_mouse(kkasm, kkl, tmp):
    """Mouse reports written into the pane as a terminal sends them (one split
    across two writes, a wheel turn between): MOUSEB, MOUSEX and MOUSEY in
    text mode and in mode 12 (cells scaled back to the picture), the pointer
    as the cell under it inverted, never in the video memory, and the
    terminal's mouse modes on while the program runs and off after."""
    text = open(os.path.join(HERE, 'ttymouse.kks')).read()
    first = '    screen 0, 0, 0, 0\n'
    if first not in text:
        fail('ttymouse.kks no longer sets its screen mode with ' + first.strip())
    # Mode: (clicks as 1-based cells, what the program reads, the pointer's
    # cell (row, column from 0) after the second click, its look there,
    # the look of the cell to its left). 640x480 is shown in 66x50 half
    # cells from column 7, scaled down by area: the cell at the top left
    # shows the grey of the text there (AAAAAA), inverted.
    grey, black = (85, 85, 85), (0, 0, 0)
    modes = [(0, [(11, 5), (3, 2)], [(1, 11, 5), (1, 3, 2)], (1, 2), ('a', 8, 7), ('e', 7, 0)),
             (12, [(41, 11), (8, 1)], [(1, 324, 201), (1, 4, 9)], (0, 7),
              (HALF, grey, grey), (HALF, black, black))]
    for mode, clicks, want, at, look, beside in modes:
        src = os.path.join(tmp, 'mouse%d.kks' % mode)
        open(src, 'w').write(text.replace(first, '    screen %d, 0, 0, 0\n' % mode, 1))
        prog = assemble(kkasm, 'mouse%d' % mode, tmp, src)
        for name in ('status', 'attr', 'mouse.txt'):
            if os.path.exists(os.path.join(tmp, name)):
                os.remove(os.path.join(tmp, name))
        what = 'mode %d' % mode
        with tty_session('cd %s && env COLORTERM=truecolor %s --frontend=tty --dump-attributes=attr %s; '
                       'echo $? > status; sleep 30' % (tmp, kkl, prog)):
            shown = (lambda: 'ready' in capture()) if mode == 0 else (lambda: HALF in capture())
            if not wait_for(lambda: shown() and mouse_flags() == (True, True)):
                fail('%s: the program did not start with the mouse asked for (%r):\n%s'
                     % (what, mouse_flags(), capture()))
            (c1, r1), (c2, r2) = clicks
            # The first press arrives in two writes, cut inside its column.
            tmux('send-keys', '-l', '\x1b[<0;' + str(c1)[:1])
            time.sleep(0.1)
            tmux('send-keys', '-l', str(c1)[1:] + ';%dM' % r1)
            tmux('send-keys', '-l', '\x1b[<0;%d;%dm\x1b[<64;5;5M\x1b[<0;%d;%dM\x1b[<0;%d;%dm'
                 % (c1, r1, c2, r2, c2, r2))
            pointer = lambda: pane_cells()[at[0]][at[1]]
            if not wait_for(lambda: pointer() == look):
                fail('%s: the pointer is not shown: %r, wanted %r\n%s' % (what, pointer(), look, capture()))
            if pane_cells()[at[0]][at[1] - 1] != beside:
                fail('%s: the cell beside the pointer is %r' % (what, pane_cells()[at[0]][at[1] - 1]))
            tmux('send-keys', '-l', '\x1b[<2;40;10M\x1b[<2;40;10m')
            st = os.path.join(tmp, 'status')
            if not wait_for(lambda: os.path.exists(st) and open(st).read().strip() != ''):
                fail('%s: the right button did not end the program:\n%s' % (what, capture()))
            if open(st).read().strip() != '0':
                fail('%s: exit status %s' % (what, open(st).read()))
            lines = open(os.path.join(tmp, 'mouse.txt')).read().rstrip('\x1a\r\n').split('\n')
            got = [tuple(int(n) for n in line.split()) for line in lines]
            if got[:2] != want or len(got) != 3 or got[2][0] != 2:
                fail('%s: the program read %r, wanted %r and a right press' % (what, got, want))
            if mouse_flags() != (False, False):
                fail('%s: the mouse modes are still on after the run: %r' % (what, mouse_flags()))
            if mode == 0:
                # The pointer ended at row 10, column 40; memory has the plain colours.
                attr = open(os.path.join(tmp, 'attr')).read().split('\n')
                if attr[9][78:80] != '07' or attr[1][4:6] != '07':
                    fail('the pointer got into the video memory:\n' + '\n'.join(attr[:10]))


# ---- tty: terminals, locales, sizes, suspend ----

FLAGS = ('icanon', 'echo', 'isig', 'icrnl', 'opost', 'ixon')


def terminal_flags(path):
    words = open(path).read().split()
    return {f: f in words for f in FLAGS}


def check_restored(tmp, what):
    """The line discipline after the run (file `after`) is as before it."""
    if not wait_for(lambda: os.path.exists(os.path.join(tmp, 'after'))):
        fail(what + ': the program did not end:\n' + capture())
    before, after = (terminal_flags(os.path.join(tmp, n)) for n in ('before', 'after'))
    if after != before or not all(after.values()):
        fail('%s: terminal settings not restored: before %r, after %r' % (what, before, after))
    status = open(os.path.join(tmp, 'status')).read().strip()
    if status != '0':
        fail('%s: exit status %s' % (what, status))


def chars_run(tmp, kkl, prog, settings):
    """chars.kks under `env settings` (started once pipe-pane records what
    the pane receives, into `sent`), with the terminal's settings saved
    before and after the run."""
    for name in ('sent', 'go', 'before', 'after', 'status', 'err'):
        if os.path.exists(os.path.join(tmp, name)):
            os.remove(os.path.join(tmp, name))
    return ("cd {t} && while [ ! -e go ]; do sleep 0.05; done; stty -a > before; "
            "env {s} {k} --frontend=tty {p} 2> err; echo $? > status; "
            "stty -a > after.part; mv after.part after; sleep 30").format(t=tmp, s=settings, k=kkl, p=prog)


def chars_go(tmp):
    tmux('pipe-pane', '-o', 'cat > ' + os.path.join(tmp, 'sent'))
    open(os.path.join(tmp, 'go'), 'w').close()


def chars_input(tmp, what):
    """Types a line into INPUT, sees it shown back, ends the program."""
    tmux('send-keys', 'ab', 'Enter')
    if not wait_for(lambda: 'got [ab]' in capture()):
        fail(what + ': INPUT did not finish:\n' + capture())
    tmux('send-keys', 'Enter')


# What each terminal and locale must receive: (env settings, bytes that must
# be sent, patterns that must not be, text the pane shows). Box characters come
# through the terminal's line-drawing set (SO, then VT100 letters) unless
# the locale is UTF-8.
SHOWN_ASCII = 'lqqk lqk cafe uber'
COLOUR_SGR = rb'\x1b\[(?:[0-9]*;)*(?:3[0-8]|4[0-8]|9[0-7]|10[0-7])(?:;[0-9]*)*m'
TERMINALS = [
    ('TERM=vt100 LC_ALL=C',
     [b'\x0elqqk\x0f \x0elqk\x0f cafe uber \x0e{\x0f#'],  # vt100 has no full block
     # no alternate screen, title, cursor hiding or colours
     [rb'\x1b\[\?1049', rb'\x1b\]', rb'\x1b\[\?25', COLOUR_SGR], SHOWN_ASCII),
    ('TERM=tmux-256color LC_ALL=C', [b'\x0elqqk\x0f', b'cafe uber'], [], SHOWN_ASCII),
    ('-u LC_ALL -u LC_CTYPE TERM=tmux-256color LANG=en_US.ISO-8859-1',
     [b'caf\xe9 \xfcber \x0e{0\x0f', b'\x0elqqk\x0f'], [rb'\xc3\xa9', rb'\xe2\x95'], 'lqqk lqk caf'),
]


def tty_terminals(kkasm, kkl, tmp):
    prog = assemble(kkasm, 'chars', tmp)
    for settings, want, unwanted, shown in TERMINALS:
        with tty_session(chars_run(tmp, kkl, prog, settings)):
            chars_go(tmp)
            if not wait_for(lambda: shown in capture() and 'ruler' in capture()):
                fail('%s: the pane does not show %r:\n%s' % (settings, shown, capture()))
            chars_input(tmp, settings)
            check_restored(tmp, settings)
            tmux('pipe-pane')
            sent = open(os.path.join(tmp, 'sent'), 'rb').read()
            if settings.endswith('LC_ALL=C') and any(b >= 0x80 for b in sent):
                fail('%s: bytes beyond ASCII were sent: %r' % (settings, sent[:300]))
            for w in want:
                if w not in sent:
                    fail('%s: %r was not sent: %r' % (settings, w, sent[:400]))
            for u in unwanted:
                if re.search(u, sent):
                    fail('%s: %r was sent: %r' % (settings, re.search(u, sent).group(), sent[:400]))


def tty_error(kkasm, kkl, tmp):
    prog = os.path.join(tmp, 'err.kks')
    open(prog, 'w').write('    prints "before"\n    let [div.i 1, 1, 0] ti:1, i:0\n    end\n')
    prog = assemble(kkasm, 'err', tmp, prog)
    # The file without its last byte (the end statement, which the loader
    # makes up with a zero): the program runs as the whole one does.
    data = open(prog, 'rb').read()
    open(os.path.join(tmp, 'cut.exe'), 'wb').write(data[:-1])
    # auto with a display that cannot open: the terminal takes over, and
    # the line says so (a build without the window goes there silently).
    probe = subprocess.run([kkl, '--frontend=sdl', prog], capture_output=True, stdin=subprocess.DEVNULL,
                           env=dict(os.environ, DISPLAY=':97'), timeout=20)
    window = b'built without the SDL window front end' not in probe.stderr
    with tty_session('cd {t} && unset WAYLAND_DISPLAY; DISPLAY=:97 {k} --keys=x cut.exe; echo $? > status; sleep 30'
                     .format(t=tmp, k=kkl)):
        st = os.path.join(tmp, 'status')
        if not wait_for(lambda: os.path.exists(st) and open(st).read().strip()):
            fail('the program did not end:\n' + capture())
        if open(st).read().strip() != '237':
            fail('exit status ' + open(st).read())
        length = stream_length(data)
        want = ('kkl150: warning: cut.exe: the statement stream ends early (%d of its %d bytes are there); '
                'running it as it stands\n'
                'kkl150: run-time error 1005 (division by zero) at 17 (0x0011), '
                'in the let statement at 0006 (6) of the kkdis listing\n' % (length - 1, length))
        joined = lambda: tmux('capture-pane', '-p', '-J').stdout
        if not wait_for(lambda: want in joined()):
            fail('the warning and the error line are not on the terminal:\n' + joined())
        fallback = re.search(r'kkl150: cannot (open a window|load the SDL2 library): .*; (.*)\n', joined())
        if window and (not fallback or fallback.group(2) != 'using the terminal instead'):
            fail('no line naming the terminal as the front end taken:\n' + joined())


def tty_dumb(kkasm, kkl, tmp):
    """TERM=dumb: the stream front end (a teletype view in UTF-8), a notice
    on standard error."""
    prog = assemble(kkasm, 'chars', tmp)
    with tty_session(chars_run(tmp, kkl, prog, 'TERM=dumb')):
        chars_go(tmp)
        if not wait_for(lambda: '\u2554\u2550\u2550\u2557 \u250c\u2500\u2510 caf\u00e9 \u00fcber' in capture()):
            fail('TERM=dumb: no stream output:\n' + capture())
        chars_input(tmp, 'TERM=dumb')
        check_restored(tmp, 'TERM=dumb')
        err = open(os.path.join(tmp, 'err')).read()
        if err.count('\n') != 1 or 'dumb' not in err or 'stream' not in err:
            fail('TERM=dumb: the notice on standard error is %r' % err)
        sent = open(os.path.join(tmp, 'sent'), 'rb').read()
        if b'\x1b[' in sent:
            fail('TERM=dumb: control sequences were sent: %r' % sent[:300])


def pane_title():
    return tmux('display-message', '-p', '#{pane_title}').stdout.strip()


def tty_small(kkasm, kkl, tmp):
    """A 60x20 pane shows the top-left part (the cursor is there) and the
    size needed in its title, covering no row; made 80x25 it shows the
    whole screen and the title is the program's again."""
    prog = assemble(kkasm, 'chars', tmp)
    tty_start(chars_run(tmp, kkl, prog, ''), 60, 20)
    ruler = 'ruler....1.........2.........3.........4.........5.........6.........7.....end'
    try:
        chars_go(tmp)
        rows = lambda: capture().split('\n')
        if not wait_for(lambda: ruler[:60] in capture() and 'needs 80x25' in pane_title()):
            fail('60x20: no notice in the title (%r):\n%s' % (pane_title(), capture()))
        got = rows()
        if ('Chars test - Screen needs 80x25, terminal is 60x20' not in pane_title()
                or got[2].rstrip() != ruler[:60] or 'needs' in capture()):
            fail('60x20: not the top-left part and the size in the title (%r):\n%r' % (pane_title(), got[:20]))
        tmux('resize-window', '-x', '80', '-y', '25')
        if not wait_for(lambda: ruler in capture() and pane_title() == 'Chars test'):
            fail('resized to 80x25: the screen was not drawn in full (%r):\n%s' % (pane_title(), capture()))
        if not rows()[0].startswith('\u2554\u2550\u2550\u2557'):
            fail('resized to 80x25: the first row is gone:\n' + capture())
        chars_input(tmp, '60x20')
        check_restored(tmp, '60x20')
    finally:
        tmux('kill-server', check=False)


def tty_sizes(kkasm, kkl, tmp):
    """bottom.kks in an 80x24 pane: the rows around the cursor, so the prompt
    on row 25 is seen (rows 2 to 25 shown); the top again once the cursor is
    back there. Resized to 100x30: the whole screen, black around it. A
    terminal without a title (vt100) is told the size at the end instead."""
    prog = assemble(kkasm, 'bottom', tmp)
    status = os.path.join(tmp, 'status')
    rows = lambda: [l.rstrip() for l in capture().split('\n')]
    tty_start('cd %s && %s --frontend=tty %s; echo $? > status; sleep 30' % (tmp, kkl, prog), 80, 24)
    try:
        if not wait_for(lambda: len(rows()) >= 24 and rows()[23] == 'Name?'):
            fail('80x24: the prompt on row 25 is not on the last row:\n' + capture())
        if rows()[0] != 'second row' or 'needs 80x25, terminal is 80x24' not in pane_title():
            fail('80x24: not rows 2 to 25 with the size in the title (%r):\n%s' % (pane_title(), capture()))
        tmux('send-keys', 'ab', 'Enter')
        # INPUT's line end scrolled the screen; "got" is written on the top row.
        if not wait_for(lambda: rows()[0] == 'got [ab]ow'):
            fail('80x24: the cursor went back to the top, the view did not follow:\n' + capture())
        tmux('resize-window', '-x', '100', '-y', '30')
        def whole():
            cells = pane_cells(30)
            return (len(cells) == 30 and all(len(r) == 100 for r in cells)
                    and ''.join(ch for ch, _, _ in cells[0]).rstrip() == 'got [ab]ow'), cells
        if not wait_for(lambda: whole()[0] and pane_title() == 'Bottom test'):
            fail('100x30: not the whole screen (title %r):\n%s' % (pane_title(), capture()))
        cells = whole()[1]
        around = [cells[r][c] for r in range(30) for c in range(100) if r >= 25 or c >= 80]
        if [c for c in around if c[2] != 0 or c[0] != ' ']:
            fail('100x30: the area around the screen is not black: %r' % [c for c in around if c[2] != 0][:5])
        if cells[0][0][1:] != (7, 0):
            fail('100x30: the screen lost its colours: %r' % (cells[0][:3],))
        tmux('send-keys', 'Enter')
        if not wait_for(lambda: os.path.exists(status) and open(status).read().strip() == '0'):
            fail('the program did not end with status 0:\n' + capture())
    finally:
        tmux('kill-server', check=False)
    os.remove(status)
    tty_start('cd %s && TERM=vt100 %s --frontend=tty --keys="ab{Enter}{Enter}" %s 2> err; echo $? > status; '
              'sleep 30' % (tmp, kkl, prog), 80, 24)
    try:
        if not wait_for(lambda: os.path.exists(status) and open(status).read().strip() == '0'):
            fail('vt100: the program did not end with status 0:\n' + capture())
        err = open(os.path.join(tmp, 'err')).read()
        if err != 'kkl150: Screen needs 80x25, terminal is 80x24: the part around the cursor shown\n':
            fail('vt100: standard error at the end is %r' % err)
    finally:
        tmux('kill-server', check=False)


def tty_final(kkasm, kkl, tmp):
    """The last screen stays on the terminal after the run, in its colours:
    menu.kks's "Goodbye." and chars.kks's rows (the first in yellow on
    blue), above the shell's next line, also in the scrollback."""
    menu = assemble(kkasm, 'menu', tmp, os.path.join(HERE, '..', '..', 'examples', 'menu.kks'))
    chars = assemble(kkasm, 'chars', tmp)
    alternate = lambda: tmux('display-message', '-p', '#{alternate_on}').stdout.strip()
    with tty_session('cd %s && echo started; %s --frontend=tty %s; echo "status $?"; sleep 30' % (tmp, kkl, menu)):
        if not wait_for(lambda: 'A menu drawn with PRINT' in capture()):
            fail('menu: the program did not start:\n' + capture())
        tmux('send-keys', 'Escape')
        if not wait_for(lambda: 'status 0' in capture() and alternate() == '0'):
            fail('menu: the program did not end:\n' + capture())
        lines = [l.rstrip() for l in capture().split('\n')]
        if lines[:3] != ['started', 'Goodbye.', 'status 0']:
            fail('menu: the last screen is not left on the terminal:\n' + capture())
    with tty_session('cd %s && seq 40; %s --frontend=tty %s; echo "status $?"; sleep 30' % (tmp, kkl, chars)):
        if not wait_for(lambda: 'ruler' in capture() and alternate() == '1'):
            fail('chars: the program did not start:\n' + capture())
        chars_input(tmp, 'chars')
        if not wait_for(lambda: 'status 0' in capture() and alternate() == '0'):
            fail('chars: the program did not end:\n' + capture())
        history = tmux('capture-pane', '-p', '-e', '-S', '-').stdout
        plain = [l.rstrip() for l in tmux('capture-pane', '-p', '-S', '-').stdout.split('\n')]
        at = plain.index('40')
        want = ['40', '\u2554\u2550\u2550\u2557 \u250c\u2500\u2510 caf\u00e9 \u00fcber \u03c0\u2588',
                '\u255a\u2550\u2550\u255d \u2514\u2500\u2518 end',
                'ruler....1.........2.........3.........4.........5.........6.........7.....end',
                'ab', 'got [ab]', 'status 0']
        if plain[at:at + len(want)] != want:
            fail('chars: the last screen in the scrollback is %r, wanted %r' % (plain[at:at + len(want)], want))
        if '\x1b[93m\x1b[44m\u2554' not in history:
            fail('chars: the first row lost its colours: %r' % history[-600:])


def tty_suspend(kkasm, kkl, tmp):
    """Ctrl-Z leaves the alternate screen and hands the terminal back to the
    shell; fg redraws the screen and INPUT goes on. kkl150 is the shell's job
    by itself; the shell's own commands record the settings and the status."""
    prog = assemble(kkasm, 'chars', tmp)
    alternate = lambda: tmux('display-message', '-p', '#{alternate_on}').stdout.strip()
    with tty_session('env PS1="$ " bash --norc --noprofile -i'):
        tmux('send-keys', 'cd %s && stty -a > before && %s --frontend=tty %s' % (tmp, kkl, prog), 'Enter')
        if not wait_for(lambda: 'caf\u00e9' in capture()):
            fail('the program did not start:\n' + capture())
        tmux('send-keys', 'ab')
        if not wait_for(lambda: capture().split('\n')[3].startswith('ab')):
            fail('the typed text is not shown:\n' + capture())
        tmux('send-keys', 'C-z')
        if not wait_for(lambda: 'Stopped' in capture() and alternate() == '0'):
            fail('Ctrl-Z: the shell did not get the terminal back (alternate screen %s):\n%s'
                 % (alternate(), capture()))
        if mouse_flags() != (False, False):
            fail('Ctrl-Z: the mouse modes are on: %r' % (mouse_flags(),))
        tmux('send-keys', 'fg', 'Enter')
        # The program never switches the mouse on, so the terminal keeps its
        # own mouse selection: no reports are asked for.
        if not wait_for(lambda: 'caf\u00e9' in capture() and 'ab' in capture().split('\n')[3]
                        and alternate() == '1' and mouse_flags() == (False, False)):
            fail('fg: the screen was not drawn again (alternate screen %s, mouse modes %r):\n%s'
                 % (alternate(), mouse_flags(), capture()))
        tmux('send-keys', 'cd', 'Enter')
        if not wait_for(lambda: 'got [abcd]' in capture()):
            fail('fg: INPUT did not finish:\n' + capture())
        tmux('send-keys', 'Enter')
        if not wait_for(lambda: alternate() == '0'):
            fail('the program did not end:\n' + capture())
        tmux('send-keys', 'echo $? > status; stty -a > after.part; mv after.part after', 'Enter')
        check_restored(tmp, 'Ctrl-Z and fg')


# ---- sdl under Xvfb ----

class xserver:
    def __init__(self, size='1400x1000'):
        self.size = size

    def __enter__(self):
        # Xvfb picks a free display itself and reports it on a pipe, so
        # tests running side by side never share or fight over one.
        rfd, wfd = os.pipe()
        self.proc = subprocess.Popen(['Xvfb', '-displayfd', str(wfd), '-screen', '0', self.size + 'x24',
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


@contextlib.contextmanager
def kkwindow(x, argv, title, cwd, env=None):
    """Starts kkl150 (argv) on x's display, with the variables in env added,
    and yields (process, window id) once its window carries the title. A
    process still running on the way out is killed; p.wait gives the status."""
    p = subprocess.Popen(argv, env=dict(x.env, **env) if env else x.env, cwd=cwd)
    try:
        yield p, x.window(title, p.pid)
    finally:
        if p.poll() is None:
            p.kill()


def sdl_keys(kkasm, kkl, tmp):
    prog = assemble(kkasm, 'keys', tmp)
    shot = os.path.join(tmp, 'shot.png')
    with xserver() as x:
        with kkwindow(x, [kkl, '--frontend=sdl', '--screenshot=' + shot,
                          '--dump-screen=' + os.path.join(tmp, 'screen'), prog], 'Key test', tmp) as (p, w):
            x.xdo('windowfocus', '--sync', w)
            x.xdo('type', '--delay', '40', 'abcd')
            x.xdo('key', '--delay', '40', 'Left', 'Left', 'Delete', 'Return', 'F1', 'Left', 'alt+x', 'F12')
            time.sleep(0.3)
            x.xdo('type', '--delay', '40', 'zz')
            x.xdo('key', 'Return')
            rc = p.wait(timeout=20)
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
        with kkwindow(x, [kkl, '--frontend=sdl', '--dump-screen=' + dump, prog], 'Key test', tmp) as (p, w):
            time.sleep(0.3)
            close_window(x.env, w)
            rc = p.wait(timeout=10)
    if rc != 0:
        fail('closing the window: exit status %d, wanted 0' % rc)
    if not open(dump, encoding='utf-8').read().startswith('Type a line:\n'):
        fail('the screen dump after closing the window is wrong')


def sdl_loadfail(kkasm, kkl, tmp):
    """A file that holds no program, started in a window: the window stays
    open with Error #235 and the reason until a key, then the run ends with
    status 235; the same when the window is closed instead."""
    prog = assemble(kkasm, 'loop', tmp)
    dump = os.path.join(tmp, 'screen')
    with xserver() as x:
        for name, (content, why) in not_programs(prog, tmp).items():
            if name not in ('text.exe', 'random.exe'):
                continue
            open(os.path.join(tmp, name), 'wb').write(content)
            with kkwindow(x, [kkl, '--frontend=sdl', '--dump-screen=' + dump, name], 'kkl150', tmp) as (p, w):
                time.sleep(1)
                if p.poll() is not None:
                    fail('%s: the window closed by itself (status %r)' % (name, p.returncode))
                if name == 'text.exe':
                    x.xdo('windowfocus', '--sync', w)
                    x.xdo('key', 'Return')
                else:
                    close_window(x.env, w)
                rc = p.wait(timeout=10)
            screen = open(dump, encoding='utf-8').read()
            shown = ''.join(screen.split('\n')[1:3])  # the reason, wrapped at 80 columns
            if rc != 235 or not screen.startswith('Error #235\n') or ('cannot load %s: %s' % (name, why)) not in shown \
                    or 'Waiting for input...' not in screen:
                fail('%s in a window: status %d, screen %r' % (name, rc, screen[:300]))


def sdl_graphics(kkasm, kkl, tmp, mode=12, size=(640, 480), renderer=None):
    prog = assemble_graphics(kkasm, tmp, mode)
    refs = reference_shots(kkl, prog, tmp, size)
    shot = os.path.join(tmp, 'shot.png')
    with xserver() as x:
        env = {'SDL_RENDER_DRIVER': renderer} if renderer else None
        with kkwindow(x, [kkl, '--frontend=sdl', '--screenshot=' + shot, prog], 'Graphics test', tmp,
                      env) as (p, w):
            # The capture sees only what lies on the screen.
            x.xdo('windowmove', '--sync', w, '0', '0')
            x.xdo('windowfocus', '--sync', w)
            for step, what in enumerate(('the picture', 'after PALETTE', 'after SCREEN 0')):
                if step:
                    x.xdo('key', 'x')
                window_shows(x.env, w, refs[step], what)
            x.xdo('key', 'x')
            rc = p.wait(timeout=20)
    if rc != 0:
        fail('exit status %d' % rc)
    if png_pixels(shot) != refs[2]:
        fail('the screenshot of the sdl run differs from the headless one')


def sdl_graphics9(kkasm, kkl, tmp):
    sdl_graphics(kkasm, kkl, tmp, 9, (640, 350))


def sdl_graphics_gl(kkasm, kkl, tmp):
    # Without a GPU the window draws on its own surface; OpenGL asked for by
    # name takes the renderer's path, which a machine with a GPU takes.
    sdl_graphics(kkasm, kkl, tmp, 9, (640, 350), renderer='opengl')


def geometry(x, wid):
    """The window's position and size on the screen: (x, y, w, h)."""
    out = x.xdo('getwindowgeometry', '--shell', wid).stdout
    v = dict(l.split('=', 1) for l in out.split() if '=' in l)
    return tuple(int(v[k]) for k in ('X', 'Y', 'WIDTH', 'HEIGHT'))


def wait_geometry(x, wid, size, what):
    """Waits until the window has size (w, h); returns its geometry."""
    if not wait_for(lambda: geometry(x, wid)[2:] == size, timeout=5):
        fail('%s: the window is %r, wanted %dx%d' % (what, geometry(x, wid), size[0], size[1]))
    return geometry(x, wid)


def extent(got):
    """The box (x0, y0, x1, y1) of a captured window's pixels that are not black."""
    w, h, data = got
    rows = [data[y * 3 * w:(y + 1) * 3 * w] for y in range(h)]
    lit = [y for y, r in enumerate(rows) if r.count(0) != len(r)]
    if not lit:
        return None
    left = min((len(r) - len(r.lstrip(b'\0'))) // 3 for r in rows)
    right = max((len(r.rstrip(b'\0')) + 2) // 3 for r in rows)
    return (left, lit[0], right, lit[-1] + 1)


def sdl_window(kkasm, kkl, tmp):
    """The window at 1024x768 and 1920x1080: opened at the largest whole
    scale that fits, wholly on the screen; Alt+Enter fullscreen (the
    picture filling the screen's height, sharply scaled) and back;
    a resized window shows the picture smoothly filling it, then at a whole
    factor again; the text screen at 4:3."""
    prog = assemble_graphics(kkasm, tmp, 12)
    pic, _, text = reference_shots(kkl, prog, tmp, (640, 480))
    for sw, sh in ((1024, 768), (1920, 1080)):
        with xserver('%dx%d' % (sw, sh)) as x:
            with kkwindow(x, [kkl, '--frontend=sdl', prog], 'Graphics test', tmp) as (p, w):
                what = 'at %dx%d' % (sw, sh)
                s = min(sw // 640, sh // 480)
                if s < 1 or 640 * (s + 1) <= sw and 480 * (s + 1) <= sh:
                    fail('the test wants a screen of a whole scale')
                wx, wy, ww, wh = wait_geometry(x, w, (640 * s, 480 * s), what)
                if wx < 0 or wy < 0 or wx + ww > sw or wy + wh > sh:
                    fail('%s: the window %r is not wholly on the screen' % (what, (wx, wy, ww, wh)))
                window_shows(x.env, w, pic, what)
                x.xdo('windowfocus', '--sync', w)
                x.xdo('key', 'alt+Return')
                wait_geometry(x, w, (sw, sh), what + ', Alt+Enter')
                window_sharp(x.env, w, pic, what + ', fullscreen')
                x.xdo('key', 'alt+Return')
                if wait_geometry(x, w, (ww, wh), what + ', Alt+Enter again') != (wx, wy, ww, wh):
                    fail('%s: the window did not come back to where it was' % what)
                # 800x600 holds the picture at 1.25: it fills the window, scaled
                # smoothly; at a whole multiple it is exact again.
                x.xdo('windowmove', '--sync', w, '0', '0')
                x.xdo('windowsize', '--sync', w, '800', '600')
                whole = extent((640, 480, as_shown(pic, 640, 480)))
                want = tuple(v * 5 // 4 for v in whole)
                last = [None]
                def fills():
                    got = grab(x.env, w)
                    last[0] = got and got[:2] == (800, 600) and extent(got)
                    return bool(last[0]) and all(abs(a - b) <= 2 for a, b in zip(last[0], want))
                if not wait_for(fills, timeout=10):
                    fail('%s: resized to 800x600, the window shows the picture in %r, wanted about %r'
                         % (what, last[0], want))
                x.xdo('windowsize', '--sync', w, str(640 * s), str(480 * s))
                window_shows(x.env, w, pic, what + ', resized back')
                # The text screen: 640x400 shown at 640x480 (rows repeated).
                x.xdo('key', 'x')
                x.xdo('key', 'x')
                window_shows(x.env, w, text, what + ', the text screen')
                x.xdo('key', 'x')
                rc = p.wait(timeout=20)
        if rc != 0:
            fail('%s: exit status %d' % (what, rc))


def sdl_square(kkasm, kkl, tmp):
    """--aspect=square --scale=1: the pictures as they are, the window
    following them; --fullscreen and --integer-scale from the start (set in
    the environment): the picture at a whole factor, centred on black."""
    prog = assemble_graphics(kkasm, tmp, 12)
    pic, _, text = reference_shots(kkl, prog, tmp, (640, 480))
    with xserver('1920x1080') as x:
        with kkwindow(x, [kkl, '--frontend=sdl', '--aspect=square', '--scale=1', prog], 'Graphics test', tmp,
                      {'KK_FULLSCREEN': 'yes', 'KK_INTEGER_SCALE': 'yes'}) as (p, w):
            wait_geometry(x, w, (1920, 1080), '--fullscreen')
            window_shows(x.env, w, pic, 'fullscreen', square=True)
            x.xdo('windowfocus', '--sync', w)
            x.xdo('key', 'alt+Return')
            wait_geometry(x, w, (640, 480), 'out of fullscreen at scale 1')
            x.xdo('windowmove', '--sync', w, '0', '0')
            x.xdo('key', 'x')
            x.xdo('key', 'x')
            wait_geometry(x, w, (640, 400), 'the text screen with square pixels')
            window_shows(x.env, w, text, 'the text screen', square=True)
            x.xdo('key', 'x')
            rc = p.wait(timeout=20)
    if rc != 0:
        fail('exit status %d' % rc)


def sdl_sharp(kkasm, kkl, tmp):
    """chars.kks on a 1024x768 screen: fullscreen fills it, sharply scaled
    (pixels inside a glyph's strokes exact, only edges mixed); back in a
    window resized to 900x500 and 700x600 the same; --integer-scale shows
    whole factors centred on black, in a window and fullscreen; fullscreen
    through OpenGL is sharp too; --scale=50
    is lowered to the largest that fits, with a warning."""
    prog = assemble(kkasm, 'chars', tmp)
    shot = os.path.join(tmp, 'chars.png')
    rc = subprocess.run([kkl, '--frontend=headless', '--screenshot=' + shot, prog], timeout=40).returncode
    if rc != 0:
        fail('headless run: exit status %d' % rc)
    text = png_pixels(shot)
    with xserver('1024x768') as x:
        with kkwindow(x, [kkl, '--frontend=sdl', '--fullscreen', prog], 'Chars test', tmp) as (p, w):
            wait_geometry(x, w, (1024, 768), '--fullscreen')
            window_sharp(x.env, w, text, 'fullscreen on 1024x768')
            x.xdo('windowfocus', '--sync', w)
            x.xdo('key', 'alt+Return')
            wait_geometry(x, w, (640, 480), 'out of fullscreen')
            x.xdo('windowmove', '--sync', w, '0', '0')
            for size in ((900, 500), (700, 600)):
                x.xdo('windowsize', '--sync', w, *map(str, size))
                wait_geometry(x, w, size, 'resized')
                window_sharp(x.env, w, text, 'resized to %dx%d' % size)
            x.xdo('key', 'Return')
            x.xdo('key', 'Return')
            rc = p.wait(timeout=20)
    if rc != 0:
        fail('exit status %d' % rc)
    # Each run on a display of its own, where no earlier window can be found.
    with xserver('1024x768') as x:
        # The renderer's path (a machine with a GPU): scaled up into a texture, then down.
        with kkwindow(x, [kkl, '--frontend=sdl', '--fullscreen', prog], 'Chars test', tmp,
                      {'SDL_RENDER_DRIVER': 'opengl'}) as (p, w):
            wait_geometry(x, w, (1024, 768), '--fullscreen through OpenGL')
            window_sharp(x.env, w, text, 'fullscreen through OpenGL')
    with xserver('1024x768') as x:
        with kkwindow(x, [kkl, '--frontend=sdl', '--integer-scale', prog], 'Chars test', tmp) as (p, w):
            x.xdo('windowmove', '--sync', w, '0', '0')
            x.xdo('windowsize', '--sync', w, '900', '700')
            wait_geometry(x, w, (900, 700), '--integer-scale, resized')
            window_shows(x.env, w, text, '--integer-scale at 900x700')
            x.xdo('windowfocus', '--sync', w)
            x.xdo('key', 'alt+Return')
            wait_geometry(x, w, (1024, 768), '--integer-scale, fullscreen')
            window_shows(x.env, w, text, '--integer-scale, fullscreen')
    with xserver('1024x768') as x:
        err = os.path.join(tmp, 'err')
        with open(err, 'w') as f:
            p = subprocess.Popen([kkl, '--frontend=sdl', '--scale=50', prog], env=x.env, cwd=tmp, stderr=f)
        try:
            w = x.window('Chars test', p.pid)
            wx, wy, ww, wh = wait_geometry(x, w, (640, 480), '--scale=50')
            if wx < 0 or wy < 0 or wx + ww > 1024 or wy + wh > 768:
                fail('--scale=50: the window %r is not wholly on the screen' % ((wx, wy, ww, wh),))
        finally:
            p.kill()
            p.wait()
        said = open(err).read()
        if '--scale=50 does not fit the screen' not in said or 'using 1' not in said:
            fail('--scale=50: standard error says %r' % said)


def sdl_clipboard(kkasm, kkl, tmp):
    """Ctrl+Shift+V types the clipboard's text (line ends as Enter, a
    character outside the PC set dropped, more keys than the buffer holds),
    Ctrl+Shift+C copies the text screen, Ctrl+Shift+S saves numbered
    screenshots into the current folder."""
    prog = assemble(kkasm, 'keys', tmp)
    dump = os.path.join(tmp, 'screen')
    with xserver() as x:
        def clip(*args, data=None):
            # xclip -i stays to serve the selection: its output is not waited for.
            out = subprocess.DEVNULL if data is not None else subprocess.PIPE
            return subprocess.run(['xclip', '-selection', 'clipboard'] + list(args), env=x.env,
                                  input=data, stdout=out, stderr=out, timeout=10)
        with kkwindow(x, [kkl, '--frontend=sdl', '--dump-screen=' + dump, prog], 'Key test', tmp) as (p, w):
            x.xdo('windowfocus', '--sync', w)
            # 24 characters and Enter, then two keys for INKEY$.
            line = 'h\u00e9llo \u20ac world 12345678'
            clip('-i', data=(line + '\r\nxy').encode())
            x.xdo('key', 'ctrl+shift+v')
            typed = line.replace('\u20ac', '')
            x.xdo('key', 'F1', 'F2')
            want = 'Type a line:\n%s\ngot [%s]\n[x][y][ ;][ <]\nblink' % (typed, typed)
            last = [b'']
            def copied():
                x.xdo('key', 'ctrl+shift+c')
                last[0] = clip('-o').stdout
                return last[0] == (want + '\n').encode()
            if not wait_for(copied, timeout=10):
                fail('the text copied from the window is %r, wanted %r' % (last[0], want + '\n'))
            for _ in range(2):
                x.xdo('key', 'ctrl+shift+s')
            shots = [os.path.join(tmp, 'kkl150-%03d.png' % n) for n in (1, 2)]
            if not wait_for(lambda: all(os.path.exists(f) and os.path.getsize(f) > 0 for f in shots)):
                fail('Ctrl+Shift+S did not save kkl150-001.png and kkl150-002.png: %r' % os.listdir(tmp))
            time.sleep(0.2)
            got = png_pixels(shots[1])
            if got[:2] != (640, 400) or png_pixels(shots[0]) != got:
                fail('the saved screenshots differ or have the size %r' % (got[:2],))
            x.xdo('key', 'Return')
            rc = p.wait(timeout=20)
    if rc != 0:
        fail('exit status %d' % rc)
    if open(dump, encoding='utf-8').read().split('\n')[:5] != want.split('\n'):
        fail('the screen after the paste differs: %r' % open(dump, encoding='utf-8').read()[:200])


def sdl_mouse(kkasm, kkl, tmp):
    """Clicks in the window reach the program in the driver's coordinates:
    the text screen (640x200, 8 per cell) and mode 9 (640x350) at scale 2
    and 4:3, then in a window widened so the picture has a border, a right
    click in the border clamped to the picture's edge. The program's pointer
    is drawn in the window (the blank cell under it with its attribute
    inverted: grey, or the arrow's white) and never in the --screenshot."""
    text = open(os.path.join(HERE, 'mouse.kks')).read()
    for mode, size, want in ((0, (640, 400), [41, 13, 1, 1, 13, 2]),
                             (9, (640, 350), [322, 171, 1, 0, 171, 2])):
        src = os.path.join(tmp, 'mouse%d.kks' % mode)
        open(src, 'w').write(text.replace('screen 0, 0, 0, 0', 'screen %d, 0, 0, 0' % mode, 1))
        prog = assemble(kkasm, 'mouse%d' % mode, tmp, src)
        dump, shot = os.path.join(tmp, 'screen%d' % mode), os.path.join(tmp, 'shot%d.png' % mode)
        what = 'mode %d' % mode
        with xserver() as x:
            with kkwindow(x, [kkl, '--frontend=sdl', '--scale=2', '--dump-screen=' + dump,
                              '--screenshot=' + shot, prog], 'Mouse test', tmp) as (p, w):
                x.xdo('windowmove', '--sync', w, '0', '0')
                wait_geometry(x, w, (1280, 960), what)
                # Window pixel 645,470 is driver pixel 322 across, 470 * 200 / 960
                # (text) or 470 * 350 / 960 (mode 9) down.
                x.xdo('mousemove', '--window', w, '645', '470')
                x.xdo('click', '1')
                # The pointer where it was pressed, in picture pixel px, py:
                # shown at 2 * px and at the first window row showing row py.
                px, py = (324, 200) if mode == 0 else (323, 173)
                wy = 2 * next(y for y in range(480) if y * size[1] // 480 == py)
                colour = b'\xaa\xaa\xaa' if mode == 0 else b'\xff\xff\xff'
                last = [None]
                def pointer():
                    got = grab(x.env, w)
                    last[0] = got and got[2][3 * (wy * got[0] + 2 * px):][:3]
                    return last[0] == colour
                if not wait_for(pointer):
                    fail('%s: the window shows %r under the pointer, wanted %r' % (what, last[0], colour))
                # 1400 wide: the picture stays at 1280x960, 60 pixels in from the left.
                x.xdo('windowsize', '--sync', w, '1400', '960')
                wait_geometry(x, w, (1400, 960), what + ', widened')
                x.xdo('mousemove', '--window', w, '10', '470')
                x.xdo('click', '3')
                rc = p.wait(timeout=20)
        if rc != 0:
            fail('%s: exit status %d' % (what, rc))
        got = [int(v) for v in open(dump, encoding='utf-8').read().split()[:6]]
        if got != want:
            fail('%s: the program printed %r, wanted %r' % (what, got, want))
        pw, ph, rows = png_pixels(shot)
        if (pw, ph) != size or rows[py][3 * px:3 * px + 3] != b'\0\0\0':
            fail('%s: the --screenshot shows the pointer (or has the size %dx%d)' % (what, pw, ph))


def sdl_button(kkasm, kkl, tmp):
    """A real click on a push button (columns 30-37 of row 10) ends the
    program with the button's key, read by INKEY$."""
    prog = assemble(kkasm, 'button', tmp)
    dump = os.path.join(tmp, 'screen')
    with xserver() as x:
        with kkwindow(x, [kkl, '--frontend=sdl', '--scale=2', '--dump-screen=' + dump, prog], 'Button test',
                      tmp) as (p, w):
            wait_geometry(x, w, (1280, 960), 'the window')
            # Window pixel 520,365 is driver pixel 260,76: column 33, row 10.
            x.xdo('mousemove', '--window', w, '520', '365')
            x.xdo('click', '1')
            rc = p.wait(timeout=20)
    if rc != 0:
        fail('exit status %d' % rc)
    got = open(dump, encoding='utf-8').read().split('\n')
    if got[0] != 'O' or '[  OK  ]' not in got[9]:
        fail('the screen after the click: %r' % got[:10])


def sdl_controls(kkasm, kkl, tmp):
    """Real clicks on a menu title, its item and a dialog's Yes button: the
    item's key and the dialog's results printed, the final picture the same
    as a headless run's given those clicks in the key script."""
    prog = assemble(kkasm, 'controls', tmp)
    ref = os.path.join(tmp, 'ref.png')
    subprocess.run([kkl, '--frontend=headless', '--keys={Click 8,0}{Click 8,8}{Click 116,84}',
                    '--screenshot=' + ref, prog], check=True, stdout=subprocess.DEVNULL, cwd=tmp)
    dump, shot = os.path.join(tmp, 'screen'), os.path.join(tmp, 'shot.png')
    with xserver() as x:
        with kkwindow(x, [kkl, '--frontend=sdl', '--scale=2', '--dump-screen=' + dump,
                          '--screenshot=' + shot, prog], 'Controls test', tmp) as (p, w):
            wait_geometry(x, w, (1280, 960), 'the window')
            # Driver pixel x, y is window pixel 2x, 4.8y at scale 2 and 4:3: the
            # title (row 1), the item (row 2), Yes (column 15, row 11).
            for wx, wy in ((17, 2), (17, 55), (233, 400)):
                x.xdo('mousemove', '--window', w, str(wx), str(wy))
                x.xdo('click', '1')
                time.sleep(0.3)
            rc = p.wait(timeout=20)
    if rc != 0:
        fail('exit status %d' % rc)
    got = open(dump, encoding='utf-8').read().split('\n')[3:6]
    if got != ['key A', 'yes 1', 'no 0']:
        fail('the program printed %r' % got)
    if png_pixels(shot) != png_pixels(ref):
        kept = os.path.join(os.getcwd(), 'sdl_controls_got.png')
        shutil.copy(shot, kept)
        fail('the final picture differs from the headless run (look at %s)' % kept)


def sdl_break(kkasm, kkl, tmp):
    prog = assemble(kkasm, 'loop', tmp)
    with xserver() as x:
        with kkwindow(x, [kkl, '--frontend=sdl', prog], 'Loop', tmp) as (p, w):
            x.xdo('windowfocus', '--sync', w)
            x.xdo('key', 'ctrl+c')
            rc = p.wait(timeout=10)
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
    config_file(kkl, prog, tmp)
    unreadable_inputs(kkl, prog, tmp)
    load_messages(kkl, prog, tmp)
    refused_outputs(kkl, prog, tmp)
    failed_outputs(kkasm, kkl, tmp)
    window_failure(kkl, prog, tmp)


def stream_length(data):
    """The length L of the statement stream of the program file data, found
    by walking the image's fields up to its length record."""
    count = lambda at: data[at + 2] << 8 | data[at + 3]
    at = 19697 + 4 + 16 + 30 + 20
    at += 4 + 8 * data[at + 3]  # the user function table
    at += 6 * 4                  # the variable counts, reserved and array count
    for width in (10, 15, 13, 1, 1):  # the constant pools, literal bytes, literal table
        at += 4 + width * count(at)
    at += 4                      # the first DATA position
    if at + 4 + count(at) != len(data):
        fail('the statement stream does not end the file')
    return count(at)


def not_programs(prog, tmp):
    """Files that hold no program: name -> (contents, the reason's words)."""
    data = open(prog, 'rb').read()
    header = len(data) - stream_length(data)  # where the stream starts
    noimage, cut = 'it holds no program image', 'its program image ends inside its header'
    return {'empty.exe': (b'', noimage), 'text.exe': (b'hello world\n', noimage),
            'prefix.exe': (data[:19697], noimage),
            'random.exe': (random.Random(24).randbytes(30000), cut),
            'cut30.exe': (data[:19697 + 30], cut), 'cutlen.exe': (data[:header - 1], cut)}


def load_messages(kkl, prog, tmp):
    """A program file that cannot be read, or holds no program (no image, or
    an image that ends before its statement stream), is error 235 on the
    console and the reason on standard error; one whose statement stream is
    cut short runs as it stands, after a one-line warning."""
    data = open(prog, 'rb').read()
    folder = os.path.join(tmp, 'afolder')
    os.mkdir(folder)
    cases = [(os.path.join(tmp, 'nosuch.exe'), 'cannot open %s: No such file or directory' % os.path.join(tmp, 'nosuch.exe')),
             (folder, '%s is a folder, not a program file' % folder)]
    for name, (content, why) in not_programs(prog, tmp).items():
        open(os.path.join(tmp, name), 'wb').write(content)
        size = len(content)
        cases.append((name, 'cannot load %s: %s' % (name, why)
                      + (' (the file has %d bytes; a program file is the 19697-byte launcher followed by the image)'
                         % size if 'no program image' in why else ', before the statement stream (the file has %d bytes)' % size)))
    for path, err in cases:
        for frontend in ('stream', 'headless'):
            r = subprocess.run([kkl, '--frontend=' + frontend, '--timeout=5', path], capture_output=True, cwd=tmp,
                               stdin=subprocess.DEVNULL, timeout=20)
            # headless also writes the console's report to standard error
            want = ('Error #235\n' if frontend == 'headless' else '') + 'kkl150: %s\n' % err
            if r.returncode != 235 or r.stderr.decode() != want:
                fail('%s in %s: status %d, standard error %r; wanted 235, %r'
                     % (path, frontend, r.returncode, r.stderr, want))
            if frontend == 'stream' and r.stdout != b'Error #235\n':
                fail('%s: the console shows %r, wanted only Error #235' % (path, r.stdout))
    # A statement stream cut short runs what is there.
    length = stream_length(data)
    open(os.path.join(tmp, 'cutstream.exe'), 'wb').write(data[:-3])
    r = subprocess.run([kkl, '--frontend=stream', '--timeout=0.3', 'cutstream.exe'], capture_output=True, cwd=tmp,
                       stdin=subprocess.DEVNULL, timeout=20)
    want = ('kkl150: warning: cutstream.exe: the statement stream ends early (%d of its %d bytes are there); '
            'running it as it stands\n' % (length - 3, length))
    if r.returncode != 124 or r.stderr.decode() != want or not r.stdout.startswith(b'looping'):
        fail('a cut statement stream: status %d, output %r, standard error %r; wanted %r'
             % (r.returncode, r.stdout[:20], r.stderr, want))
    # A complete program file draws no warning.
    r = subprocess.run([kkl, '--frontend=stream', '--timeout=0.3', prog], capture_output=True, timeout=20)
    if r.returncode != 124 or r.stderr:
        fail('a whole program file: status %d, standard error %r' % (r.returncode, r.stderr))


def refused_outputs(kkl, prog, tmp):
    """An output option whose file cannot be written is refused before the
    program starts (status 2, the option and the reason); the check leaves
    existing files as they were and creates none."""
    nodir = os.path.join(tmp, 'nosuchdir', 'out.txt')
    kept = os.path.join(tmp, 'kept.txt')
    fresh = os.path.join(tmp, 'fresh.txt')
    for option in ('--dump-screen', '--dump-attributes', '--screenshot', '--printer', '--sound-log'):
        for bad, why in ((nodir, nodir + ': No such file or directory'), (tmp, tmp + ' is a folder')):
            open(kept, 'w').write('old text\n')
            args = ['--frontend=stream', '--timeout=5', '--printer=' + kept, '--sound-log=' + fresh,
                    option + '=' + bad, prog]
            r = subprocess.run([kkl] + args, capture_output=True, timeout=20)
            want = 'kkl150: cannot write the %s file: %s\n' % (option, why)
            if r.returncode != 2 or r.stdout or r.stderr.decode() != want:
                fail('%s=%s: status %d, %r, %r; wanted 2 and %r' % (option, bad, r.returncode, r.stdout[:20],
                                                                     r.stderr, want))
            if open(kept).read() != 'old text\n' or (option != '--sound-log' and os.path.exists(fresh)):
                fail('%s=%s: the check changed the other output files' % (option, bad))


def failed_outputs(kkasm, kkl, tmp):
    """Output files that open but cannot take their bytes (/dev/full): the
    run ends as it would, and standard error names the file and the reason."""
    if not os.path.exists('/dev/full'):
        return
    prog = assemble(kkasm, 'waysout', tmp)  # writes a line to the printer, then loops
    for option, what in (('--printer', 'the printer file'), ('--screenshot', 'the --screenshot file')):
        r = subprocess.run([kkl, '--frontend=headless', '--timeout=0.5', option + '=/dev/full', prog],
                           capture_output=True, cwd=tmp, timeout=20)
        want = 'kkl150: cannot write %s /dev/full: No space left on device\n' % what
        if r.returncode != 124 or r.stderr.decode() != want:
            fail('%s=/dev/full: status %d, %r; wanted 124 and %r' % (option, r.returncode, r.stderr, want))


def window_failure(kkl, prog, tmp):
    """A display that cannot be opened: one line of ours on standard error
    and none of the library's; auto falls back to the stream front end and
    says so when standard output is a pipe, and refuses the run (status 2)
    when it goes nowhere to be read (/dev/null, as from a desktop)."""
    env = {k: v for k, v in os.environ.items() if k not in ('WAYLAND_DISPLAY', 'SDL_VIDEODRIVER')}
    env['DISPLAY'] = ':97'
    # A kkl150 built without the window front end says so for sdl, and auto
    # goes to the terminal without a word.
    probe = subprocess.run([kkl, '--frontend=sdl', '--timeout=0.3', prog], capture_output=True, env=env,
                           stdin=subprocess.DEVNULL, timeout=20)
    nosdl = b'built without the SDL window front end' in probe.stderr
    for front, out, status, shown, ending in (
            ('sdl', subprocess.PIPE, 2, False, ''),
            ('auto', subprocess.PIPE, 124, True,
             '; writing plain text to standard output instead (--frontend=stream)'),
            ('auto', subprocess.DEVNULL, 2, False,
             ', and there is no terminal to run in (standard input and output are not one)')):
        r = subprocess.run([kkl, '--frontend=' + front, '--timeout=0.3', prog], stdout=out, stderr=subprocess.PIPE,
                           env=env, stdin=subprocess.DEVNULL, timeout=20)
        r.stdout = r.stdout or b''
        if nosdl and out == subprocess.DEVNULL:
            continue
        lines = r.stderr.decode().splitlines()
        if nosdl:
            wanted = ['kkl150: this kkl150 was built without the SDL window front end'] if front == 'sdl' else []
            if r.returncode != status or r.stdout.startswith(b'looping') != shown or lines != wanted:
                fail('--frontend=%s in a build without the window: status %d, output %r, standard error %r'
                     % (front, r.returncode, r.stdout[:20], r.stderr))
            continue
        if (r.returncode != status or r.stdout.startswith(b'looping') != shown or len(lines) != 1
                or not re.fullmatch(r'kkl150: cannot (open a window|load the SDL2 library): .+' + re.escape(ending),
                                    lines[0])):
            fail('--frontend=%s without a display: status %d, output %r, standard error %r'
                 % (front, r.returncode, r.stdout[:20], r.stderr))


def unreadable_inputs(kkl, prog, tmp):
    """A key script or configuration file that cannot be read, a folder
    among them, is a bad command line (status 2) naming the file and the
    reason; only the default configuration path may be unreadable, which
    is skipped with a one-line warning (a folder there is still refused)."""
    base = {k: v for k, v in os.environ.items() if not k.startswith('KK_') and k != 'XDG_CONFIG_HOME'}
    folder = os.path.join(tmp, 'inputs')
    os.mkdir(folder)
    nokeys = os.path.join(tmp, 'nokeys.txt')
    # A home whose .config is a file: the default path cannot be read, by root too.
    filehome = os.path.join(tmp, 'filehome')
    os.mkdir(filehome)
    open(os.path.join(filehome, '.config'), 'w').write('not a folder\n')
    dirhome = os.path.join(tmp, 'dirhome')
    os.makedirs(os.path.join(dirhome, '.config', 'kettlekiln', 'kkl150.conf'))
    defpath = lambda home: os.path.join(home, '.config', 'kettlekiln', 'kkl150.conf')
    isfolder = 'it is a folder, not a file'
    # (arguments, environment, status, the whole of standard error)
    cases = [(['--keys-file=' + nokeys], {}, 2,
              'kkl150: cannot read the key script %s: No such file or directory\n' % nokeys),
             (['--keys-file=' + folder], {}, 2, 'kkl150: cannot read the key script %s: %s\n' % (folder, isfolder)),
             ([], {'KK_KEYS_FILE': folder}, 2, 'kkl150: cannot read the key script %s: %s\n' % (folder, isfolder)),
             (['--config=' + folder], {}, 2,
              'kkl150: cannot read the configuration file %s: %s\nTry \'kkl150 --help\'.\n' % (folder, isfolder)),
             ([], {'KK_CONFIG': folder}, 2,
              'kkl150: cannot read the configuration file %s: %s\nTry \'kkl150 --help\'.\n' % (folder, isfolder)),
             ([], {'HOME': dirhome}, 2, 'kkl150: cannot read the configuration file %s: %s\nTry \'kkl150 --help\'.\n'
              % (defpath(dirhome), isfolder)),
             ([], {'HOME': filehome}, 124, 'kkl150: warning: cannot read the configuration file %s: Not a directory; '
              'going on without it\n' % defpath(filehome)),
             (['--config=' + defpath(filehome)], {}, 2, 'kkl150: cannot read the configuration file %s: '
              'Not a directory\nTry \'kkl150 --help\'.\n' % defpath(filehome))]
    if os.geteuid() != 0:
        # A home the user cannot search (root searches every folder).
        lockedhome = os.path.join(tmp, 'lockedhome')
        os.makedirs(os.path.join(lockedhome, '.config'))
        os.chmod(lockedhome, 0)
        cases.append(([], {'HOME': lockedhome}, 124, 'kkl150: warning: cannot read the configuration file %s: '
                      'Permission denied; going on without it\n' % defpath(lockedhome)))
    try:
        for args, env, status, err in cases:
            r = subprocess.run([kkl, '--frontend=headless', '--timeout=0.2'] + args + [prog], capture_output=True,
                               env=dict(base, **env), timeout=20)
            if r.returncode != status or r.stderr.decode() != err:
                fail('%r %r: status %d, standard error %r; wanted %d, %r' % (args, env, r.returncode, r.stderr,
                                                                             status, err))
    finally:
        if os.geteuid() != 0:
            os.chmod(lockedhome, 0o755)
    r = subprocess.run([kkl, '--help'], capture_output=True, text=True)
    long = [l for l in r.stdout.splitlines() if len(l) > 80]
    if long:
        fail('--help lines over 80 columns: %r' % long)


def config_file(kkl, prog, tmp):
    """The configuration file: the default path under XDG_CONFIG_HOME and
    --config, below the environment and the command line; a bad line is a
    bad command line naming the file and the line."""
    conf = os.path.join(tmp, 'xdg', 'kettlekiln', 'kkl150.conf')
    os.makedirs(os.path.dirname(conf))
    open(conf, 'w').write('# the loop ends by the time limit\n'
                          'timeout = 0.3   # seconds\n\n  frontend=stream\nfullscreen = yes\n')
    base = {k: v for k, v in os.environ.items() if not k.startswith('KK_')}
    base['XDG_CONFIG_HOME'] = os.path.join(tmp, 'xdg')
    def run(args, **env):
        return subprocess.run([kkl] + args + [prog], capture_output=True, timeout=20,
                              env=dict(base, **env))
    # (arguments, environment, whether the stream front end shows the loop)
    for args, env, shown in (([], {}, True), ([], {'KK_FRONTEND': 'headless'}, False),
                             (['--frontend=headless'], {}, False),
                             (['--frontend=stream'], {'KK_FRONTEND': 'headless'}, True),
                             (['--config=' + conf, '--frontend=headless'], {'XDG_CONFIG_HOME': '/nonexistent'}, False),
                             (['--config=' + conf], {'XDG_CONFIG_HOME': '/nonexistent', 'KK_FULLSCREEN': '0'}, True)):
        r = run(args, **env)
        if r.returncode != 124 or r.stdout.startswith(b'looping') != shown:
            fail('the configuration file with %r %r: status %d, output %r' % (args, env, r.returncode, r.stdout[:20]))
    bad = os.path.join(tmp, 'bad.conf')
    for text, line in (('timeout = 1\nframe = sdl\n', 2), ('# a comment\n\nfullscreen = maybe\n', 3),
                       ('scale 2\n', 1), ('timeout = 1\nhelp = yes\n', 2)):
        open(bad, 'w').write(text)
        r = run(['--config=' + bad])
        if r.returncode != 2 or ('bad.conf:%d:' % line).encode() not in r.stderr:
            fail('%r: status %d, %r; wanted 2 and the file and line %d' % (text, r.returncode, r.stderr, line))
    r = run(['--config=' + os.path.join(tmp, 'none.conf')])
    if r.returncode != 2 or b'none.conf' not in r.stderr:
        fail('a missing --config file: status %d, %r' % (r.returncode, r.stderr))


CASES = {'tty-keys': (tty_keys, ['tmux']), 'tty-allkeys': (tty_allkeys, ['tmux']), 'tty-break': (tty_break, ['tmux']),
         'sdl-keys': (sdl_keys, ['Xvfb', 'xdotool']), 'sdl-break': (sdl_break, ['Xvfb', 'xdotool']),
         'sdl-close': (sdl_close, ['Xvfb', 'xdotool']),
         'sdl-loadfail': (sdl_loadfail, ['Xvfb', 'xdotool']),
         'sdl-mouse': (sdl_mouse, ['Xvfb', 'xdotool', 'import']),
         'sdl-button': (sdl_button, ['Xvfb', 'xdotool']),
         'sdl-controls': (sdl_controls, ['Xvfb', 'xdotool']),
         'sdl-window': (sdl_window, ['Xvfb', 'xdotool', 'import']),
         'sdl-square': (sdl_square, ['Xvfb', 'xdotool', 'import']),
         'sdl-sharp': (sdl_sharp, ['Xvfb', 'xdotool', 'import']),
         'sdl-clipboard': (sdl_clipboard, ['Xvfb', 'xdotool', 'xclip']),
         'sdl-graphics': (sdl_graphics, ['Xvfb', 'xdotool', 'import']),
         'sdl-graphics9': (sdl_graphics9, ['Xvfb', 'xdotool', 'import']),
         'sdl-graphics-gl': (sdl_graphics_gl, ['Xvfb', 'xdotool', 'import']),
         'tty-graphics': (tty_graphics, ['tmux']),
         'tty-terminals': (tty_terminals, ['tmux']), 'tty-dumb': (tty_dumb, ['tmux']),
         'tty-small': (tty_small, ['tmux']), 'tty-sizes': (tty_sizes, ['tmux']),
         'tty-final': (tty_final, ['tmux']), 'tty-kitty': (tty_kitty, []),
         'tty-sixel': (tty_sixel, ['Xvfb', 'xterm', 'xdotool', 'import']), 'tty-suspend': (tty_suspend, ['tmux', 'bash']),
         'tty-error': (tty_error, ['tmux']), 'tty-mouse': (tty_mouse, ['tmux']), 'stream-break': (stream_break, []), 'cli': (cli, [])}


def runcase(cases, prefix):
    """Runs the case named on the command line (KKASM KKL150 CASE) from
    `cases` (name: (function, tools it needs)) in a fresh folder; 77 when a
    tool is missing."""
    kkasm, kkl, case = sys.argv[1:4]
    fn, needs = cases[case]
    for tool in needs:
        if not shutil.which(tool):
            print('skipped: %s is not installed' % tool)
            return SKIP
    with tempfile.TemporaryDirectory(prefix=prefix) as tmp:
        fn(os.path.abspath(kkasm), os.path.abspath(kkl), tmp)
    return 0


if __name__ == '__main__':
    sys.exit(runcase(CASES, 'kkfe'))
