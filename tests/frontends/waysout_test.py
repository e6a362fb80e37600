#!/usr/bin/env python3
"""Ways out of a run: every way kkl150 can be ended leaves the program's files
closed with everything written, the printer output flushed and the screen
dump written, with the exit status of that way.

usage: waysout_test.py KKASM KKL150 CASE
Cases:
  stream    SIGTERM, SIGHUP, SIGQUIT, SIGINT, every other signal that ends a
            process by default (SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ,
            SIGVTALRM, SIGPROF), a broken pipe (| head -1), --timeout and a
            run-time error, in the stream front end
  headless  the same without the pipe
  tty       SIGTERM, SIGHUP, SIGQUIT, the other ending signals and --timeout
            in tmux; the terminal settings are restored
  sdl       SIGTERM, --timeout and the window closed, under Xvfb
  fds       standard input, output or error closed at the start: the data
            file is still exact
  kill      SIGKILL 1.5 s after the lines were written leaves them on disk
  shell     --timeout during SHELL: the command's whole process group ends,
            and the command holds none of the program's files
Exit status 77 (skipped) when tmux or Xvfb and xdotool are missing.
"""
import os, signal, subprocess, sys, time

sys.path.insert(0, HERE := os.path.dirname(os.path.abspath(__file__)))
from frontends_test import close_window, fail, runcase, tmux, wait_for, xserver  # noqa: E402

LINES = 100
# What waysout.kks leaves in OUT.TXT once closed: PRINT # of each number
# (sign blank, digits, blank), DOS line ends, the end-of-file byte.
DATA = b''.join(b' %d \r\n' % i for i in range(1, LINES + 1)) + b'\x1a'
PRINTED = b'to the printer\r\n'
SIGNAL = {'term': signal.SIGTERM, 'hup': signal.SIGHUP, 'quit': signal.SIGQUIT, 'int': signal.SIGINT}
# The other signals that end a process by default take SIGTERM's way out.
ENDING = {'usr1': signal.SIGUSR1, 'usr2': signal.SIGUSR2, 'alrm': signal.SIGALRM, 'xcpu': signal.SIGXCPU,
          'xfsz': signal.SIGXFSZ, 'vtalrm': signal.SIGVTALRM, 'prof': signal.SIGPROF}
SIGNAL.update(ENDING)
STATUS = {way: 128 + sig for way, sig in SIGNAL.items()}
STATUS.update({'int': 130, 'pipe': 141, 'timeout': 124, 'error': 14, 'close': 0})


def assemble(kkasm, tmp, name, end=None):
    """waysout.kks (or another listing), its endless loop replaced by `end`."""
    text = open(os.path.join(HERE, name + '.kks')).read()
    if end:
        if '    goto spin\n' not in text:
            fail(name + '.kks no longer ends in its loop')
        text = text.replace('    goto spin\n', '    %s\n' % end)
    variant = name + ('_' + end if end else '')
    src = os.path.join(tmp, variant + '.kks')
    open(src, 'w').write(text)
    out = os.path.join(tmp, variant + '.exe')
    subprocess.run([kkasm, src, '-o', out], check=True)
    return out


def size(path):
    return os.path.getsize(path) if os.path.exists(path) else -1


def written(folder):
    """True once the lines are on disk (the run saves them within a second)."""
    return size(os.path.join(folder, 'OUT.TXT')) >= len(DATA) - 1


def check(folder, way, rc, what):
    if rc != STATUS[way]:
        fail('%s: exit status %r, wanted %d' % (what, rc, STATUS[way]))
    got = open(os.path.join(folder, 'OUT.TXT'), 'rb').read()
    if got != DATA:
        fail('%s: OUT.TXT holds %d bytes ending %r, wanted %d ending in byte 26'
             % (what, len(got), got[-8:], len(DATA)))
    lpt = os.path.join(folder, 'LPT.TXT')
    if not os.path.exists(lpt) or open(lpt, 'rb').read() != PRINTED:
        fail('%s: the printer file is %r' % (what, open(lpt, 'rb').read() if os.path.exists(lpt) else None))
    screen = os.path.join(folder, 'screen.txt')
    if not os.path.exists(screen) or len(open(screen, encoding='utf-8').read().split('\n')) < 25:
        fail('%s: no screen dump' % what)


