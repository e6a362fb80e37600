/*
 * Turns the screen state into 0xRRGGBB pixel buffers for the front ends. renderscreen takes the
 * graphics framebuffer when pcgraph is open, and otherwise draws the pcvideo text cells through
 * the 8x16 font. It also records the height a 4:3 monitor shows. screennow gathers the same inputs
 * as a stamp of sizes and generation counters, so a caller can compare stamps and call
 * renderscreen only when they differ.
 */
#include "render.h"

#include "font.h"
#include "graph.h"
#include "video.h"

const uint32_t pcpalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void rendertext(std::vector<uint32_t>& pixels, bool blinkon, bool cursoron)
{
    pixels.assign(textpixelw * textpixelh, 0);
    for (int r = 0; r < videorows; ++r) {
        for (int c = 0; c < videocols; ++c) {
            const videocell& cell = pcvideo.cells[r * videocols + c];
            uint32_t fg = pcpalette[cell.attr & 15];
            // The background takes bits 4-6 only, because bit 7 is the blink flag; attribute 0x9F
            // still gets a blue background and a white foreground.
            uint32_t bg = pcpalette[(cell.attr >> 4) & 7];
            bool hide = (cell.attr & 0x80) && !blinkon;
            const uint8_t* glyph = pcfont8x16[cell.ch];
            bool cursorhere =
                cursoron && pcvideo.cursorvisible && r == pcvideo.currow && c == pcvideo.curcol;
            for (int y = 0; y < 16; ++y) {
                uint8_t bits = hide ? 0 : glyph[y];
                // The cursor is an underline over the cell's bottom two glyph rows. It is drawn in
                // the foreground colour even while blinking hides the character.
                if (cursorhere && y >= 14) bits = 0xFF;
                // Cell (r, c) starts at pixel row r*16 and column c*8; for row 2, column 3 that is
                // index (32+y)*640 + 24.
                uint32_t* row = &pixels[(r * 16 + y) * textpixelw + c * 8];
                for (int x = 0; x < 8; ++x) row[x] = (bits & (0x80 >> x)) ? fg : bg;
            }
        }
    }
}

void rendersurface(const surface& s, const uint32_t colours[16], std::vector<uint32_t>& pixels)
{
    size_t n = s.pixels.size();
    pixels.resize(n);
    const uint8_t* in = s.pixels.data();
    uint32_t* out = pixels.data();
    for (size_t i = 0; i < n; ++i) out[i] = colours[in[i] & 0xF];
}

void rendergraphics(std::vector<uint32_t>& pixels)
{
    uint32_t colours[16];
    graphcolours(colours);
    rendersurface(pcgraph.screen, colours, pixels);
}

int showheightof(int width, int height)
{
    if (width == 640 && height == 200) return 400;
    if (width == 640 && height == 350) return 480;
    return height;
}

void renderscreen(screenpicture& out, bool blinkon, bool cursoron)
{
    out.graphics = pcgraph.open;
    if (out.graphics) {
        out.width = pcgraph.screen.width;
        out.height = pcgraph.screen.height;
        rendergraphics(out.pixels);
    } else {
        out.width = textpixelw;
        out.height = textpixelh;
        rendertext(out.pixels, blinkon, cursoron);
    }
    out.showheight = showheightof(out.width, out.height);
}

screenstamp screennow(bool blinkon)
{
    screenstamp s;
    s.graphics = pcgraph.open;
    if (s.graphics) {
        s.width = pcgraph.screen.width;
        s.height = pcgraph.screen.height;
        s.generation = pcgraph.screen.generation;
        // Every mode set and return to text bumps this too, so a fresh
        // framebuffer whose generation starts over still differs.
        s.palettegeneration = pcgraph.palettegeneration;
    } else {
        s.width = textpixelw;
        s.height = textpixelh;
        s.generation = pcvideo.generation;
        s.blinkon = blinkon;
    }
    return s;
}
