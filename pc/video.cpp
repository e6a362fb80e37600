// BIOS video services on the cell buffer.
#include "video.h"

#include <algorithm>
#include <cstring>

#include "frontend.h"
#include "gtext.h"

pcvideostate pcvideo;
videolistener videoobserver;

void videonotebell()
{
    if (frontend && frontend->beep) frontend->beep();
}

void videoreset()
{
    // fill also puts base back to 0, so the ring starts unrotated after a reset.
    pcvideo.cells.fill(videocell{32, 7});
    pcvideo.currow = pcvideo.curcol = 0;
    pcvideo.cursorvisible = true;
    pcvideo.graphics = false;
    ++pcvideo.generation;
}

void videographics(int cols, int rows, int cellh)
{
    pcvideo.graphics = true;
    pcvideo.gcols = std::clamp(cols, 1, gmaxcols);
    pcvideo.grows = std::clamp(rows, 1, gmaxrows);
    pcvideo.cellh = cellh;
    pcvideo.gcells.fill(videocell{32, 0});
    pcvideo.currow = pcvideo.curcol = 0;
    ++pcvideo.generation;
}

void videotext()
{
    // videoreset makes the cursor visible, so the shape the program chose is kept across the mode
    // set back to text.
    const bool visible = pcvideo.cursorvisible;
    videoreset();
    pcvideo.cursorvisible = visible;
}

int videoshownrows()
{
    return pcvideo.graphics ? pcvideo.grows : videorows;
}
int videoshowncols()
{
    return pcvideo.graphics ? pcvideo.gcols : videocols;
}

const videocell& videocellat(int row, int col)
{
    // Graphics cells use a fixed stride of gmaxcols whatever gcols is, so row 2, column 5 is
    // gcells[165].
    return pcvideo.graphics ? pcvideo.gcells[row * gmaxcols + col]
                            : pcvideo.cells[row * videocols + col];
}

void videosetcursor(int row, int col)
{
    pcvideo.currow = row;
    pcvideo.curcol = col;
    ++pcvideo.generation;
}

void videogetcursor(int* row, int* col)
{
    *row = pcvideo.currow;
    *col = pcvideo.curcol;
}

// Sets n cells to v, four cells to a 64-bit store.
static void fillcells(videocell* d, int n, videocell v)
{
    static_assert(sizeof(videocell) == 2);
    uint16_t one;
    std::memcpy(&one, &v, 2);
    // Multiplying by 0x0001000100010001 repeats the 16-bit pattern in all four lanes. It was read
    // and is written back with memcpy, so each lane holds the cell's bytes in their own order.
    const uint64_t four = one * 0x0001000100010001ull;
    int k = 0;
    for (; k + 4 <= n; k += 4) std::memcpy(d + k, &four, 8);
    for (; k < n; ++k) d[k] = v;
}

void videoscrollscreen(uint8_t attr)
{
    if (pcvideo.graphics) {
        // The graphics branch of videoscrollup handles this case, and the text ring is left alone.
        videoscrollup(1, attr, 0, 0, videorows - 1, videocols - 1);
        return;
    }
    // The old top row's storage becomes the bottom row, filled at a known
    // count.
    videocell* row = &pcvideo.cells.ring[pcvideo.cells.base];
    // rotate(1) makes old row 1 the new row 0, so `row` now points at the bottom row, 24.
    pcvideo.cells.rotate(1);
    fillcells(row, videocols, videocell{32, attr});
    ++pcvideo.generation;
}