def options(folder, frontend, way):
    opts = ['--frontend=' + frontend, '--printer=LPT.TXT', '--dump-screen=screen.txt']
    return opts + (['--timeout=1.5'] if way == 'timeout' else [])


def run_plain(kkasm, kkl, tmp, frontend, ways):
    """Runs every way at once, each in a folder of its own."""
    loop = assemble(kkasm, tmp, 'waysout')
    failing = assemble(kkasm, tmp, 'waysout', end='return')
    runs = []
    try:
        for way in ways:
            folder = os.path.join(tmp, way)
            os.mkdir(folder)
            prog = failing if way == 'error' else loop
            out = subprocess.PIPE if way == 'pipe' else subprocess.DEVNULL
            p = subprocess.Popen([kkl] + options(folder, frontend, way) + [prog], cwd=folder,
                                 stdin=subprocess.DEVNULL, stdout=out)
            runs.append((way, folder, p))
        for way, folder, p in runs:
            what = '%s/%s' % (frontend, way)
            if way in SIGNAL:
                if not wait_for(lambda: written(folder) or p.poll() is not None):
                    fail(what + ': the lines never reached the disk')
                p.send_signal(SIGNAL[way])
            elif way == 'pipe':
                # As `| head -1`: the reader takes a line and goes.
                p.stdout.readline()
                p.stdout.close()
            try:
                rc = p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                fail(what + ': the run did not end')
            check(folder, way, rc, what)
    finally:
        for _, _, p in runs:
            if p.poll() is None:
                p.kill()


def stream(kkasm, kkl, tmp):
    run_plain(kkasm, kkl, tmp, 'stream', ['term', 'hup', 'quit', 'int', *ENDING, 'pipe', 'timeout', 'error'])


def headless(kkasm, kkl, tmp):
    run_plain(kkasm, kkl, tmp, 'headless', ['term', 'hup', 'quit', 'int', *ENDING, 'timeout', 'error'])


def tty(kkasm, kkl, tmp):
    prog = assemble(kkasm, tmp, 'waysout')
    for way in ('term', 'hup', 'quit', *ENDING, 'timeout'):
        folder = os.path.join(tmp, way)
        os.mkdir(folder)
        # The inner shell becomes kkl150 (its process id in "pid"); "after"
        # appears only once complete.
        opts = ' '.join(options(folder, 'tty', way))
        cmd = ("cd %s && stty -a > before && sh -c 'echo $$ > pid; exec %s %s %s'; echo $? > status; "
               "stty -a > after.part; mv after.part after; sleep 30" % (folder, kkl, opts, prog))
        # The previous case's tmux server may still be on its way out.
        if not wait_for(lambda: tmux('new-session', '-d', '-x', '80', '-y', '25', cmd,
                                     check=False).returncode == 0, timeout=5):
            fail('tmux does not start')
        try:
            if not wait_for(lambda: written(folder) and os.path.exists(os.path.join(folder, 'pid'))):
                fail('tty/%s: the lines never reached the disk' % way)
            if way in SIGNAL:
                os.kill(int(open(os.path.join(folder, 'pid')).read()), SIGNAL[way])
            if not wait_for(lambda: os.path.exists(os.path.join(folder, 'after')), timeout=15):
                fail('tty/%s: the run did not end' % way)
        finally:
            tmux('kill-server', check=False)
        check(folder, way, int(open(os.path.join(folder, 'status')).read()), 'tty/' + way)
        flags = ('icanon', 'echo', 'isig', 'icrnl', 'opost', 'ixon')
        state = lambda name: {f: f in open(os.path.join(folder, name)).read().split() for f in flags}
        if state('after') != state('before'):
            fail('tty/%s: the terminal settings were not restored: %r' % (way, state('after')))


