// SOUND: one timed tone on the speaker, switched off by checks made from the
// statement loop, the key wait and the program's end.
#pragma once
#include <cstdint>

extern int16_t soundtotal;  // ticks the sounding tone lasts; 0 when none
extern int32_t soundstart;  // tick count when it started

// Switches the tone off once its time has passed.
void soundcheck();
// Lets a sounding tone play to its end (program end).
void soundfinish();
// Writes a line per tone to the file at path (frequency, start tick,
// duration in ticks); false when it cannot be written.
bool soundlogto(const char* path);
