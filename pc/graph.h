// The graphics adapter and the graphics library of the virtual PC: adapter
// detection, the graphics modes with their framebuffer, the 16 palette
// registers (EGA 64-colour values, or indexes into the VGA DAC of 6-bit
// components), and the library's drawing state (current position, drawing
// colour, fill, background) over the primitives of gfx/raster.h. Front ends
// read `pcgraph` to show the screen; only the calls below change it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "gfx/raster.h"

// Adapter classes and modes, as detection reports them.
enum : int { GR_CGA = 1, GR_EGA = 3, GR_VGA = 9 };
enum : int { CGAHI = 4, EGALO = 0, EGAHI = 1, VGALO = 0, VGAMED = 1, VGAHI = 2 };

struct pcgraphstate {
    bool open = false;         // a graphics mode is shown (else the text screen)
    int driver = 0, mode = 0;  // of the open mode
    surface screen;            // the framebuffer: colour indexes
    uint8_t palette[16] = {};  // palette registers: EGA 64-colour values, or DAC indexes on a VGA
    uint8_t dac[256][3] = {};  // VGA DAC, 6-bit red, green, blue
    uint8_t bkcolor = 0;       // colour index of the background (the library's setbkcolor)
    uint32_t palettegeneration = 0;  // bumped when the colours shown change
    // Library drawing state, fresh with every mode opened.
    int cpx = 0, cpy = 0;  // current position
    int colour = 0;        // drawing colour
    fillsettings fill;     // fill pattern and colour
    arcpoints lastarc;     // what getarccoords reports
};
extern pcgraphstate pcgraph;

// The adapter the program finds (kkl150 --adapter): class and highest mode.
// A negative class stands for no graphics adapter.
extern int pcadapter, pcadaptermode;
void setadapter(int driver, int highestmode);

// Adapter class and highest mode.
void detectgraph(int* driver, int* mode);
// Opens a graphics mode: the framebuffer cleared to 0, the mode's default
// palette, the drawing state reset (position 0,0, colour the highest index,
// solid fill in it), and the BIOS text services drawing into the mode's
// character cells (video.h). False, and nothing changed, for a pair the
// adapter does not have.
bool initgraph(int driver, int mode);
// Back to the 80x25 text screen (blank, cursor home).
void closegraph();
int getmaxx();  // width - 1 of the open mode (639 when none is open)
int getmaxy();  // height - 1 (199 when none is open)

void setcolor(int c);
int getcolor();
// Fill style 1 (solid) in colour c; the library's other numbered styles are
// not used by the runtime and count as solid.
void setfillstyle(int pattern, int c);
void setfillpattern(const uint8_t pattern[8], int c);
void setbkcolor(int c);
void setpalette(int reg, int value);  // a register gets a 64-colour value (or DAC index)
void setrgbpalette(int reg, int r, int g, int b);  // the DAC entry of a register, 6-bit components

void moveto(int x, int y);
void moverel(int dx, int dy);
void lineto(int x, int y);  // draws, and moves to the end point
void linerel(int dx, int dy);
int getx();
int gety();
void line(int x1, int y1, int x2, int y2);  // does not move the current position
void rectangle(int x1, int y1, int x2, int y2);
void bar(int x1, int y1, int x2, int y2);  // filled with the fill settings, no outline
void bar3d(int x1, int y1, int x2, int y2, int depth, bool top);
void circle(int x, int y, int r);
void arc(int x, int y, int stangle, int endangle, int r);
void ellipse(int x, int y, int stangle, int endangle, int xr, int yr);
void pieslice(int x, int y, int stangle, int endangle, int r);
void getarccoords(arcpoints* out);
void floodfill(int x, int y, int border);
void putpixel(int x, int y, int c);
int getpixel(int x, int y);
void cleardevice();  // every pixel 0, position 0,0
// Bytes getimage stores for the box (corners in any order, included).
size_t imagesize(int x1, int y1, int x2, int y2);
bool getimage(int x1, int y1, int x2, int y2, std::span<uint8_t> out);
bool putimage(int x, int y, std::span<const uint8_t> img, int op);
int textwidth(int length);  // pixels of a text of `length` characters in the 8-pixel font

// For front ends and screenshots: the colour each pixel value 0 to 15 shows
// now, as 0xRRGGBB.
void graphcolours(uint32_t out[16]);
