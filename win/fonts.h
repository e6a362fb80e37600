// The console-font ladder: the PC fonts in cells 8x8, 8x14, 8x16, 16x28,
// 16x32, 24x42 and 24x48 (the larger ones the 8x14 and 8x16 fonts scaled 2
// and 3 times), and the window menu's walks along it (rules 37, 38).
#pragma once
#include <cstdint>

struct fontcell {
    int16_t w, h;
};

// The font "of height h": the largest ladder cell of height at most h, 8x8
// below 8.
fontcell consolefontcell(int h);

// Smaller Font from a console font of height start: the height asked for is
// lowered one step at a time until the font's real height is below start;
// reaching 0 keeps start.
fontcell smallerfontcell(int start);
// Larger Font: raised until the real height exceeds start, at most 16
// steps; after them start is kept.
fontcell largerfontcell(int start);

// Changes the console font to cell c: the window takes the size of the
// shown columns and rows in that cell and the console is drawn again.
void winsetconsolefont(fontcell c);