def sdl(kkasm, kkl, tmp):
    prog = assemble(kkasm, tmp, 'waysout')
    with xserver() as x:
        for way in ('term', 'timeout', 'close'):
            folder = os.path.join(tmp, way)
            os.mkdir(folder)
            p = subprocess.Popen([kkl] + options(folder, 'sdl', way) + [prog], env=x.env, cwd=folder,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            try:
                if not wait_for(lambda: written(folder)):
                    fail('sdl/%s: the lines never reached the disk' % way)
                if way == 'term':
                    p.send_signal(signal.SIGTERM)
                elif way == 'close':
                    close_window(x.env, x.window('Ways out', p.pid))
                rc = p.wait(timeout=20)
            finally:
                if p.poll() is None:
                    p.kill()
            check(folder, way, rc, 'sdl/' + way)


def fds(kkasm, kkl, tmp):
    # Ways on which the console's output or the error report is written while
    # the data file is open.
    progs = {'timeout': assemble(kkasm, tmp, 'waysout'), 'error': assemble(kkasm, tmp, 'waysout', end='return')}
    runs = []
    for frontend, way in (('stream', 'timeout'), ('headless', 'error')):
        for closed in ('<&-', '>&-', '2>&-', '<&- >&- 2>&-'):
            folder = os.path.join(tmp, '%s%d' % (frontend, len(runs)))
            os.mkdir(folder)
            cmd = '%s %s %s %s' % (kkl, ' '.join(options(folder, frontend, way)), progs[way], closed)
            runs.append((folder, way, '%s with %s' % (frontend, closed),
                         subprocess.Popen(['sh', '-c', cmd], cwd=folder, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)))
    try:
        for folder, way, what, p in runs:
            check(folder, way, p.wait(timeout=20), what)
    finally:
        for _, _, _, p in runs:
            if p.poll() is None:
                p.kill()


def kill(kkasm, kkl, tmp):
    prog = assemble(kkasm, tmp, 'waysout')
    p = subprocess.Popen([kkl, '--frontend=headless', prog], cwd=tmp)
    try:
        # The program has written its lines once it prints to the screen;
        # the screen is not shown here, so the file's first save tells.
        if not wait_for(lambda: size(os.path.join(tmp, 'OUT.TXT')) > 0):
            fail('nothing of OUT.TXT reached the disk')
        time.sleep(1.5)
        p.send_signal(signal.SIGKILL)
        p.wait(timeout=10)
    finally:
        if p.poll() is None:
            p.kill()
    got = open(os.path.join(tmp, 'OUT.TXT'), 'rb').read()
    if got != DATA[:-1]:
        fail('after SIGKILL OUT.TXT holds %d bytes, wanted the %d of the lines' % (len(got), len(DATA) - 1))


def group_members(pgid):
    """Live processes (not zombies) of process group pgid: {pid: files}."""
    members = {}
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            stat = open('/proc/%s/stat' % name).read()
            fields = stat[stat.rindex(')') + 2:].split()
            if int(fields[2]) != pgid or fields[0] == 'Z':
                continue
            fd = '/proc/%s/fd' % name
            members[int(name)] = {os.readlink(os.path.join(fd, f)) for f in os.listdir(fd)}
        except (OSError, ValueError):
            continue
    return members


def shell(kkasm, kkl, tmp):
    prog = assemble(kkasm, tmp, 'waysout_shell')
    pidfile = os.path.join(tmp, 'SHELL.PID')
    p = subprocess.Popen([kkl, '--frontend=headless', '--timeout=1.5', prog], cwd=tmp)
    try:
        if not wait_for(lambda: size(pidfile) > 0):
            fail('the command did not start')
        sh = int(open(pidfile).read())
        if os.getpgid(sh) != sh or os.getpgid(sh) == os.getpgid(p.pid):
            fail('the command does not run in a process group of its own')
        # The shell and its sleep, neither holding OUT.TXT.
        if not wait_for(lambda: len(group_members(sh)) >= 2, timeout=5):
            fail('the command\'s processes: %r' % group_members(sh))
        data = os.path.join(os.path.realpath(tmp), 'OUT.TXT')
        for pid, files in group_members(sh).items():
            if data in files:
                fail('process %d of the command holds the program\'s data file' % pid)
        rc = p.wait(timeout=20)
    finally:
        if p.poll() is None:
            p.kill()
    if rc != 124:
        fail('exit status %d, wanted 124' % rc)
    if not wait_for(lambda: not group_members(sh), timeout=3):
        fail('processes of the command are left: %r' % group_members(sh))
    if open(os.path.join(tmp, 'OUT.TXT'), 'rb').read() != b'open while the command runs\r\n\x1a':
        fail('OUT.TXT was not closed properly')


CASES = {'stream': (stream, []), 'headless': (headless, []), 'tty': (tty, ['tmux']),
         'sdl': (sdl, ['Xvfb', 'xdotool']), 'fds': (fds, []), 'kill': (kill, []), 'shell': (shell, [])}


if __name__ == '__main__':
    sys.exit(runcase(CASES, 'kkways'))
