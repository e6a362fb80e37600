// The Windows serial port driver. Each open port has a receive queue of the
// record length OPEN gave (the core makes a length of 0 or below 512 bytes),
// filled by the port's receiver thread and emptied by the program, under one
// lock; the transmit side hands each byte to the device at once. Speeds are
// passed to the device whole.
#include "comport.h"

#include <mutex>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/files.h"
#include "core/personality.h"
#include "host/serial.h"
#include "pc/uart.h"
#include "winstate.h"

namespace {

struct winport {
    int index = -1;  // file table entry holding the port, -1 while free
    std::vector<uint8_t> storage;
    comqueue queue;
    std::mutex lock;  // guards queue against the receiver
};
winport ports[uartports];

std::string devicepath(int port)
{
    const std::string& p = comdevicepaths[port];
    return p.empty() ? "/dev/ttyS" + std::to_string(port) : p;
}

// The line an entry's settings stand for, or false when the device could
// not be set to them: data bits 5 to 8; parity N, E, O, S as given, any
// other letter mark; stop "0" one bit, any other two (one and a half is two
// stop bits' setting on a UART).
bool winline(const fcblayout& f, uartline* l)
{
    int bits = f.fdata - '0';
    if (bits < 5 || bits > 8) return false;
    l->speed = f.fspeed;
    l->databits = bits;
    l->parity = f.fparity == 'N' || f.fparity == 'E' || f.fparity == 'O' || f.fparity == 'S'
                    ? static_cast<char>(f.fparity)
                    : 'M';
    l->stopbits = f.fstop == '0' ? 1 : 2;
    l->dtr = f.fdtr == '1';
    l->rts = f.frts == '1';
    return uartspeedknown(l->speed);
}

// The port the entry holds, or -1.
int heldport(int index)
{
    if (index < 0 || index >= maxfcb) return -1;
    int port = fcbs[index].fcomnumber;
    if (port < 0 || port >= uartports || ports[port].index != index) return -1;
    return port;
}

void receivebyte(int port, uint8_t byte)
{
    if (port < 0 || port >= uartports) return;
    std::lock_guard<std::mutex> g(ports[port].lock);
    comqueueput(ports[port].queue, byte);
}

// Thrown out of the device's wait when the run has to end.
struct sendstop {};

void sendwait()
{
    if (messagecheckquiet() != 0) throw sendstop{};
}

}  // namespace

bool comqueueput(comqueue& q, uint8_t byte)
{
    if (q.count >= q.size) {
        q.overflow = true;
        return false;
    }
    q.bytes[(q.head + q.count) % q.size] = byte;
    ++q.count;
    return true;
}

int comqueueget(comqueue& q)
{
    if (q.count == 0) return -1;
    int b = q.bytes[q.head];
    q.head = (q.head + 1) % q.size;
    --q.count;
    return b;
}

int comwinstatus(bool overflow, int linestatus)
{
    return (overflow || (linestatus & 0x02) ? 1 : 0) | (linestatus & 0x04 ? 2 : 0) |
           (linestatus & 0x08 ? 4 : 0) | (linestatus & 0x10 ? 8 : 0);
}

int startcom(int index, int flag)
{
    if (index < 0 || index >= maxfcb) return E_COMDEVICE;
    fcblayout& f = fcbs[index];
    int port = f.fcomnumber;
    // COM0 and COM5 to COM9 name no device.
    if (port < 0 || port >= uartports) return E_COMDEVICE;
    uartline line;
    if (flag != 0) {
        if (ports[port].index != index || !winline(f, &line)) return E_COMDEVICE;
        return uartsetline(port, line) == 0 ? 0 : E_COMDEVICE;
    }
    if (ports[port].index >= 0 || f.flength <= 0) return E_COMDEVICE;
    if (uartopen(port, devicepath(port)) != 0) return E_COMDEVICE;
    if (!winline(f, &line) || uartsetline(port, line) != 0) {
        uartclose(port);
        return E_COMDEVICE;
    }
    winport& p = ports[port];
    {
        std::lock_guard<std::mutex> g(p.lock);
        p.storage.assign(static_cast<size_t>(f.flength), 0);
        p.queue = comqueue{p.storage.data(), f.flength, 0, 0, false};
    }
    p.index = index;
    uartstartreceiver(port, receivebyte);
    return 0;
}

void stopcom(int index)
{
    int port = heldport(index);
    if (port < 0) return;
    uartclose(port);  // the receiver has stopped when this returns
    winport& p = ports[port];
    std::lock_guard<std::mutex> g(p.lock);
    p.queue = comqueue{};
    std::vector<uint8_t>().swap(p.storage);
    p.index = -1;
}

int writecom(uint8_t ch, int index)
{
    int port = heldport(index);
    if (port < 0) return 0;
    try {
        if (!uartsend(port, ch, sendwait)) return E_WRITEFAIL;
    } catch (const sendstop&) {
        // The run ends at the next statement; the byte is not sent.
    }
    return 0;
}

int comloc(int index)
{
    int port = heldport(index);
    if (port < 0) return 0;
    std::lock_guard<std::mutex> g(ports[port].lock);
    return ports[port].queue.count;
}

int cominput(double count, int index, uint8_t* dest)
{
    int taken = 0;
    int port = heldport(index);
    if (port >= 0) {
        while (taken < count) {
            // Messages are pumped while bytes are taken, but the handlers
            // wait for the next statement; a run that must end stops here.
            if (messagecheckquiet() != 0) break;
            int b;
            {
                std::lock_guard<std::mutex> g(ports[port].lock);
                b = comqueueget(ports[port].queue);
            }
            if (b < 0) {
                fcbs[index].comstat = static_cast<int16_t>(getcomstat(index));
                break;
            }
            dest[taken++] = static_cast<uint8_t>(b);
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
    bool overflow;
    {
        // Reading the status clears the errors: each is reported once.
        std::lock_guard<std::mutex> g(ports[port].lock);
        overflow = ports[port].queue.overflow;
        ports[port].queue.overflow = false;
    }
    return comwinstatus(overflow, uartlinestatus(port));
}
