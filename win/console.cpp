// The Windows console. Text lives in a 26 x 81 character memory (rows 1-25
// and columns 1-80 hold text) from which the client surface is drawn: each
// written cell is marked, and consolesync draws the marked cells into
// winsurface with the console font of the cell, so output that scrolls many
// times a frame is drawn once. currentrow and currentcol are the cursor (the
// core's globals); the console wraps at once past the window's right edge
// and scrolls when a character is written below its bottom row.
//
// Positions outside the memory are kept by the cursor and the text window
// as the program gives them, but only cells of rows 1-25 and columns 1-80
// are ever stored, cleared, scrolled or drawn.
#include "console.h"

#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "core/print.h"
#include "host/printer.h"
#include "pc/font.h"
#include "transcript.h"

uint8_t backdisplay[backrows * backcols];
uint16_t backcolor[backrows * backcols];
// The memory starts blank in the start colours, 7 on 0.
static const bool memorycleared = [] {
    std::memset(backdisplay, ' ', sizeof backdisplay);
    std::fill_n(backcolor, backrows * backcols, uint16_t{0x0007});
    return true;
}();
int16_t imincol = 1, iminrow = 1, imaxcol = textcols, imaxrow = textrows;
int16_t backflag = 0;
uint32_t forergb = 0x01000007, backrgb = 0x01000000;
int16_t pendingscroll = 0;
int16_t screenmode = 0;
// The menu bar is the window's own under Windows, outside the client area:
// no text row is ever taken by it.
int16_t menuoffsety = 0;
int32_t topcolorf = 15, topcolorb = 31;
int16_t programpalette = 0;

