// The button table and how buttons are drawn, blanked and marked. Text mode
// writes BIOS cells; graphics modes draw with the graphics library and write
// the labels through the same character cells.
#include "buttons.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "console.h"
#include "controls.h"
#include "core/core.h"
#include "dialogs.h"
#include "pc/graph.h"
#include "pc/video.h"

std::array<buttonlayout, buttonslots> mybuttons{};

namespace {
// Character codes of the frames and markers (PC character set).
constexpr uint8_t CH_TOPLEFT = 218, CH_TOPRIGHT = 191, CH_BOTTOMLEFT = 192, CH_BOTTOMRIGHT = 217,
                  CH_HORIZ = 196, CH_VERT = 179, CH_UPARROW = 24, CH_DOWNARROW = 25,
                  CH_RADIOSET = 4, CH_RADIOCLEAR = 'o', CH_CHECKSET = 'X', CH_CHECKCLEAR = 219,
                  CH_SPACE = ' ';

int cellw()
{
    return charxsize > 0 ? charxsize : 8;
}
int cellh()
{
    return charysize > 0 ? charysize : 8;
}

// Hides the mouse pointer and keeps the cursor (and `attribute`) for the
// time a button is drawn; the screen colours come back afterwards.
struct drawscope {
    int row = 0, col = 0;
    drawscope()
    {
        dcursoroff();
        videogetcursor(&row, &col);
    }
    ~drawscope()
    {
        int fg = forergb, bg = backrgb;
        rtcolormax(&fg, &bg);
        videosetcursor(row, col);
        dcursoron();
    }
    drawscope(const drawscope&) = delete;
    drawscope& operator=(const drawscope&) = delete;
};

// The graphics library's drawing colour, put back after drawing; the fill
// stays the button's, as it would after any filled drawing.
struct graphscope {
    int colour = getcolor();
    graphscope() = default;
    ~graphscope() { setcolor(colour); }
    graphscope(const graphscope&) = delete;
    graphscope& operator=(const graphscope&) = delete;
};

// Sets `attribute` from a button's colours (reduced copies).
void buttonattribute(int fg, int bg)
{
    rtcolormax(&fg, &bg);
}

// The label as stored: at most 39 characters up to the first zero.
std::string_view label(const buttonlayout& b)
{
    return std::string_view(b.name, strnlen(b.name, sizeof b.name - 1));
}

// A frame is drawn when the label leaves at least 2 columns (or pixels)
// spare; markers never have one.
bool hasframe(const buttonlayout& b)
{
    if (b.buttontype == 2 || b.buttontype == 4) return false;
    return static_cast<int>(b.sizex) - static_cast<int>(label(b).size()) >= 2;
}

bool haslabel(int kind)
{
    return kind != 3 && kind != 5 && kind != 7 && kind != 8;
}

// The button's rectangle in character cells: row, column, height, width.
struct cellbox {
    int row, col, height, width;
};
cellbox cellsof(const buttonlayout& b)
{
    if (screenmode == 0)
        return {b.topy, b.leftx, std::max<int>(b.sizey, 1), std::max<int>(b.sizex, 1)};
    return {b.topy / cellh(), b.leftx / cellw(), std::max(b.sizey / cellh(), 1),
            std::max(b.sizex / cellw(), 1)};
}

// The row the label (or marker) goes on.
int labelrow(const buttonlayout& b)
{
    cellbox c = cellsof(b);
    int row = c.row + c.height / 2;
    if (screenmode != 0 && row * cellh() < b.topy) ++row;
    return row;
}

// Writes one character cell with `attribute` (BIOS write, cursor kept).
void putcell(int row, int col, uint8_t ch)
{
    videosetcursor(row, col);
    videowritechar(ch, static_cast<uint8_t>(attribute), 1);
}

// Writes text from (row, col) through the console's character writer. A
// label is part of the picture, not of the console's running text, so the
// teletype view (the stream front end) does not see it.
void putlabel(int row, int col, std::string_view text)
{
    const videolistener keep = videoobserver;
    videoobserver = videolistener{nullptr, nullptr, nullptr};
    videosetcursor(row, col);
    for (char ch : text) cprint2(attribute, static_cast<uint8_t>(ch), 0);
    videoobserver = keep;
}

// Text mode: the cells of the rectangle, or only its border for kind 8.
// Only the rows and columns on the screen are visited.
void drawtextbox(const buttonlayout& b)
{
    const int kind = b.buttontype;
    const bool frame = hasframe(b);
    const int top = b.topy, left = b.leftx, h = std::max<int>(b.sizey, 1),
              w = std::max<int>(b.sizex, 1);
    const int last = top + h - 1, right = left + w - 1;
    for (int r = top; r <= std::min(last, videorows - 1); ++r) {
        for (int c = left; c <= std::min(right, videocols - 1); ++c) {
            const bool border = r == top || r == last || c == left || c == right;
            if (kind == 8 && !border) continue;
            uint8_t ch = ' ';
            if (frame) {
                const bool first = c == left, end = c == right;
                if (h == 1) {
                    ch = first ? uint8_t{'['} : end ? uint8_t{']'} : CH_SPACE;
                } else if (r == top) {
                    ch = first ? CH_TOPLEFT
                         : end ? (kind == 7 ? CH_UPARROW : CH_TOPRIGHT)
                               : CH_HORIZ;
                } else if (r == last && h >= 3) {
                    ch = first ? CH_BOTTOMLEFT
                         : end ? (kind == 7 ? CH_DOWNARROW : CH_BOTTOMRIGHT)
                               : CH_HORIZ;
                } else {
                    ch = first || end ? CH_VERT : CH_SPACE;
                }
            }
            putcell(r, c, ch);
        }
    }
}

// Graphics modes: a filled bar (kind 8: an outline), the arrow boxes of
// kind 7 and the inner frame of a tall framed button.
void drawgraphbox(const buttonlayout& b, int fg)
{
    static constexpr uint8_t solid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const int x1 = b.leftx, y1 = b.topy, x2 = b.leftx + b.sizex - 1, y2 = b.topy + b.sizey - 1;
    setcolor(fg);
    setfillpattern(solid, b.backcolor);
    if (b.buttontype == 8) {
        rectangle(x1, y1, x2, y2);
        return;
    }
    bar(x1, y1, x2, y2);
    if (b.buttontype == 7) {
        // One cell wide boxes in the right-hand corners, each with an arrow
        // of two lines.
        const int bx = x2 - cellw(), mid = bx + cellw() / 2, q = cellw() / 4, v = cellh() / 4;
        const int t1 = y1, t2 = y1 + cellh(), b1 = y2 - cellh(), b2 = y2;
        bar3d(bx, t1, x2, t2, 0, true);
        bar3d(bx, b1, x2, b2, 0, true);
        const int tm = (t1 + t2) / 2, bm = (b1 + b2) / 2;
        line(mid - q, tm + v, mid, tm - v);
        line(mid, tm - v, mid + q, tm + v);
        line(mid - q, bm - v, mid, bm + v);
        line(mid, bm + v, mid + q, bm - v);
    }
    if (hasframe(b) && b.sizey - 2 > cellh()) rectangle(x1 + 1, y1 + 1, x2, y2);
}

// The marker glyph of a radio (2) or check (4) button in a state.
uint8_t marker(int kind, bool set)
{
    if (kind == 2) return set ? CH_RADIOSET : CH_RADIOCLEAR;
    return set ? CH_CHECKSET : CH_CHECKCLEAR;
}
}  // namespace

