// SOUND and BEEP of the Windows personality: a voice queue of one note at a
// time. A note plays for its whole time by itself (the program runs on); the
// next SOUND waits until it has played out; the end of the run cuts it. In a
// window the notes sound as a square wave through the sound device, when
// there is one; headless nothing sounds, but every note is logged and takes
// its time all the same.
#pragma once
#include <cstdint>

extern int16_t soundtotal;  // ticks of the last note queued; 0 while none was
extern int32_t soundstart;  // tick count when it started

// Writes a line per note to the file at path (frequency, start tick,
// duration in ticks, as kkl150 writes them); false when it cannot be written.
bool soundlogto(const char* path);
// End of the run: the note still sounding is cut, the sound device closed.
// Safe to call more than once.
void soundclose();

// Samples of a note of `ticks` clock ticks at `rate` samples a second.
int64_t notesamples(int ticks, int rate);
// True once a note of `total` ticks that started at tick `start` has played
// out at tick `now` (the tick count wraps at midnight).
bool noteover(int32_t start, int total, int32_t now);