namespace {
constexpr uint32_t paletteref = 0x01000000;  // top byte 1: a palette index

// Cells written since the last consolesync, per memory row: the first and
// last column (first > last for none).
struct dirtyrow {
    int16_t lo = 1, hi = 0;
};
dirtyrow dirty[backrows];
// And a block of rows (scrolled or cleared), first > last for none.
struct dirtyblock {
    int16_t r1 = 1, r2 = 0, c1 = 1, c2 = 0;
};
dirtyblock block;
bool anydirty = false;

inline int cell(int row, int col)
{
    return col + backcols * row;
}
inline bool inmemory(int row, int col)
{
    return row >= 1 && row <= textrows && col >= 1 && col <= textcols;
}

void notechange()
{
    ++winsurface.generation;  // the picture changes (drawn at the next sync)
    if (!anydirty) {
        anydirty = true;
        wininvalidate();
    }
}

void markdirty(int row, int lo, int hi)
{
    dirtyrow& d = dirty[row];
    if (lo < d.lo) d.lo = static_cast<int16_t>(lo);
    if (hi > d.hi) d.hi = static_cast<int16_t>(hi);
    notechange();
}

// Rows r1..r2, columns c1..c2 (within the memory) changed.
void markblock(int r1, int r2, int c1, int c2)
{
    if (block.r1 > block.r2) {
        block = {static_cast<int16_t>(r1), static_cast<int16_t>(r2), static_cast<int16_t>(c1),
                 static_cast<int16_t>(c2)};
    } else {
        block.r1 = static_cast<int16_t>(std::min<int>(block.r1, r1));
        block.r2 = static_cast<int16_t>(std::max<int>(block.r2, r2));
        block.c1 = static_cast<int16_t>(std::min<int>(block.c1, c1));
        block.c2 = static_cast<int16_t>(std::max<int>(block.c2, c2));
    }
    notechange();
}

// The colour word of a cell written now: low byte the foreground palette
// index, high byte the background.
inline uint16_t colourword()
{
    return static_cast<uint16_t>((forergb & 0xFF) | (backrgb & 0xFF) << 8);
}

// Text screen: cell size never 0, whatever the host chose.
inline int cellw()
{
    return charxsize > 0 ? charxsize : 8;
}
inline int cellh()
{
    return charysize > 0 ? charysize : 16;
}
inline bool pixelmode()
{
    return screenmode >= 1000;
}

// The palette entry that shows a palette index of a cell's colour word.
inline uint8_t entryof(int index)
{
    return colourentry(paletteref | static_cast<uint32_t>(index));
}

// The console font of a cell height: the largest entry of the ladder 8x8,
// 8x14, 8x16, 16x28, 16x32, 24x42, 24x48 not higher than the cell (the
// larger ones the 8x14 and 8x16 fonts scaled 2 and 3 times).
struct consolefont {
    const uint8_t* rows;  // glyph 0's first row; each glyph `height` bytes
    int height;           // rows of one glyph
    int scale;
};
consolefont fontfor(int h)
{
    const consolefont ladder[] = {
        {&pcfont8x16[0][0], 16, 3}, {&pcfont8x14[0][0], 14, 3}, {&pcfont8x16[0][0], 16, 2},
        {&pcfont8x14[0][0], 14, 2}, {&pcfont8x16[0][0], 16, 1}, {&pcfont8x14[0][0], 14, 1},
    };
    for (const consolefont& f : ladder)
        if (f.height * f.scale <= h) return f;
    return {&pcfont8x8[0][0], 8, 1};
}

// Draws character ch into the cell whose top-left pixel is (x, y): the
// glyph from the top-left, the rest of the cell in the background. Only the
// part on the surface is drawn.
void drawcell(int x, int y, int w, int h, const consolefont& f, uint8_t ch, uint8_t fg, uint8_t bg)
{
    surface& s = winsurface;
    const uint8_t* glyph = f.rows + static_cast<size_t>(ch) * static_cast<size_t>(f.height);
    const int gh = f.height * f.scale;
    const int y0 = std::max(y, 0), y1 = std::min(y + h, s.height);
    const int x0 = std::max(x, 0), x1 = std::min(x + w, s.width);
    if (x0 >= x1) return;
    // One row of the cell: the glyph's 8 columns, each `scale` pixels wide,
    // then the background up to the cell's width.
    uint8_t line[8 * 3 + 64];
    const int cw = std::min(w, static_cast<int>(std::size(line)));
    for (int py = y0; py < y1; ++py) {
        const int gy = py - y;
        const unsigned bits = gy < gh ? glyph[gy / f.scale] : 0;
        int k = 0;
        for (int gx = 0; gx < 8 && k < cw; ++gx) {
            const uint8_t v = bits & (0x80u >> gx) ? fg : bg;
            for (int n = 0; n < f.scale && k < cw; ++n) line[k++] = v;
        }
        for (; k < cw; ++k) line[k] = bg;
        uint8_t* row = &s.pixels[static_cast<size_t>(py) * static_cast<size_t>(s.width)];
        const int from = x0 - x, to = std::min(x1 - x, cw);
        if (from < to) std::copy(line + from, line + to, row + x0);
        for (int px = std::max(x + cw, x0); px < x1; ++px)
            row[px] = bg;  // a cell wider than the line
    }
}

// Fills the memory cells of rows r1..r2, columns c1..c2 (clipped to the
// memory) with blanks in the current colours.
void blankcells(int r1, int r2, int c1, int c2)
{
    r1 = std::max(r1, 1);
    r2 = std::min(r2, textrows);
    c1 = std::max(c1, 1);
    c2 = std::min(c2, textcols);
    if (r1 > r2 || c1 > c2) return;
    const uint16_t w = colourword();
    for (int r = r1; r <= r2; ++r) {
        std::memset(&backdisplay[cell(r, c1)], ' ', static_cast<size_t>(c2 - c1) + 1);
        std::fill_n(&backcolor[cell(r, c1)], c2 - c1 + 1, w);
    }
    markblock(r1, r2, c1, c2);
}

// Scrolls the text window up one line: memory rows move up within the
// window's columns and the bottom row is blanked (text mode), or the
// window's pixels move up by a cell (pixel-addressed modes). The window is
// clipped to the memory; an empty window scrolls nothing.
void scrollup()
{
    if (screenmode != 0) {
        const int ch = cellh();
        const int x = std::max<int>(imincol, 0), y = std::max<int>(iminrow, 0);
        const int w = std::min<int>(imaxcol, winsurface.width) - x;
        const int h = std::min<int>(imaxrow, winsurface.height) - y;
        if (w <= 0 || h <= 0) return;
        rastmove(winsurface, x, y + ch, w, h - ch, x, y);
        rastfillrect(winsurface, x, y + h - ch, x + w - 1, y + h - 1, colourentry(backrgb));
        ++winsurface.generation;
        wininvalidate();
        return;
    }
    const int r1 = std::max<int>(iminrow, 1), r2 = std::min<int>(imaxrow, textrows);
    const int c1 = std::max<int>(imincol, 1), c2 = std::min<int>(imaxcol, textcols);
    if (r1 > r2 || c1 > c2) return;
    if (r1 < r2) {
        if (c1 == 1 && c2 == textcols) {
            // Whole rows: one move (column 0 of each row is unused).
            const size_t n = static_cast<size_t>(r2 - r1) * backcols;
            std::memmove(&backdisplay[cell(r1, 0)], &backdisplay[cell(r1 + 1, 0)], n);
            std::memmove(&backcolor[cell(r1, 0)], &backcolor[cell(r1 + 1, 0)], n * 2);
        } else {
            const size_t n = static_cast<size_t>(c2 - c1) + 1;
            for (int r = r1; r < r2; ++r) {
                std::memmove(&backdisplay[cell(r, c1)], &backdisplay[cell(r + 1, c1)], n);
                std::memmove(&backcolor[cell(r, c1)], &backcolor[cell(r + 1, c1)], n * 2);
            }
        }
    }
    blankcells(r2, r2, c1, c2);
    markblock(r1, r2, c1, c2);
}

// The console's new line: the column back to the window's first, the next
// row, scrolling when that passes the window's bottom row.
void newline()
{
    transcriptnewline();
    currentcol = imincol;
    if (pixelmode()) {
        currentrow = static_cast<int16_t>(currentrow + cellh());
        if (currentrow + cellh() > imaxrow) {
            scrollup();
            currentrow = static_cast<int16_t>(currentrow - cellh());
        }
        return;
    }
    if (currentrow >= imaxrow) {
        scrollup();
        currentrow = imaxrow;
    } else {
        ++currentrow;
    }
}

// Before a character is written below the window's bottom row: right after
// a wrap the line was started already (the wrap went below), so the window
// only scrolls; otherwise a new line is started first.
void makeroom()
{
    const bool below =
        pixelmode() ? currentrow + cellh() > imaxrow && imaxrow >= cellh() : currentrow > imaxrow;
    if (!below) return;
    if (pendingscroll == 2) {
        pendingscroll = 0;
        scrollup();
        currentrow = pixelmode() ? static_cast<int16_t>(imaxrow - cellh()) : imaxrow;
    } else {
        newline();
    }
}

// One glyph at the cursor: stored in the memory (text mode) or drawn into
// the client surface at the pixel cursor (graphics modes).
void putglyph(uint8_t ch)
{
    transcriptglyph(ch);
    if (screenmode == 0 && backflag == 0) {
        if (!inmemory(currentrow, currentcol)) return;
        const int i = cell(currentrow, currentcol);
        backdisplay[i] = ch;
        backcolor[i] = colourword();
        markdirty(currentrow, currentcol, currentcol);
        return;
    }
    int x, y;
    if (pixelmode()) {
        x = currentcol;
        y = currentrow;
    } else {
        x = (currentcol - leftcol) * cellw();
        y = (currentrow - toprow) * cellh();
    }
    drawcell(x, y, cellw(), cellh(), fontfor(cellh()), ch, colourentry(forergb),
             colourentry(backrgb));
    ++winsurface.generation;
    wininvalidate();
}

// Printer output: the bytes as they are, counting the printer column. A
// printer file that cannot be written is reported once per text.
void printerstring(const uint8_t* text, int32_t len)
{
    int e = 0;
    for (int32_t i = 0; i < len; ++i) {
        if (int r = pprint(text[i])) e = r;
        ++pcurrentcol;
    }
    if (e) displayrterror(e);
}

// Text width in the console's units: characters below mode 1000, pixels of
// the cell font from mode 1000.
int32_t widthof(int32_t len)
{
    return pixelmode() ? len * cellw() : len;
}
}  // namespace

