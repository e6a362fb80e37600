// Serial port settings: the settings text of OPEN "COMn:..." and of the
// serial settings statement, that statement itself, and COMSTAT. The port
// driver routines they call are the personality's (personality.h).
#pragma once
#include <cstdint>

// Settings at OPEN before the text is applied: 2400 baud, even parity, 7 data
// bits, one stop bit, DTR and RTS raised (characters as the entry keeps them).
constexpr uint32_t comdefaultspeed = 2400;
constexpr int16_t comdefaultparity = 'E', comdefaultdata = '7', comdefaultstop = '0',
                  comdefaultdtr = '1', comdefaultrts = '1';

// Parses `len` bytes of settings text: up to six comma-separated fields
// (speed, parity, data bits, stop bits, DTR, RTS), blanks ignored. A field
// left empty or missing keeps the value passed in.
void getcomdata(int32_t len, const uint8_t* text, uint32_t& speed, int16_t& parity, int16_t& data,
                int16_t& stop, int16_t& dtr, int16_t& rts);

// Serial port settings statement (code 10): file number, settings text.
void rtsetcom(int code);
// COMSTAT (function 27): the status value of a serial port, 0 for other files.
void rtfcomstat(int id, double* value, uint8_t* buf, int32_t* len);
