// Serial lines on host terminal devices. Each open port owns its device and
// a receiver thread that waits on the device and on a wake-up pipe; closing
// the port wakes the thread and joins it before the device is closed, so the
// receive routine never runs for a port that is not open.
#include "uart.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace {

struct uartdev {
    int fd = -1;
    int wake[2] = {-1, -1};  // the receiver's stop signal
    std::thread receiver;
    bool counted = false;  // `seen` holds the device's error counts
    uarterrcounts seen;    // counts when the line status was last read
    void stopreceiver()
    {
        if (!receiver.joinable()) return;
        uint8_t b = 1;
        while (::write(wake[1], &b, 1) < 0 && errno == EINTR) {
        }
        receiver.join();
    }
    // A port still open when the process ends: its receiver must not
    // outlive the tables it writes.
    ~uartdev() { stopreceiver(); }
};
uartdev devs[uartports];

struct speedrow {
    uint32_t baud;
    speed_t code;
};
constexpr speedrow speeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

const uint32_t uartframemask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

namespace {

bool speedcode(uint32_t baud, speed_t* code)
{
    for (const speedrow& r : speeds)
        if (r.baud == baud) {
            *code = r.code;
            return true;
        }
    return false;
}

bool isopen(int port)
{
    return port >= 0 && port < uartports && devs[port].fd >= 0;
}

bool readcounts(int fd, uarterrcounts* c)
{
#ifdef TIOCGICOUNT
    serial_icounter_struct ic{};
    if (::ioctl(fd, TIOCGICOUNT, &ic) != 0) return false;
    c->overrun = ic.overrun;
    c->bufoverrun = ic.buf_overrun;
    c->parity = ic.parity;
    c->frame = ic.frame;
    c->brk = ic.brk;
    return true;
#else
    (void)fd;
    (void)c;
    return false;
#endif
}

void receive(int port, int fd, int wake, uartreceiver rx)
{
    pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    uint8_t buf[256];
    for (;;) {
        int r = ::poll(p, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents) return;
        if (p[0].revents & POLLIN) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i) rx(port, buf[i]);
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        }
        if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL | POLLIN)) {
            // The far end hung up (or the device failed): nothing more can
            // arrive until it comes back; wait for it without spinning.
            p[0].events = 0;
            int w = ::poll(&p[1], 1, 50);
            if (w > 0) return;
            p[0].events = POLLIN;
        }
    }
}

}  // namespace

bool uartspeedknown(uint32_t speed)
{
    speed_t c;
    return speedcode(speed, &c);
}

int uartopen(int port, const std::string& path)
{
    if (port < 0 || port >= uartports || devs[port].fd >= 0) return -1;
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    termios t{};
    if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return -1;
    }
    if (::pipe2(devs[port].wake, O_CLOEXEC) != 0) {
        ::close(fd);
        return -1;
    }
    // A byte that waited in the device belongs to no one: the port starts empty.
    ::tcflush(fd, TCIFLUSH);
    devs[port].fd = fd;
    devs[port].counted = readcounts(fd, &devs[port].seen);
    return 0;
}

int uartsetline(int port, const uartline& line)
{
    if (!isopen(port)) return -1;
    int fd = devs[port].fd;
    speed_t code;
    if (!speedcode(line.speed, &code)) return -1;
    termios old{};
    if (::tcgetattr(fd, &old) != 0) return -1;
    termios t = old;
    ::cfmakeraw(&t);
    t.c_cflag &= ~(uartframemask | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL | uartframing(line);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, code);
    ::cfsetospeed(&t, code);
    // tcsetattr succeeds when any part of the request took; check that the
    // speed did, and put the old settings back when it did not.
    termios now{};
    if (::tcsetattr(fd, TCSANOW, &t) != 0 || ::tcgetattr(fd, &now) != 0 ||
        ::cfgetospeed(&now) != code) {
        ::tcsetattr(fd, TCSANOW, &old);
        return -1;
    }
    // Devices without modem lines (pseudo-terminals) refuse these quietly.
    int raise = (line.dtr ? TIOCM_DTR : 0) | (line.rts ? TIOCM_RTS : 0);
    int drop = (TIOCM_DTR | TIOCM_RTS) & ~raise;
    if (raise) ::ioctl(fd, TIOCMBIS, &raise);
    if (drop) ::ioctl(fd, TIOCMBIC, &drop);
    return 0;
}

void uartstartreceiver(int port, uartreceiver rx)
{
    if (!isopen(port) || devs[port].receiver.joinable()) return;
    devs[port].receiver = std::thread(receive, port, devs[port].fd, devs[port].wake[0], rx);
}

void uartclose(int port)
{
    if (!isopen(port)) return;
    uartdev& d = devs[port];
    d.stopreceiver();
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(d.fd, TIOCMBIC, &lines);
    ::close(d.fd);
    ::close(d.wake[0]);
    ::close(d.wake[1]);
    d.fd = d.wake[0] = d.wake[1] = -1;
    d.counted = false;
}

bool uartsend(int port, uint8_t byte, void (*waiting)())
{
    while (isopen(port)) {
        ssize_t n = ::write(devs[port].fd, &byte, 1);
        if (n == 1) return true;
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;  // the device is gone
        pollfd p{devs[port].fd, POLLOUT, 0};
        ::poll(&p, 1, 10);
        if (waiting) waiting();
    }
    return false;
}

uint32_t uartframing(const uartline& line)
{
    uint32_t f = line.databits == 5   ? CS5
                 : line.databits == 6 ? CS6
                 : line.databits == 7 ? CS7
                                      : CS8;
    switch (line.parity) {
        case 'N':
            break;
        case 'E':
            f |= PARENB;
            break;
        case 'O':
            f |= PARENB | PARODD;
            break;
        case 'S':
            f |= PARENB | CMSPAR;
            break;
        default:
            f |= PARENB | CMSPAR | PARODD;
            break;  // mark
    }
    if (line.stopbits == 2) f |= CSTOPB;
    return f;
}

int uartmodembits(int tiocmlines)
{
    return (tiocmlines & TIOCM_CTS ? 0x10 : 0) | (tiocmlines & TIOCM_DSR ? 0x20 : 0) |
           (tiocmlines & TIOCM_RNG ? 0x40 : 0) | (tiocmlines & TIOCM_CAR ? 0x80 : 0);
}

int uartlinebits(const uarterrcounts& before, const uarterrcounts& now)
{
    return (now.overrun != before.overrun || now.bufoverrun != before.bufoverrun ? 0x02 : 0) |
           (now.parity != before.parity ? 0x04 : 0) | (now.frame != before.frame ? 0x08 : 0) |
           (now.brk != before.brk ? 0x10 : 0);
}

int uartmodemstatus(int port)
{
    if (!isopen(port)) return 0;
    int lines = 0;
    if (::ioctl(devs[port].fd, TIOCMGET, &lines) != 0) return 0;
    return uartmodembits(lines);
}

int uartlinestatus(int port)
{
    if (!isopen(port)) return 0;
    uartdev& d = devs[port];
    uarterrcounts now;
    if (!readcounts(d.fd, &now)) return 0;
    // Reading the register clears its error bits: report each error once.
    int bits = d.counted ? uartlinebits(d.seen, now) : 0;
    d.seen = now;
    d.counted = true;
    return bits;
}
