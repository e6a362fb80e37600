// Serial lines on host terminal devices (termios), standing in for the PC's
// 8250 UARTs. A port is a host device opened by path; a receiver thread plays
// the part of the receive interrupt and hands every byte that arrives to the
// routine the caller installed, one at a time, in arrival order. Status is
// reported in the bit layout of the UART's own status registers.
#pragma once
#include <cstdint>
#include <string>

constexpr int uartports = 4;  // COM1 to COM4

// Line settings of a port.
struct uartline {
    uint32_t speed = 2400;  // baud
    int databits = 7;       // 5 to 8
    char parity = 'E';      // N none, E even, O odd, S space, M mark
    int stopbits = 1;       // 1 or 2
    bool dtr = true;        // raise DTR
    bool rts = true;        // raise RTS
};

// Receive "interrupt": called on the receiver thread for each byte.
using uartreceiver = void (*)(int port, uint8_t byte);

// True when `speed` is a rate the host's serial interface can name.
bool uartspeedknown(uint32_t speed);

// Opens the device at `path` for port 0..3 (raw, no controlling terminal)
// and discards what was waiting in it. Returns 0, or -1 when the port is
// already open or the device cannot be opened.
int uartopen(int port, const std::string& path);
// Programs speed, framing and the DTR and RTS lines. Returns 0, or -1 when
// the device cannot take the settings (the line then keeps its old ones).
int uartsetline(int port, const uartline& line);
// Starts delivering received bytes to rx.
void uartstartreceiver(int port, uartreceiver rx);
// Stops the receiver, drops DTR and RTS and closes the device.
void uartclose(int port);
// Sends one byte, waiting as long as the device cannot take it; `waiting`
// (may be null) is called every few milliseconds meanwhile and may throw.
// False when the device refused it (gone, or an I/O error).
bool uartsend(int port, uint8_t byte, void (*waiting)());

// Modem status register: 0x10 CTS, 0x20 DSR, 0x40 ring indicator, 0x80
// carrier detect; 0 for lines the device does not have.
int uartmodemstatus(int port);
// Line status register error bits since the last call: 0x02 overrun, 0x04
// parity error, 0x08 framing error, 0x10 break; 0 when the device keeps no
// error counts.
int uartlinestatus(int port);

// The pieces of those two registers, from the host's counters and lines
// (separated out so that they can be checked without a device).
struct uarterrcounts {
    int overrun = 0, bufoverrun = 0, parity = 0, frame = 0, brk = 0;
};
int uartlinebits(const uarterrcounts& before, const uarterrcounts& now);
// The termios control bits (c_cflag) of the line's framing: character size,
// parity (mark and space through CMSPAR) and stop bits, within uartframemask.
uint32_t uartframing(const uartline& line);
extern const uint32_t uartframemask;
int uartmodembits(int tiocmlines);