void videoscrollup(int lines, uint8_t attr, int top, int left, int bottom, int right)
{
    if (pcvideo.graphics) {
        gtextscrollup(lines, attr, top, left, bottom, right);
        ++pcvideo.generation;
        return;
    }
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, videorows - 1);
    right = std::min(right, videocols - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    // A request of 0, or of at least the rectangle's height, blanks every row; lines = 30 on a
    // 25-row rectangle becomes 25.
    if (lines <= 0 || lines >= height) lines = height;  // 0 or too many: blank it all
    const int width = right - left + 1;
    // The ring turns only for full-screen scrolls. lines < height keeps rotate's argument below
    // videorows, as rotate requires.
    if (top == 0 && bottom == videorows - 1 && width == videocols && lines < height) {
        // The whole screen: turn the ring and blank the rows that came round.
        pcvideo.cells.rotate(lines);
        for (int r = height - lines; r < height; ++r)
            fillcells(&pcvideo.cells[r * videocols], videocols, videocell{32, attr});
        ++pcvideo.generation;
        return;
    }
    // Row by row, top down: a source row lies below its destination, so it
    // is read before it is overwritten. (A row is contiguous in the ring.)
    for (int r = top; r <= bottom; ++r) {
        videocell* d = &pcvideo.cells[r * videocols + left];
        // Rows within `lines` of the bottom have no source and are blanked; scrolling rows 5-10 by
        // 2 copies rows 7-10 into 5-8 and blanks 9 and 10.
        if (r + lines <= bottom)
            std::copy_n(&pcvideo.cells[(r + lines) * videocols + left], width, d);
        else
            fillcells(d, width, videocell{32, attr});
    }
    ++pcvideo.generation;
}

void videowritechar(uint8_t ch, uint8_t attr, int count)
{
    if (pcvideo.graphics) {
        gtextwritechar(ch, attr, count);
        ++pcvideo.generation;
        return;
    }
    int r = pcvideo.currow;
    if (r < 0 || r >= videorows) return;
    // The count is cut at the row's end, so writing never wraps to the next row, and negative
    // columns are skipped.
    for (int c = pcvideo.curcol; c < pcvideo.curcol + count && c < videocols; ++c) {
        if (c >= 0) pcvideo.cells[r * videocols + c] = videocell{ch, attr};
    }
    ++pcvideo.generation;
}

void videocursorshape(bool visible)
{
    pcvideo.cursorvisible = visible;
    ++pcvideo.generation;
}

static void teletypelinefeed()
{
    if (pcvideo.currow >= videorows - 1) {
        // The new bottom row takes the attribute of the cell under the cursor, and the clamp keeps
        // that index inside the screen.
        int r = std::clamp(pcvideo.currow, 0, videorows - 1);
        int c = std::clamp(pcvideo.curcol, 0, videocols - 1);
        videoscrollup(1, pcvideo.cells[r * videocols + c].attr, 0, 0, videorows - 1, videocols - 1);
        pcvideo.currow = videorows - 1;
    } else {
        ++pcvideo.currow;
    }
    videonotenewline();
}

void videoteletype(uint8_t ch)
{
    if (pcvideo.graphics) {
        gtextteletype(ch);
        ++pcvideo.generation;
        return;
    }
    // A cursor left off the screen by the program is brought back first.
    pcvideo.currow = std::clamp(pcvideo.currow, 0, videorows - 1);
    pcvideo.curcol = std::clamp(pcvideo.curcol, 0, videocols - 1);
    switch (ch) {
        case 7:
            videonotebell();
            break;
        case 8:
            if (pcvideo.curcol > 0) --pcvideo.curcol;
            break;
        case 10:
            teletypelinefeed();
            break;
        case 13:
            pcvideo.curcol = 0;
            break;
        default: {
            // Only the character changes, so the cell keeps its attribute. The observer hears the
            // glyph before any line feed it causes.
            videocell& cell = pcvideo.cells[pcvideo.currow * videocols + pcvideo.curcol];
            cell.ch = ch;
            videonoteglyph(ch);
            // Writing in column 79 wraps the cursor to column 0 of the next row, scrolling when it
            // was on the bottom row.
            if (++pcvideo.curcol >= videocols) {
                pcvideo.curcol = 0;
                teletypelinefeed();
            }
        }
    }
    ++pcvideo.generation;
}