// ---- caret ----

bool caretoff()
{
    if (icaretonoff == 0 || screenmode != 0) return false;
    icaretonoff = 0;
    return true;
}

void careton(bool wasshown)
{
    caretmove();
    if (wasshown) icaretonoff = 1;
}

void caretmove()
{
    caretbox b;
    if (pixelmode()) {
        b.x = currentcol;
        b.y = currentrow;
    } else {
        b.x = (currentcol - leftcol) * cellw();
        b.y = (currentrow - toprow) * cellh();
    }
    b.w = cellw();
    b.h = cellh();
    if (b.x != wincaret.x || b.y != wincaret.y || b.w != wincaret.w || b.h != wincaret.h) {
        wincaret = b;
        if (icaretonoff) wininvalidate();
    }
}

void setcursor(int visible)
{
    iwantcaretyesno = visible != 0 ? 1 : 0;
    caretmove();
    const int16_t on = iwantcaretyesno && focus && screenmode == 0 ? 1 : 0;
    if (on != icaretonoff) {
        icaretonoff = on;
        wininvalidate();
    }
}

// ---- drawing ----

void redraw(int firstrow, int lastrow, int firstcol, int lastcol)
{
    if (screenmode != 0) return;  // graphics screens repaint from their copy
    const int r1 = std::max({firstrow, static_cast<int>(toprow), 1});
    const int r2 = std::min({lastrow, static_cast<int>(bottomrow), textrows});
    const int c1 = std::max({firstcol, static_cast<int>(leftcol), 1});
    const int c2 = std::min({lastcol, static_cast<int>(rightcol), textcols});
    if (r1 > r2 || c1 > c2) return;
    const int w = cellw(), h = cellh();
    const consolefont f = fontfor(h);
    for (int r = r1; r <= r2; ++r) {
        const int y = (r - toprow) * h;
        for (int c = c1; c <= c2; ++c) {
            const uint16_t cw = backcolor[cell(r, c)];
            drawcell((c - leftcol) * w, y, w, h, f, backdisplay[cell(r, c)], entryof(cw & 0xFF),
                     entryof(cw >> 8));
        }
    }
    ++winsurface.generation;
    wininvalidate();
}

