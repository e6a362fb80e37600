// Renders what the screen shows into 0xRRGGBB pixels: the text screen with
// the 8x16 PC font (640x400), or the open graphics mode at its own
// resolution in its palette, as the window and the --screenshot picture
// show it.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/raster.h"

constexpr int textpixelw = 640, textpixelh = 400;

// The 16 colours of the text attribute as 0xRRGGBB.
extern const uint32_t pcpalette[16];
// Fills `pixels` (0xRRGGBB, row by row). `blinkon`: phase of blinking
// characters; `cursoron`: draw the underline cursor when it is visible.
void rendertext(std::vector<uint32_t>& pixels, bool blinkon, bool cursoron);

// Fills `pixels` with the surface's pixels as 0xRRGGBB, each palette index
// through `colours` (the 16 colours of the PC's modes; an index keeps its
// low four bits).
void rendersurface(const surface& s, const uint32_t colours[16], std::vector<uint32_t>& pixels);
// The graphics framebuffer (pcgraph.screen's size) in the colours the
// palette gives now.
void rendergraphics(std::vector<uint32_t>& pixels);

// The picture of the screen as it is now. A monitor shows it `showheight`
// rows high (the 4:3 of a PC monitor; the text screen as it is): picture
// row y * height / showheight on shown row y.
struct screenpicture {
    bool graphics = false;  // a pixel mode (else the text cells at 640x400)
    int width = 0, height = 0, showheight = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row
};
// The rows a 4:3 monitor shows a picture of this size in: 640x200 twice
// over, 640x350 stretched to 480; other sizes as they are.
int showheightof(int width, int height);
// Renders the screen: `blinkon` and `cursoron` as for rendertext (the text
// cursor is not drawn in graphics modes).
void renderscreen(screenpicture& out, bool blinkon, bool cursoron);

// What the picture is drawn from: two equal stamps give the same picture,
// so a front end draws again only when the stamp changes.
struct screenstamp {
    bool graphics = false;
    int width = 0, height = 0;
    uint32_t generation = 0, palettegeneration = 0;
    bool blinkon = false;  // text mode only
    bool operator==(const screenstamp&) const = default;
};
screenstamp screennow(bool blinkon);
