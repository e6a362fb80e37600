// The DOS screen modes and colour model: the state SCREEN sets up and that
// drawing, images, BMP files and the system values read.
#pragma once
#include <array>
#include <cstdint>

struct tagRGBQUAD {
    uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;  // the layout of a BMP colour-table entry
};
// RGB colour of each colour index; entries 0 to 15 follow the mode and PALETTE.
extern std::array<tagRGBQUAD, 256> mycolors;
extern int16_t imybitx, imybity;  // screen size in pixels
extern float faspect;             // default CIRCLE aspect (y radius / x radius)

// The RGB value (red in bits 0-7, green 8-15, blue 16-23) that colour index
// (or, in mode 9, 64-colour value) v stands for in screen mode `mode`.
int32_t getrgbcolor(int32_t v, int mode);
// The graphics half of COLOR, after the text attribute has been set: fg
// and bg as the program gave them (bg is used by code 228 only).
void graphcolor(int code, int fg, int bg);
// The graphics state of a fresh run: text screen, default sizes, no mode open.
void graphicsreset();
// Leaves a graphics mode for the text screen (the end of a run).
void graphicsend();
