#!/usr/bin/env python3
"""End-to-end tests of the serial ports: kkl150 runs a listing with COM1 and
COM2 on pseudo-terminals whose other ends this script holds, as the far side
of the cable.

Usage: serialtest.py KKASM KKL150 SCENARIO

SCENARIO names the listing SCENARIO.kks beside this script and the function
scenario_SCENARIO below, which plays the far side. The program prints "wait"
where it wants the test to act, then reads a line from the keyboard; the
test types Enter when it is done. SCENARIO.out beside the listing, when
present, is the exact standard output expected. A pseudo-terminal keeps the
speed, PARODD, CMSPAR and CSTOPB it is given (it always reports 8 data bits
and no parity enable), so those are the settings checked on the device.
"""
import fcntl, os, select, struct, subprocess, sys, tempfile, termios, time

CMSPAR = 0o10000000000
FRAMING = termios.PARODD | CMSPAR | termios.CSTOPB
HERE = os.path.dirname(os.path.abspath(__file__))


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


class Cable:
    """One pseudo-terminal pair: the slave is the port's device, the master
    the far end."""

    def __init__(self):
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        os.close(slave)  # the device is the program's alone
        self.got = b''

    def send(self, data):
        os.write(self.master, data)

    def expect(self, data, timeout=10):
        """Reads from the far end until `data` has arrived; returns all
        received up to and including it."""
        end = time.time() + timeout
        while data not in self.got:
            check(time.time() < end, 'the far end waited in vain for %r, got %r' % (data, self.got))
            r, _, _ = select.select([self.master], [], [], 0.05)
            if r:
                try:
                    self.got += os.read(self.master, 4096)
                except OSError:  # no one holds the device yet
                    time.sleep(0.02)
        i = self.got.index(data) + len(data)
        out, self.got = self.got[:i], self.got[i:]
        return out

    def _device(self):
        return os.open(self.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)

    def settings(self):
        """termios of the device as the program left it: (speed, framing bits, raw)."""
        fd = self._device()
        try:
            iflag, oflag, cflag, lflag, ispeed, ospeed, cc = termios.tcgetattr(fd)
        finally:
            os.close(fd)
        check(ispeed == ospeed, 'input speed %d and output speed %d differ' % (ispeed, ospeed))
        raw = (lflag & (termios.ICANON | termios.ECHO | termios.ISIG)) == 0
        return ospeed, cflag & FRAMING, raw

    def drained(self):
        """Waits until the program's receiver has taken every byte out of the device."""
        fd = self._device()
        try:
            for _ in range(400):
                n = struct.unpack('i', fcntl.ioctl(fd, termios.FIONREAD, b'\0\0\0\0'))[0]
                if n == 0:
                    break
                time.sleep(0.005)
            check(n == 0, 'the program did not take the bytes out of the device')
        finally:
            os.close(fd)
        time.sleep(0.1)

    def hungup(self, timeout=2):
        """True once no one holds the device open any more."""
        end = time.time() + timeout
        while time.time() < end:
            p = select.poll()
            p.register(self.master, select.POLLIN)
            for _, ev in p.poll(50):
                if ev & select.POLLHUP:
                    return True
        return False


