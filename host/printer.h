// The printer port: bytes sent with the DOS printer service are collected and
// appended to the printer file (--printer) when the run ends or the buffer fills.
// Without a printer file the bytes are dropped, as on a PC with no printer.
#pragma once
#include <cstdint>
#include <string>

void printersetpath(const std::string& path);
void printerbyte(uint8_t ch);  // DOS function 05h
void printerflush();           // appends what is collected; safe to call often
// False once after bytes were lost since the last call: the printer file
// could not be opened or written completely when they were appended.
bool printerok();
// errno of the last write that failed (0 for none).
int printerlasterror();
