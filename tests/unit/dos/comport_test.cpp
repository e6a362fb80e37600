// The DOS serial port driver on a pseudo-terminal pair: the program's end is
// the port's device, the test holds the other end as the far side of the
// cable.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/files.h"
#include "core/personality.h"
#include "dos/comport.h"
#include "host/serial.h"
#include "pc/uart.h"

namespace {

class ComPort : public ::testing::Test {
protected:
    int master = -1;
    int slave = -1;  // kept open by the test to watch the device's input queue
    std::string path;

    void SetUp() override
    {
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        path = ::ttyname(slave);
        comdevicepaths[0] = path;
        comdevicepaths[1] = path;
        for (fcblayout& f : fcbs) f = fcblayout{};
    }
    void TearDown() override
    {
        for (int i = 0; i < maxfcb; ++i)
            if (fcbs[i].opentype == FM_COM) stopcom(i);
        if (slave >= 0) ::close(slave);
        ::close(master);
        comdevicepaths[0].clear();
        comdevicepaths[1].clear();
    }
    // Entry `index` prepared as OPEN prepares a serial port: defaults, then
    // the given fields, a ring of `size` bytes.
    static fcblayout& entry(int index, int port, uint32_t speed, char parity, char data, char stop,
                            int size = 16)
    {
        fcblayout& f = fcbs[index];
        f = fcblayout{};
        f.opentype = FM_COM;
        f.usernumber = static_cast<int16_t>(index + 1);
        f.fcomnumber = static_cast<int16_t>(port);
        f.fspeed = speed;
        f.fparity = parity;
        f.fdata = data;
        f.fstop = stop;
        f.fdtr = f.frts = '1';
        f.flength = size;
        f.fbuffer.assign(static_cast<size_t>(size), 0);
        return f;
    }
    termios line() const
    {
        termios t{};
        EXPECT_EQ(::tcgetattr(slave, &t), 0);
        return t;
    }
    void send(const std::string& s) const
    {
        ASSERT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // Waits until the receiver has taken everything out of the device.
    void drained() const
    {
        for (int k = 0; k < 400; ++k) {
            int n = 0;
            ASSERT_EQ(::ioctl(slave, FIONREAD, &n), 0);
            if (n == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string take(int index, int count)
    {
        uint8_t buf[64];
        int n = cominput(count, index, buf);
        EXPECT_EQ(buf[n], 0);
        return std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    }
    std::string received(size_t want) const
    {
        std::string got;
        for (int k = 0; k < 100 && got.size() < want; ++k) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char b[64];
                ssize_t n = ::read(master, b, sizeof b);
                if (n > 0) got.append(b, static_cast<size_t>(n));
            }
        }
        return got;
    }
};

struct linecase {
    uint32_t speed;
    char parity, data, stop;
    speed_t code;
    tcflag_t bits;  // expected CSIZE, parity and stop bits of c_cflag
};

// A pseudo-terminal keeps the speed, PARODD, CMSPAR and CSTOPB that it is
// given but always reports 8 data bits and no parity enable; the full framing
// is checked on the bits the driver hands to the device.
TEST_F(ComPort, TheDeviceGetsSpeedParityDataAndStopBits)
{
    const tcflag_t mask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    const tcflag_t kept = PARODD | CMSPAR | CSTOPB;
    const linecase cases[] = {
        {2400, 'E', '7', '0', B2400, CS7 | PARENB},  // the defaults of OPEN
        {1200, 'N', '8', '0', B1200, CS8},
        {300, 'O', '6', '1', B300, CS6 | PARENB | PARODD | CSTOPB},
        {4800, 'S', '5', '0', B4800, CS5 | PARENB | CMSPAR},             // space
        {9600, 'M', '8', '0', B9600, CS8 | PARENB | CMSPAR | PARODD},    // mark
        {19200, 'e', '9', '0', B19200, CS8 | PARENB | CMSPAR | PARODD},  // lower case: mark
        {115200, 'N', '8', '0', B115200, CS8},
        {57600, 'N', '8', '2', B57600, CS8 | CSTOPB},  // any stop value but "0": two
    };
    for (const linecase& c : cases) {
        fcblayout& f = entry(0, 0, c.speed, c.parity, c.data, c.stop);
        ASSERT_EQ(startcom(0, 0), 0) << c.speed;
        termios t = line();
        EXPECT_EQ(::cfgetospeed(&t), c.code) << c.speed;
        EXPECT_EQ(::cfgetispeed(&t), c.code) << c.speed;
        EXPECT_EQ(uartframing(comline(f)) & mask, c.bits) << c.speed << " " << c.parity;
        EXPECT_EQ(uartframing(comline(f)) & ~mask, 0u);
        EXPECT_EQ(t.c_cflag & kept, c.bits & kept) << c.speed << " " << c.parity;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw mode";
        EXPECT_EQ(com1fcb[0], 0);
        stopcom(0);
        EXPECT_EQ(com1fcb[0], 255);
        f.opentype = 0;
    }
}

TEST_F(ComPort, SpeedsTheDeviceCannotTakeAreRefused)
{
    for (uint32_t speed : {0u, 7200u, 2401u, 4294967295u}) {
        entry(0, 0, speed, 'N', '8', '0');
        EXPECT_EQ(startcom(0, 0), 1) << speed;
        EXPECT_EQ(com1fcb[0], 255) << speed;
    }
    // Reprogramming an open port to such a speed leaves the line as it was.
    fcblayout& f = entry(0, 0, 9600, 'N', '8', '0');
    ASSERT_EQ(startcom(0, 0), 0);
    f.fspeed = 7200;
    EXPECT_EQ(startcom(0, 1), 1);
    termios t = line();
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
    f.fspeed = 38400;
    f.fparity = 'O';
    EXPECT_EQ(startcom(0, 1), 0);
    t = line();
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B38400));
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(PARODD));
}

