// The DOS serial port driver: COM1 and COM2 on the host devices named by
// --com1 and --com2 (default /dev/ttyS0 and /dev/ttyS1). The routines the
// core calls are declared in core/personality.h.
#pragma once
#include <cstdint>

#include "core/files.h"
#include "pc/uart.h"

// Per port (0 COM1, 1 COM2; 2 and 3 unused): index of the file table entry
// holding the port, 255 while it is free.
extern int16_t com1fcb[4];

// The line an entry's settings stand for: data bits "5" to "7" as given,
// any other 8; parity N, E, O, S as given, any other letter mark; stop "0"
// one bit, any other two.
uartline comline(const fcblayout& f);

// The receive routine: stores one byte that arrived on `port` into its
// entry's ring buffer. Runs on the port's receiver; touches only
// `fbuffer`[`fin`] and `fin`.
void getcomchar(int port, uint8_t byte);
