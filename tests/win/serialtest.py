#!/usr/bin/env python3
"""The serial ports of wkkl150 end to end: COM3 and COM4 on pseudo-terminals
whose other ends this script holds.

Usage: serialtest.py KKASM WKKL150

The program runs headless and reports over COM4 (its window shows nothing
to the test). A pseudo-terminal has no line errors and no modem lines, so
the status it gives is the receive queue's overflow alone.
"""
import os, select, subprocess, sys, tempfile, termios, time

HERE = os.path.dirname(os.path.abspath(__file__))


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


class Cable:
    """A pseudo-terminal pair: the slave is the port's device, the master the far end."""

    def __init__(self):
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        os.close(slave)
        self.got = b''

    def send(self, data):
        os.write(self.master, data)

    def expect(self, data, timeout=10):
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

    def speed(self):
        fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return termios.tcgetattr(fd)[5]
        finally:
            os.close(fd)

    def drained(self):
        """Waits until the program's receiver has taken every byte out of the device."""
        import fcntl, struct
        fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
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


def main():
    kkasm, wkkl150 = (os.path.abspath(a) for a in sys.argv[1:3])
    com3, com4 = Cable(), Cable()
    with tempfile.TemporaryDirectory(prefix='kkw') as tmp:
        exe = os.path.join(tmp, 'prog.exe')
        r = subprocess.run([kkasm, os.path.join(HERE, 'serial_com3.part.kks'), '-o', exe], capture_output=True)
        if r.returncode != 0:
            print('kkasm failed:', r.stderr.decode(errors='replace'))
            return 1
        p = subprocess.Popen([wkkl150, '--frontend=headless', '--timeout=30', '--com3=' + com3.path,
                              '--com4=' + com4.path, exe], cwd=tmp,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            com3.expect(b'READY\n')
            check(com3.speed() == termios.B115200, 'COM3 runs at %r, not 115200 baud' % com3.speed())
            com3.send(b'0123456789ABCDEFGHIJ')  # 20 bytes into a queue of 8
            com3.drained()
            com4.send(b'G')
            line = com4.expect(b'\n')
            check(line == b' 8  [01234567] 1  0 \n', 'COM4 reported %r' % line)
            com4.send(b'x' * 600)
            com4.drained()
            line = com4.expect(b'\n')
            check(line == b' 512 \n', 'COM4 with length 0 holds %r' % line)
            line = com4.expect(b'\n')
            check(line == b' 1021  1021  1021 \n', 'refused ports reported %r' % line)
            out, err = p.communicate(timeout=20)
            check(p.returncode == 0, 'exit status %d: %r' % (p.returncode, err))
        except Failure as f:
            print('FAIL:', f)
            return 1
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
    print('ok')
    return 0


if __name__ == '__main__':
    sys.exit(main())
