// The PC character set as bitmap fonts, 8 pixels wide: 16 rows per character
// for the text screen, 8 and 14 rows for the graphics modes' 8x8 and 8x14
// cells. Row 0 is the top, the leftmost pixel in the high bit. Generated when
// the program is built.
#pragma once
#include <cstdint>

extern const uint8_t pcfont8x16[256][16];
extern const uint8_t pcfont8x14[256][14];
extern const uint8_t pcfont8x8[256][8];