void wrtcbutton(int slot, int highlighted)
{
    if (slot < 0 || slot >= buttonslots) return;
    const buttonlayout& b = mybuttons[slot];
    const int kind = b.buttontype;
    if (kind == 3 || kind == 0) return;
    drawscope scope;
    const int fg = slot == highlighted ? dialoghighcolor : b.forecolor;
    buttonattribute(fg, b.backcolor);
    if (screenmode == 0) {
        drawtextbox(b);
    } else {
        graphscope keep;
        drawgraphbox(b, fg);
    }
    if (!haslabel(kind)) return;
    const std::string_view text = label(b);
    const cellbox c = cellsof(b);
    const int row = labelrow(b);
    if (kind == 2 || kind == 4) {
        putcell(row, c.col, marker(kind, b.buttonstatus != 0));
        putlabel(row, c.col + 1, text);
    } else {
        putlabel(row, c.col + (c.width - static_cast<int>(text.size())) / 2, text);
    }
}

void buttonstuff(int slot, int op)
{
    if (slot < 0 || slot >= buttonslots) return;
    buttonlayout& b = mybuttons[slot];
    if (b.buttontype == 0) return;
    drawscope scope;
    if (op == 12) {
        if (b.buttontype != 3) {
            if (screenmode == 0) {
                int fg = forergb, bg = backrgb;
                rtcolormax(&fg, &bg);
                const int right = std::min<int>(b.leftx + b.sizex - 1, videocols - 1);
                for (int r = b.topy; r < b.topy + b.sizey && r < videorows; ++r)
                    for (int c = b.leftx; c <= right; ++c) putcell(r, c, ' ');
            } else {
                setfillstyle(1, backrgb);
                bar(b.leftx, b.topy, b.leftx + b.sizex - 1, b.topy + b.sizey - 1);
                setcolor(forergb);
            }
        }
        b.buttontype = 0;
        if (buttoncount > 0) --buttoncount;
        return;
    }
    if ((op != 13 && op != 14) || (b.buttontype != 2 && b.buttontype != 4)) return;
    const bool set = op == 13;
    buttonattribute(b.forecolor, b.backcolor);
    putcell(labelrow(b), cellsof(b).col, marker(b.buttontype, set));
    b.buttonstatus = set ? 1 : 0;
}

