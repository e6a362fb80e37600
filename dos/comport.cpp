// The DOS serial port driver. The ring buffer of an open port is shared by
// two sides without a lock, as under DOS: the receive routine (here on the
// port's receiver thread, there in the interrupt) alone writes the bytes and
// the write index `fin`; the program alone reads the bytes and moves the
// read index `fout`. The ring is not checked for overflow: once `flength`
// more bytes have arrived than were taken, the waiting ones count as none.
#include "comport.h"

#include <atomic>
#include <string>

#include "core/errors.h"
#include "core/files.h"
#include "core/personality.h"
#include "host/serial.h"
#include "pc/uart.h"

int16_t com1fcb[4] = {255, 255, 255, 255};

namespace {

constexpr int dosports = 2;  // the DOS runtime drives COM1 and COM2 only

std::string devicepath(int port)
{
    const std::string& p = comdevicepaths[port];
    return p.empty() ? "/dev/ttyS" + std::to_string(port) : p;
}

// The 8250 line control value the settings stand for (kept in the entry).
int16_t linecontrol(const fcblayout& f)
{
    int v = f.fparity == 'N'   ? 0x00
            : f.fparity == 'E' ? 0x18
            : f.fparity == 'O' ? 0x08
            : f.fparity == 'S' ? 0x38
                               : 0x28;
    v += f.fdata == '5' ? 0 : f.fdata == '6' ? 1 : f.fdata == '7' ? 2 : 3;
    if (f.fstop != '0') v += 0x04;
    return static_cast<int16_t>(v);
}

}  // namespace

uartline comline(const fcblayout& f)
{
    uartline l;
    l.speed = f.fspeed;
    l.databits = f.fdata == '5' ? 5 : f.fdata == '6' ? 6 : f.fdata == '7' ? 7 : 8;
    l.parity = f.fparity == 'N' || f.fparity == 'E' || f.fparity == 'O' || f.fparity == 'S'
                   ? static_cast<char>(f.fparity)
                   : 'M';
    l.stopbits = f.fstop == '0' ? 1 : 2;
    l.dtr = f.fdtr == '1';
    l.rts = f.frts == '1';
    return l;
}

namespace {

// The port the entry holds, or -1.
int heldport(int index)
{
    if (index < 0 || index >= maxfcb) return -1;
    int port = fcbs[index].fcomnumber;
    if (port < 0 || port >= dosports || com1fcb[port] != index) return -1;
    return port;
}

// While a byte waits to be sent, Ctrl-Break and the time limit still end the run.
void sendwait()
{
    if (pollrequest.load(std::memory_order_relaxed)) breakcheck();
}

}  // namespace

void getcomchar(int port, uint8_t byte)
{
    if (port < 0 || port >= dosports) return;
    int index = com1fcb[port];
    if (index < 0 || index >= maxfcb) return;
    fcblayout& f = fcbs[index];
    std::atomic_ref<int16_t> fin(f.fin);
    int16_t in = fin.load(std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(f.fbuffer[static_cast<size_t>(in)])
        .store(byte, std::memory_order_relaxed);
    if (++in >= f.flength) in = 0;
    fin.store(in, std::memory_order_release);
}

int startcom(int index, int flag)
{
    if (index < 0 || index >= maxfcb) return 1;
    fcblayout& f = fcbs[index];
    int port = f.fcomnumber;
    if (port < 0 || port >= dosports) return 1;
    if (flag == 0 && com1fcb[port] != 255) return 1;
    if (flag != 0 && com1fcb[port] != index) return 1;
    // A speed the device cannot take is refused before anything changes.
    uartline line = comline(f);
    if (!uartspeedknown(line.speed)) return 1;
    if (flag != 0) {
        if (uartsetline(port, line) != 0) return 1;
        f.flinecontrol = linecontrol(f);
        return 0;
    }
    if (f.flength <= 0 || f.fbuffer.size() < static_cast<size_t>(f.flength)) return 1;
    if (uartopen(port, devicepath(port)) != 0) return 1;
    if (uartsetline(port, line) != 0) {
        uartclose(port);
        return 1;
    }
    f.flinecontrol = linecontrol(f);
    com1fcb[port] = static_cast<int16_t>(index);
    uartstartreceiver(port, getcomchar);
    return 0;
}

void stopcom(int index)
{
    int port = heldport(index);
    if (port < 0) return;
    uartclose(port);  // the receiver has stopped when this returns
    com1fcb[port] = 255;
}

int writecom(uint8_t ch, int index)
{
    int port = heldport(index);
    if (port >= 0 && !uartsend(port, ch, sendwait)) return E_WRITEFAIL;
    return 0;
}

int comloc(int index)
{
    if (heldport(index) < 0) return 0;
    const fcblayout& f = fcbs[index];
    int in = std::atomic_ref<int16_t>(fcbs[index].fin).load(std::memory_order_acquire);
    int out = f.fout;
    if (in > out) return in - out;
    if (in == out) return 0;
    return f.flength + in - out;
}

int cominput(double count, int index, uint8_t* dest)
{
    int taken = 0;
    if (heldport(index) >= 0) {
        fcblayout& f = fcbs[index];
        std::atomic_ref<int16_t> fin(f.fin);
        while (taken < count) {
            if (fin.load(std::memory_order_acquire) == f.fout) {
                f.comstat = static_cast<int16_t>(getcomstat(index));
                break;
            }
            dest[taken++] = std::atomic_ref<uint8_t>(f.fbuffer[static_cast<size_t>(f.fout)])
                                .load(std::memory_order_relaxed);
            if (++f.fout >= f.flength) f.fout = 0;
        }
    }
    dest[taken] = 0;
    return taken;
}

int getcomstat(int index)
{
    if (index < 0 || index >= maxfcb) return 0;
    fcblayout& f = fcbs[index];
    if (f.comstat != 0) {
        int v = f.comstat;
        f.comstat = 0;
        return v;
    }
    int port = heldport(index);
    if (port < 0) return 0;
    return (uartmodemstatus(port) & 0xF0) | ((uartlinestatus(port) >> 1) & 0x0F);
}