class Program:
    def __init__(self, kkasm, kkl150, listing, cables, tmp):
        exe = os.path.join(tmp, 'prog.exe')
        r = subprocess.run([kkasm, listing, '-o', exe], capture_output=True)
        if r.returncode != 0:
            raise Failure('kkasm failed: ' + r.stderr.decode(errors='replace'))
        cmd = [kkl150, '--frontend=stream', '--timeout=30']
        cmd += ['--com%d=%s' % (i + 1, c.path) for i, c in enumerate(cables)]
        self.p = subprocess.Popen(cmd + [exe], cwd=tmp, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.out = b''
        self.waits = 0

    def waiting(self, timeout=10):
        """Returns once the program has said "wait" once more."""
        self.waits += 1
        end = time.time() + timeout
        while self.out.count(b'wait\n') < self.waits:
            check(time.time() < end, 'the program never said wait; it wrote %r' % self.out)
            r, _, _ = select.select([self.p.stdout], [], [], 0.05)
            if r:
                b = os.read(self.p.stdout.fileno(), 4096)
                if not b:
                    raise Failure('the program ended early (status %s) after %r' % (self.p.wait(), self.out))
                self.out += b

    def go(self):
        self.p.stdin.write(b'\n')
        self.p.stdin.flush()

    def finish(self, status=0):
        rest, _ = self.p.communicate(timeout=20)
        self.out += rest
        check(self.p.returncode == status,
              'exit status %d, expected %d; output %r' % (self.p.returncode, status, self.out))
        return self.out


def settings(cable, speed, framing):
    got = cable.settings()
    check(got == (speed, framing, True), 'device settings %r, expected %r' % (got, (speed, framing, True)))


# ---- scenarios: each plays the far side of one listing ----

def scenario_receive(prog, com1, com2):
    com1.expect(b'READY\n')
    settings(com1, termios.B9600, 0)
    prog.waiting()
    com1.send(b'HELLO')
    com1.drained()
    prog.go()
    prog.waiting()
    # PRINT # sends a line feed only; numbers go out as PRINT formats them.
    check(com1.expect(b'end\n') == b' 12 -3.5  70000             end\n', 'PRINT # sent %r' % com1.got)
    prog.go()
    prog.finish(0)
    check(com1.hungup(), 'the device is still held after the program ended')


def scenario_overflow(prog, com1, com2):
    com1.expect(b'READY\n')
    prog.waiting()
    com1.send(b'0123456789ABCDEFwxyz')  # 20 bytes into a ring of 16
    com1.drained()
    prog.go()
    prog.waiting()
    com1.send(b'fedcba9876543210')  # exactly the ring's size
    com1.drained()
    prog.go()
    prog.waiting()
    com1.send(b'ok')
    com1.drained()
    prog.go()
    prog.waiting()
    check(com1.expect(b'still here\n') == b'still here\n', 'the port stopped sending: %r' % com1.got)
    prog.go()
    prog.finish(0)


def scenario_settings(prog, com1, com2):
    prog.waiting()
    settings(com1, termios.B19200, termios.PARODD | termios.CSTOPB)  # 19200,O,7,2
    settings(com2, termios.B1200, CMSPAR)                             # 1200,S,8,1
    prog.go()
    prog.waiting()
    settings(com1, termios.B57600, CMSPAR | termios.PARODD)  # mark, one stop bit
    settings(com2, termios.B1200, CMSPAR)                    # 7200 refused: unchanged
    prog.go()
    prog.waiting()
    settings(com1, termios.B57600, 0)                        # ,N
    prog.go()
    prog.waiting()
    check(com1.hungup(), 'CLOSE did not release COM1')
    check(not com2.hungup(0.2), 'COM2 was released with COM1')
    prog.go()
    prog.waiting()
    settings(com1, termios.B2400, 0)  # OPEN's defaults: 2400, even, 7, one stop bit
    check(not com1.hungup(0.2), 'COM1 not held again')
    prog.go()
    prog.waiting()
    settings(com1, termios.B115200, 0)
    settings(com2, termios.B230400, termios.PARODD)
    prog.go()
    prog.finish(0)
    check(com1.hungup() and com2.hungup(), 'the end of the program did not release both ports')


def scenario_heldtwice(prog, com1, com2):
    out = prog.finish(1)
    check(b' runtime error 1 at ' in out, 'no error 1 reported: %r' % out)
    check(com1.hungup(), 'the port stays held after the error')


def scenario_badspeed(prog, com1, com2):
    out = prog.finish(1)
    check(b' runtime error 1 at ' in out, 'no error 1 reported: %r' % out)


def main():
    kkasm, kkl150 = (os.path.abspath(a) for a in sys.argv[1:3])
    name = sys.argv[3]
    listing = os.path.join(HERE, name + '.kks')
    com1, com2 = Cable(), Cable()
    with tempfile.TemporaryDirectory(prefix='kks') as tmp:
        prog = Program(kkasm, kkl150, listing, [com1, com2], tmp)
        try:
            globals()['scenario_' + name](prog, com1, com2)
            expected = os.path.join(HERE, name + '.out')
            if os.path.exists(expected):
                exp = open(expected, 'rb').read()
                check(prog.out == exp, 'standard output differs\n--- expected\n%r\n--- got\n%r' % (exp, prog.out))
        except Failure as f:
            print('FAIL:', f)
            return 1
        finally:
            if prog.p.poll() is None:
                prog.p.kill()
                prog.p.wait()
    print('ok')
    return 0


if __name__ == '__main__':
    sys.exit(main())