void removeallbuttons()
{
    if (buttoncount <= 0) return;
    for (int s = 0; s < buttonslots; ++s)
        if (mybuttons[s].buttontype != 0) buttonstuff(s, 12);
    buttoncount = 0;
}

void rtcbutton(std::string_view text, std::span<const int, 10> v)
{
    int slot = 0;
    while (slot < buttonslots && mybuttons[slot].buttontype != 0) ++slot;
    if (slot == buttonslots) {
        displayrterror(E_BUTTONSFULL);
        return;
    }
    // A kind of 0 would leave the slot free: nothing is created.
    if (v[2] == 0) return;
    buttonlayout& b = mybuttons[slot];
    b = buttonlayout{};
    const size_t n = std::min(text.size(), sizeof b.name - 1);
    std::memcpy(b.name, text.data(), n);
    b.name[n] = 0;
    const bool pixelmode =
        screenmode >= 1 && screenmode <= 999;  // cells and pixels both count from 1 there
    const int menu = screenmode == 0 ? menuoffsety : menuoffsetybits;
    b.kbchar = static_cast<int16_t>(v[0]);
    b.buttontype = static_cast<uint16_t>(v[2]);
    b.leftx = static_cast<uint16_t>(v[4] - leftcol + (pixelmode ? 1 : 0));
    b.topy = static_cast<uint16_t>(v[5] + menu - toprow + (pixelmode ? 1 : 0));
    b.sizex = static_cast<uint16_t>(v[6]);
    b.sizey = static_cast<uint16_t>(v[7]);
    b.forecolor = static_cast<int16_t>(v[8]);
    b.backcolor = static_cast<int16_t>(v[9]);
    if (b.backcolor == b.forecolor) {
        b.backcolor = static_cast<int16_t>(forergb);
        b.forecolor = static_cast<int16_t>(backrgb);
    }
    wrtcbutton(slot, 999);
    ++buttoncount;
}

void rtbutton(int code, int key)
{
    for (int s = 0; s < buttonslots; ++s) {
        if (mybuttons[s].buttontype != 0 && mybuttons[s].kbchar == static_cast<int16_t>(key)) {
            buttonstuff(s, code);
            return;
        }
    }
}
