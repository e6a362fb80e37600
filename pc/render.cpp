#include "render.h"

#include "font.h"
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
            uint32_t bg = pcpalette[(cell.attr >> 4) & 7];
            bool hide = (cell.attr & 0x80) && !blinkon;
            const uint8_t* glyph = pcfont8x16[cell.ch];
            bool cursorhere = cursoron && pcvideo.cursorvisible && r == pcvideo.currow && c == pcvideo.curcol;
            for (int y = 0; y < 16; ++y) {
                uint8_t bits = hide ? 0 : glyph[y];
                if (cursorhere && y >= 14) bits = 0xFF;
                uint32_t* row = &pixels[(r * 16 + y) * textpixelw + c * 8];
                for (int x = 0; x < 8; ++x) row[x] = (bits & (0x80 >> x)) ? fg : bg;
            }
        }
    }
}
