// Text in graphics modes, as the BIOS draws it: a character is its glyph in
// the mode's cell size, set pixels in the attribute's low bits (bit 7 set:
// XORed into the picture instead), clear pixels in colour 0. Scrolling moves
// pixel rows by whole cells, and the rows that come in are filled with the
// background colour of the attribute. There is no hardware cursor.
#include "gtext.h"

#include <algorithm>

#include "font.h"
#include "graph.h"
#include "video.h"

static const uint8_t* glyph(uint8_t ch)
{
    switch (pcvideo.cellh) {
        case 8:
            return pcfont8x8[ch];
        case 14:
            return pcfont8x14[ch];
        default:
            return pcfont8x16[ch];
    }
}

static void drawcell(int row, int col, uint8_t ch, uint8_t attr)
{
    surface& s = pcgraph.screen;
    const uint32_t fg = attr & s.mask;
    rastglyph(s, col * 8, row * pcvideo.cellh, glyph(ch), pcvideo.cellh, fg, 0, (attr & 0x80) != 0);
    pcvideo.gcells[row * gmaxcols + col] = videocell{ch, attr};
}

void gtextscrollup(int lines, uint8_t attr, int top, int left, int bottom, int right)
{
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, pcvideo.grows - 1);
    right = std::min(right, pcvideo.gcols - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1, width = right - left + 1, h = pcvideo.cellh;
    if (lines <= 0 || lines >= height) lines = height;
    surface& s = pcgraph.screen;
    rastmove(s, left * 8, (top + lines) * h, width * 8, (height - lines) * h, left * 8, top * h);
    rastfillrect(s, left * 8, (bottom - lines + 1) * h, (right + 1) * 8 - 1, (bottom + 1) * h - 1,
                 (attr >> 4) & s.mask);
    for (int r = top; r <= bottom; ++r) {
        videocell* d = &pcvideo.gcells[r * gmaxcols + left];
        if (r + lines <= bottom)
            std::copy_n(&pcvideo.gcells[(r + lines) * gmaxcols + left], width, d);
        else
            std::fill_n(d, width, videocell{32, attr});
    }
}

void gtextwritechar(uint8_t ch, uint8_t attr, int count)
{
    const int r = pcvideo.currow;
    if (r < 0 || r >= pcvideo.grows) return;
    for (int c = std::max(pcvideo.curcol, 0); c < pcvideo.curcol + count && c < pcvideo.gcols; ++c)
        drawcell(r, c, ch, attr);
}

static void linefeed()
{
    if (pcvideo.currow >= pcvideo.grows - 1) {
        gtextscrollup(1, 0, 0, 0, pcvideo.grows - 1, pcvideo.gcols - 1);
        pcvideo.currow = pcvideo.grows - 1;
    } else {
        ++pcvideo.currow;
    }
    videonotenewline();
}

void gtextteletype(uint8_t ch)
{
    pcvideo.currow = std::clamp(pcvideo.currow, 0, pcvideo.grows - 1);
    pcvideo.curcol = std::clamp(pcvideo.curcol, 0, pcvideo.gcols - 1);
    switch (ch) {
        case 7:
            videonotebell();
            break;
        case 8:
            if (pcvideo.curcol > 0) --pcvideo.curcol;
            break;
        case 10:
            linefeed();
            break;
        case 13:
            pcvideo.curcol = 0;
            break;
        default:
            drawcell(pcvideo.currow, pcvideo.curcol, ch,
                     static_cast<uint8_t>(pcgraph.screen.mask == 1 ? 1 : 7));
            videonoteglyph(ch);
            if (++pcvideo.curcol >= pcvideo.gcols) {
                pcvideo.curcol = 0;
                linefeed();
            }
    }
}