TEST_F(ComPort, OnlyComOneAndTwoAndEachOnlyOnce)
{
    entry(0, 2, 9600, 'N', '8', '0');
    EXPECT_EQ(startcom(0, 0), 1);  // COM3
    entry(0, 3, 9600, 'N', '8', '0');
    EXPECT_EQ(startcom(0, 0), 1);  // COM4
    entry(0, 0, 9600, 'N', '8', '0');
    ASSERT_EQ(startcom(0, 0), 0);
    entry(1, 0, 9600, 'N', '8', '0');
    EXPECT_EQ(startcom(1, 0), 1);  // COM1 held by entry 0
    EXPECT_EQ(com1fcb[0], 0);
    entry(2, 1, 9600, 'N', '8', '0');
    EXPECT_EQ(startcom(2, 0), 0);  // COM2 is another port
    EXPECT_EQ(com1fcb[1], 2);
    comdevicepaths[0] = "/nonexistent/tty";
    stopcom(0);
    entry(0, 0, 9600, 'N', '8', '0');
    EXPECT_EQ(startcom(0, 0), 1);  // no such device
    comdevicepaths[0] = "/dev/null";
    EXPECT_EQ(startcom(0, 0), 1);  // not a terminal
    EXPECT_EQ(com1fcb[0], 255);
}

TEST_F(ComPort, ReceivedBytesWaitInTheRingUntilTaken)
{
    entry(0, 0, 9600, 'N', '8', '0');
    ASSERT_EQ(startcom(0, 0), 0);
    EXPECT_EQ(comloc(0), 0);
    send("HELLO");
    drained();
    EXPECT_EQ(comloc(0), 5);
    EXPECT_EQ(take(0, 10), "HELLO");
    EXPECT_EQ(comloc(0), 0);
    EXPECT_EQ(take(0, 10), "");
    // Across the end of the ring: 12 more bytes wrap the indexes.
    send("abcdefghijkl");
    drained();
    EXPECT_EQ(comloc(0), 12);
    EXPECT_EQ(take(0, 3), "abc");
    EXPECT_EQ(comloc(0), 9);
    EXPECT_EQ(take(0, 20), "defghijkl");
    EXPECT_EQ(fcbs[0].fin, fcbs[0].fout);
    EXPECT_EQ(fcbs[0].fin, 1);  // 17 bytes through a ring of 16
}

TEST_F(ComPort, ABurstLargerThanTheRingLosesWhatWaited)
{
    entry(0, 0, 9600, 'N', '8', '0');
    ASSERT_EQ(startcom(0, 0), 0);
    send("0123456789ABCDEFwxyz");  // 20 bytes into 16
    drained();
    EXPECT_EQ(comloc(0), 4);
    EXPECT_EQ(take(0, 40), "wxyz");
    send("0123456789ABCDEF");  // exactly the ring's size: counts as none waiting
    drained();
    EXPECT_EQ(comloc(0), 0);
    EXPECT_EQ(take(0, 40), "");
    send("ok");  // and the port goes on working
    drained();
    EXPECT_EQ(take(0, 40), "ok");
}

TEST_F(ComPort, WrittenBytesReachTheFarEnd)
{
    entry(0, 0, 9600, 'N', '8', '0');
    ASSERT_EQ(startcom(0, 0), 0);
    for (char c : std::string("12 \r\n\xff")) writecom(static_cast<uint8_t>(c), 0);
    EXPECT_EQ(received(6), std::string("12 \r\n\xff"));
}

TEST_F(ComPort, ClosingReleasesTheDevice)
{
    entry(0, 0, 9600, 'N', '8', '0');
    ASSERT_EQ(startcom(0, 0), 0);
    ::close(slave);
    slave = -1;
    pollfd p{master, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);  // the port holds the device open
    stopcom(0);
    EXPECT_EQ(com1fcb[0], 255);
    EXPECT_EQ(::poll(&p, 1, 100), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    // and the port can be taken again
    ASSERT_EQ(startcom(0, 0), 0);
}

TEST_F(ComPort, StatusKeptByInputIsReportedOnce)
{
    entry(0, 0, 9600, 'N', '8', '0');
    ASSERT_EQ(startcom(0, 0), 0);
    fcbs[0].comstat = 6;
    EXPECT_EQ(getcomstat(0), 6);
    EXPECT_EQ(getcomstat(0), 0);  // a pseudo-terminal has no lines or error counts
}

TEST(UartStatus, RegistersFromTheHostCountsAndLines)
{
    uarterrcounts a, b;
    EXPECT_EQ(uartlinebits(a, b), 0);
    b.overrun = 1;
    EXPECT_EQ(uartlinebits(a, b), 0x02);
    b = {};
    b.bufoverrun = 3;
    EXPECT_EQ(uartlinebits(a, b), 0x02);
    b.parity = 1;
    b.frame = 2;
    b.brk = 1;
    EXPECT_EQ(uartlinebits(a, b), 0x1e);
    EXPECT_EQ(uartlinebits(b, b), 0);
    EXPECT_EQ(uartmodembits(TIOCM_CTS), 0x10);
    EXPECT_EQ(uartmodembits(TIOCM_DSR), 0x20);
    EXPECT_EQ(uartmodembits(TIOCM_RNG), 0x40);
    EXPECT_EQ(uartmodembits(TIOCM_CAR), 0x80);
    EXPECT_EQ(uartmodembits(TIOCM_DTR | TIOCM_RTS), 0);  // our own outputs are not status
}

}  // namespace
