// The Windows serial port driver: COM1 to COM4 on the host devices named by
// --com1 ... --com4 (default /dev/ttyS0 to /dev/ttyS3). Received bytes wait
// in a receive queue of the port's record length, kept by the driver; what
// arrives while it is full is lost and reported once by the status. The
// routines the core calls are declared in core/personality.h.
#pragma once
#include <cstdint>

// The receive queue of one port: `size` bytes, filled by the port's
// receiver, emptied by the program.
struct comqueue {
    uint8_t* bytes = nullptr;  // `size` bytes of storage
    int size = 0;
    int head = 0;           // next byte to take
    int count = 0;          // bytes waiting
    bool overflow = false;  // a byte was lost since the status was last read
};
// Adds a byte; false (and the overflow mark) when the queue is full.
bool comqueueput(comqueue& q, uint8_t byte);
// Takes the oldest byte; -1 when none waits.
int comqueueget(comqueue& q);

// The status value of the Windows driver from the receive queue's overflow
// and the line status register's error bits (the UART layout: 0x02 overrun,
// 0x04 parity, 0x08 framing, 0x10 break): 1 queue overflow or overrun,
// 2 parity, 4 framing, 8 break. No modem bits.
int comwinstatus(bool overflow, int linestatus);
