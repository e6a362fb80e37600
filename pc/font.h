// The PC character set as an 8x16 bitmap font: 16 rows per character, the
// leftmost pixel in the high bit. Generated when the program is built.
#pragma once
#include <cstdint>

extern const uint8_t pcfont8x16[256][16];
