// The BIOS tick counter: 18.2 ticks per second since midnight, taken from the
// real clock, and the wall-clock helpers the platform loop uses.
#pragma once
#include <cstdint>

// Ticks since local midnight (1193180 / 65536 per second).
uint32_t biosticks();
// Milliseconds of a monotonic clock, for timers and frame pacing.
int64_t monotonicms();