void consolesync()
{
    if (!anydirty) return;
    anydirty = false;
    if (block.r1 <= block.r2) redraw(block.r1, block.r2, block.c1, block.c2);
    block = dirtyblock{};
    for (int r = 1; r <= textrows; ++r) {
        dirtyrow& d = dirty[r];
        if (d.lo <= d.hi) redraw(r, r, d.lo, d.hi);
        d = dirtyrow{};
    }
}

void consoleresized()
{
    if (screenmode == 0) {
        markblock(1, textrows, 1, textcols);
    }
    caretmove();
}

// ---- writing ----

void cprint(int ch)
{
    pendingscroll = static_cast<int16_t>(cprint2(attribute, ch, pendingscroll));
}

int cprint2(int /*attr*/, int ch, int pending)
{
    ch &= 0xFF;
    pendingscroll = static_cast<int16_t>(pending);
    if (pending == 2 && (ch == 13 || ch == 10)) return 0;
    const bool wasshown = caretoff();
    switch (ch) {
        case 7:
            winbeep();
            break;
        case 11:
            currentrow = iminrow;
            currentcol = imincol;
            break;
        case 12:
            if (screenmode == 0) {
                blankcells(iminrow, imaxrow, imincol, imaxcol);
                currentrow = iminrow;
                currentcol = imincol;
            }
            break;
        case 10:
        case 13:
            newline();
            pendingscroll = 0;
            break;
        case 29:
            if (screenmode == 0 && currentcol > imincol) --currentcol;
            break;
        case 30:
            if (screenmode == 0 && currentrow > iminrow) --currentrow;
            break;
        case 31:
            if (screenmode == 0 && currentrow < imaxrow) ++currentrow;
            break;
        default:
            makeroom();
            putglyph(static_cast<uint8_t>(ch == 28 ? ' ' : ch));
            pendingscroll = 0;
            if (pixelmode()) {
                currentcol = static_cast<int16_t>(currentcol + cellw());
                if (currentcol > imaxcol) {
                    transcriptnewline();
                    currentcol = 0;
                    currentrow = static_cast<int16_t>(currentrow + cellh());
                    pendingscroll = 2;
                }
            } else if (++currentcol > imaxcol) {
                // The wrap goes to column 1 rather than the window's first
                // column: stored programs rely on it.
                transcriptnewline();
                currentcol = 1;
                ++currentrow;
                pendingscroll = 2;
            }
            break;
    }
    careton(wasshown);
    return pendingscroll;
}

void printstring(const uint8_t* text, int32_t len)
{
    if (cprinterflag) {
        printerstring(text, len);
        return;
    }
    if (len <= 0) return;
    makeroom();
    const bool wasshown = caretoff();
    const int32_t width = widthof(len);
    bool plain = currentcol + width <= rightcol;
    for (int32_t i = 0; plain && i < len; ++i) plain = text[i] >= 32;
    if (!plain) {
        for (int32_t i = 0; i < len; ++i)
            pendingscroll = static_cast<int16_t>(cprint2(attribute, text[i], pendingscroll));
    } else if (screenmode == 0 && backflag == 0) {
        // The whole text in the row, stored at once.
        transcriptglyphs(text, len);
        if (currentrow >= 1 && currentrow <= textrows) {
            const int c1 = std::max<int>(currentcol, 1);
            const int c2 = std::min<int>(currentcol + len - 1, textcols);
            if (c1 <= c2) {
                const int32_t skip = c1 - currentcol;
                std::memcpy(&backdisplay[cell(currentrow, c1)], text + skip,
                            static_cast<size_t>(c2 - c1) + 1);
                std::fill_n(&backcolor[cell(currentrow, c1)], c2 - c1 + 1, colourword());
                markdirty(currentrow, c1, c2);
            }
        }
        currentcol = static_cast<int16_t>(currentcol + width);
        // A glyph was written: a CR or LF that follows is no longer the one
        // right after a wrap.
        pendingscroll = 0;
    } else {
        for (int32_t i = 0; i < len; ++i) {
            putglyph(text[i]);
            currentcol = static_cast<int16_t>(currentcol + (pixelmode() ? cellw() : 1));
        }
        pendingscroll = 0;
    }
    careton(wasshown);
}

void docrlf(int /*bottom*/)
{
    if (pendingscroll == 2) {
        pendingscroll = 0;
        return;
    }
    if (cprinterflag) {
        int e = pprint(13);
        if (int r = pprint(10)) e = r;
        pcurrentcol = 1;
        if (e) displayrterror(e);
        return;
    }
    const bool wasshown = caretoff();
    newline();
    pendingscroll = 0;
    careton(wasshown);
}

int32_t csrlin2()
{
    int r = currentrow, c = currentcol;
    if (!pixelmode()) {
        --r;
        --c;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(r & 0xFFFF) << 16 | (c & 0xFFFF));
}

void rtlocate(int row, int col, int cursor)
{
    currentrow = static_cast<int16_t>(row);
    currentcol = static_cast<int16_t>(col);
    setcursor(cursor);
    caretmove();
    pendingscroll = 0;
}

void rtscrollarea(int left, int top, int right, int bottom)
{
    imincol = static_cast<int16_t>(left);
    iminrow = static_cast<int16_t>(top);
    imaxcol = static_cast<int16_t>(right);
    imaxrow = static_cast<int16_t>(bottom);
}

void proccls()
{
    const bool wasshown = caretoff();
    if (screenmode == 0 && backflag == 0) {
        blankcells(1, textrows, 1, textcols);
    } else {
        std::fill(winsurface.pixels.begin(), winsurface.pixels.end(), uint8_t{0});
        ++winsurface.generation;
        wininvalidate();
    }
    currentrow = currentcol = pixelmode() ? 0 : 1;
    careton(wasshown);
}

void procbeep()
{
    winbeep();
}

// ---- colour ----

uint32_t setrgbcolor(int n)
{
    if (screenmode == 2) {
        if (n <= 0) return 0;
        return paletteref | (programpalette ? 15u : 19u);
    }
    if (programpalette) return paletteref | (static_cast<uint32_t>(n) & 0xFFu);
    static constexpr uint8_t defaults[16] = {0,  4,  2,  6,  1,  5,  3,  7,
                                             12, 16, 14, 18, 13, 17, 15, 19};
    if (n < 0 || n > 15) return paletteref;
    uint32_t index = defaults[n];
    if (topcolorf > 235 && n >= 8) index += 236;
    return paletteref | index;
}

void rtcolor(int code, double fgvalue, int bgvalue)
{
    int fg = toint32(fgvalue);
    int bg = bgvalue;
    if (screenmode == 0) {
        while (bg > 7) bg -= 8;
        while (fg > 31) fg -= 8;
        if (fg >= 16) fg -= 16;  // no blinking in a window
        forergb = setrgbcolor(fg);
        if (code != 22) backrgb = setrgbcolor(bg);
        return;
    }
    switch (screenmode) {
        case 1000:
            forergb = setrgbcolor(fg);
            if (code != 22) backrgb = setrgbcolor(bg);
            return;
        case 8:
        case 9:
        case 12:
            if (fg > topcolorf) {
                displayrterror(E_FORECOLOR);
                return;
            }
            forergb = setrgbcolor(fg);
            if (code != 22 && screenmode != 12) backrgb = setrgbcolor(bg);
            return;
        default:
            displayrterror(E_BADCOLOR);
            return;
    }
}

// A failure of the periodic saving of the printer file is reported by the
// next byte or flush the program asks for.
int pprint(uint8_t ch)
{
    printerbyte(ch);
    return printerok() ? 0 : E_WRITEFAIL;
}

int pflush()
{
    printerflush();
    return printerok() ? 0 : E_WRITEFAIL;
}

// PRINT's line end starts the next line at the text window's first column.
int newlinecolumn()
{
    return imincol;
}
