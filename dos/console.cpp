// The DOS text console. Every character reaches the screen through cprint2,
// which writes at the BIOS cursor, interprets the control codes, wraps at the
// right edge of the text window and scrolls it. The pending state it returns
// keeps a full bottom line from scrolling until more output arrives, and lets
// a new line right after an automatic wrap pass without an empty line.
#include "console.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "buttons.h"
#include "controls.h"
#include "core/core.h"
#include "core/print.h"
#include "graphics.h"
#include "host/printer.h"
#include "pc/frontend.h"
#include "pc/graph.h"
#include "pc/video.h"

int16_t pendingscroll = 0;
int16_t iminrow = 1, imincol = 1, imaxrow = 25, imaxcol = 80;
int32_t forergb = 7, backrgb = 0;
int16_t cursorflag = 1;
int16_t screenmode = 0, fakemode = 0;
int32_t topcolorf = 15, topcolorb = 31;
int16_t menuoffsety = 0, menuoffsetybits = 0;
int16_t mousestate = 0;

void consolereset()
{
    iminrow = imincol = 1;
    imaxrow = 25;
    imaxcol = 80;
    attribute = 7;
    forergb = 7;
    backrgb = 0;
    pendingscroll = 0;
    cursorflag = 1;
    screenmode = fakemode = 0;
    topcolorf = 15;
    topcolorb = 31;
    menuoffsety = menuoffsetybits = 0;
    mousestate = 0;
    cprinterflag = 0;
    pcurrentcol = 1;
    currentcol = currentrow = 1;
    graphicsreset();
    controlsreset();
}

void locate(int row, int col)
{
    videosetcursor(row, col);
}

int csrlin()
{
    int r, c;
    videogetcursor(&r, &c);
    return (r & 0xFF) << 8 | (c & 0xFF);
}

void cls(int attr)
{
    videoscrollup(0, static_cast<uint8_t>(attr), menuoffsety, 0, videorows - 1, videocols - 1);
    videosetcursor(0, 0);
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

void setcursor(double visible)
{
    cursorflag = visible != 0 ? 1 : 0;
    videocursorshape(cursorflag != 0);
}

// Scrolls the text window up one line.
static inline void scrollwindow(int attr)
{
    const auto a = static_cast<uint8_t>(screenmode == 0 ? attr : 0);
    if (iminrow == 1 && imincol == 1 && imaxrow == videorows && imaxcol == videocols) {
        videoscrollscreen(a);  // the usual window: the whole screen
        return;
    }
    videoscrollup(1, a, iminrow - 1, imincol - 1, imaxrow - 1, imaxcol - 1);
}

// CR or LF with nothing pending: the start of the next row of the window,
// scrolling it when the cursor is on its last row (or below).
static inline void newrow(int attr, int row)
{
    videonotenewline();
    if (row + 1 > imaxrow - 1) {
        scrollwindow(attr);
        videosetcursor(imaxrow - 1, imincol - 1);
    } else {
        videosetcursor(row + 1, imincol - 1);
    }
}

int cprint2(int attr, int ch, int pending)
{
    int top = iminrow - 1, left = imincol - 1, bottom = imaxrow - 1, right = imaxcol - 1;
    int row, col;
    if (pending == 1) {
        scrollwindow(attr);
        videosetcursor(bottom, left);
        videonotenewline();
    }
    ch &= 0xFF;
    if (pending != 0 && (ch == 13 || ch == 10)) return 0;
    videogetcursor(&row, &col);
    switch (ch) {
        case 7:
            videonotebell();
            return 0;
        case 10:
        case 13:
            newrow(attr, row);
            return 0;
        case 11:
            videosetcursor(top, left);
            return 0;
        case 12:
            videoscrollup(0, static_cast<uint8_t>(attr), top, left, bottom, right);
            videosetcursor(top, left);
            return 0;
        case 29:
            if (col > left) videosetcursor(row, col - 1);
            return 0;
        case 30:
            if (row > top) videosetcursor(row - 1, col);
            return 0;
        case 31:
            if (row < bottom) videosetcursor(row + 1, col);
            return 0;
        case 28:
            ch = 32;
            break;
        default:
            break;
    }
    videowritechar(static_cast<uint8_t>(ch), static_cast<uint8_t>(attr), 1);
    videonoteglyph(static_cast<uint8_t>(ch));
    if (col == right && row == bottom) return 1;
    ++col;
    if (col == imaxcol) {
        videonotenewline();
        videosetcursor(row + 1, left);
        return 2;
    }
    videosetcursor(row, col);
    return 0;
}

// Characters that cprint2 writes to the screen as they are: all but BEL,
// LF, VT, FF, CR and 28 to 31.
static constexpr std::array<bool, 256> plaintable = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = !(c == 7 || c == 10 || c == 11 || c == 12 || c == 13 || (c >= 28 && c <= 31));
    return t;
}();
static inline bool plainchar(uint8_t ch)
{
    return plaintable[ch];
}

// Printer output: the bytes as they are, counting the printer column. A
// printer file that cannot be written is reported once per text.
[[gnu::noinline]] static void printerstring(const uint8_t* text, int32_t len)
{
    int e = 0;
    for (int32_t i = 0; i < len; ++i) {
        if (int r = pprint(text[i])) e = r;
        ++pcurrentcol;
    }
    if (e) displayrterror(e);
}

// True when none of the four bytes of w is below 32 (so all are characters
// cprint2 writes as they are): a byte below 32 is the only one whose top bit
// is clear before and set after the subtraction, counting the borrow.
static inline bool above31x4(uint32_t w)
{
    return ((w - 0x20202020u) & ~w & 0x80808080u) == 0;
}

// Writes the leading ordinary characters of run[0..limit) into the cells
// from `cell` on with attribute attr; returns how many there were.
static inline int32_t putplainrun(videocell* cell, const uint8_t* run, int32_t limit, uint8_t attr)
{
    // A cell is stored as one 16-bit word (character first in memory), the
    // attribute's half made once.
    static_assert(sizeof(videocell) == 2 && offsetof(videocell, ch) == 0 &&
                  offsetof(videocell, attr) == 1);
    constexpr bool little = std::endian::native == std::endian::little;
    const unsigned attrhalf = little ? attr << 8 : attr;
    int32_t n = 0;
    if (little && limit >= 4) {
        // Four characters at a time, spread to four cells in one 64-bit
        // store; the last four again (overlapping cells already written with
        // the same values) for a length that is no multiple of four.
        const uint64_t attrs = attrhalf * 0x0001000100010001ull;
        auto put4 = [&](int32_t at, uint32_t w) {
            uint64_t x = w;
            x = (x | x << 16) & 0x0000FFFF0000FFFFull;
            x = (x | x << 8) & 0x00FF00FF00FF00FFull;
            x |= attrs;
            std::memcpy(&cell[at], &x, 8);
        };
        uint32_t w;
        for (; n + 4 <= limit; n += 4) {
            std::memcpy(&w, run + n, 4);
            if (!above31x4(w)) goto single;  // a control character among them
            put4(n, w);
        }
        if (n == limit) return n;
        std::memcpy(&w, run + limit - 4, 4);
        if (above31x4(w)) {
            put4(limit - 4, w);
            return limit;
        }
    }
single:
    for (; n < limit; ++n) {
        const unsigned c = run[n];
        if (!plainchar(static_cast<uint8_t>(c))) break;
        const auto word = static_cast<uint16_t>(attrhalf | (little ? c : c << 8));
        std::memcpy(&cell[n], &word, 2);
    }
    return n;
}

// Any text, character run by character run: a run of ordinary characters
// that ends before the window's right edge (and on the screen) goes
// straight into the cells, as cprint2 would write them one by one (no wrap,
// no scroll, no control character on the way); cprint2 takes the rest.
[[gnu::noinline]] static void printruns(const uint8_t* text, int32_t len)
{
    int32_t i = 0;
    while (i < len) {
        int row = pcvideo.currow, col = pcvideo.curcol;
        if (pendingscroll == 0 && !pcvideo.graphics && static_cast<unsigned>(row) < videorows &&
            static_cast<unsigned>(col) < videocols) {
            int32_t limit = len - i;
            if (imaxcol - 1 - col < limit) limit = imaxcol - 1 - col;  // stop before the edge
            if (videocols - col < limit) limit = videocols - col;      // (a window may be wider)
            const uint8_t* run = text + i;
            int32_t n = putplainrun(&pcvideo.cells[row * videocols + col], run, limit,
                                    static_cast<uint8_t>(attribute));  // a row is contiguous
            if (n > 0) {
                videosetcursor(row, col + n);
                videonoteglyphs(run, n);
                i += n;
                continue;
            }
        }
        pendingscroll = static_cast<int16_t>(cprint2(attribute, text[i], pendingscroll));
        ++i;
    }
}

// The rest of printstring's work when the text is not a plain run that fits
// the row: n leading characters were written at the cursor (row, col).
[[gnu::noinline]] static void printrest(const uint8_t* text, int32_t len, int row, int col,
                                        int32_t n)
{
    if (n > 0) {
        videosetcursor(row, col + n);
        videonoteglyphs(text, n);
    }
    printruns(text + n, len - n);
    dcursoron();
}

// The printer, or a text that the screen's fast case does not take.
[[gnu::noinline]] static void printother(const uint8_t* text, int32_t len)
{
    if (cprinterflag) {
        printerstring(text, len);
        return;
    }
    dcursoroff();
    printruns(text, len);
    dcursoron();
}

void printstring(const uint8_t* text, int32_t len)
{
    // Most texts are ordinary characters that fit in the row before the
    // window's edge: they are written here, the front end told last.
    const int row = pcvideo.currow, col = pcvideo.curcol;
    // (Graphics modes draw each character through the BIOS services.)
    if (cprinterflag == 0 && pendingscroll == 0 && !pcvideo.graphics &&
        static_cast<unsigned>(row) < videorows && static_cast<unsigned>(col) < videocols &&
        len > 0 && len < imaxcol - col && len <= videocols - col) {
        dcursoroff();
        int32_t n = putplainrun(&pcvideo.cells[row * videocols + col], text, len,
                                static_cast<uint8_t>(attribute));
        if (n == len) [[likely]] {
            videosetcursor(row, col + n);
            dcursoron();
            videonoteglyphs(text, n);
            return;
        }
        printrest(text, len, row, col, n);  // a control character at n
        return;
    }
    printother(text, len);
}

void docrlf(int /*bottom*/)
{
    if (cprinterflag) {
        int e = pprint(13);
        if (int r = pprint(10)) e = r;
        if (e) displayrterror(e);
        return;
    }
    dcursoroff();
    if (pendingscroll == 0)
        newrow(attribute, pcvideo.currow);  // what cprint2 does with CR then
    else
        pendingscroll = static_cast<int16_t>(cprint2(attribute, 13, pendingscroll));
    dcursoron();
}

// Character cell size for the pixel-addressed modes; never 0, whatever a
// program has done to the screen mode.
static int cellw()
{
    return charxsize > 0 ? charxsize : 8;
}
static int cellh()
{
    return charysize > 0 ? charysize : 8;
}

int32_t csrlin2()
{
    int r, c;
    videogetcursor(&r, &c);
    if (screenmode >= 1000) {
        r *= cellh();
        c *= cellw();
    }
    return static_cast<int32_t>(static_cast<uint32_t>(r & 0xFFFF) << 16 | (c & 0xFFFF));
}

void rtlocate(int row, int col, int cursor)
{
    if (screenmode >= 1000) {
        row += menuoffsetybits;
        int x = col, y = row;
        if (y < 0 || y / cellh() > imaxrow || x < 0 || x / cellw() > imaxcol) return;
        currentcol = static_cast<int16_t>(x / cellw() + 1);
        currentrow = static_cast<int16_t>(y / cellh() + 1);
    } else {
        row += menuoffsety;
        if (row < 0 || row > imaxrow || col < 0 || col > imaxcol) return;
        currentrow = static_cast<int16_t>(row);
        currentcol = static_cast<int16_t>(col);
    }
    setcursor(cursor);
    locate(currentrow - 1, currentcol - 1);
    pendingscroll = 0;
}

void rtscrollarea(int left, int top, int right, int bottom)
{
    int off = screenmode >= 1000 ? menuoffsetybits : menuoffsety;
    top += off;
    bottom += off;
    if (screenmode >= 1000) {
        left = left / cellw() + 1;
        right = right / cellw() + 1;
        top = top / cellh() + 1;
        bottom = bottom / cellh() + 1;
    }
    imincol = static_cast<int16_t>(left);
    iminrow = static_cast<int16_t>(top);
    imaxcol = static_cast<int16_t>(right);
    imaxrow = static_cast<int16_t>(bottom);
}

void proccls()
{
    dcursoroff();
    if (screenmode == 0) {
        cls(attribute);
    } else {
        cleardevice();
        redrawmenubar();
    }
    dcursoron();
    removeallbuttons();  // CLS leaves no buttons
}

void procbeep()
{
    videoteletype(7);
}

void rtcolormax(int* fg, int* bg)
{
    int blink = 0, bright = 0;
    while (*bg > 7) *bg -= 8;
    while (*fg > 31) *fg -= 8;
    if (*fg > 15) {
        blink = 1;
        *fg -= 16;
    }
    if (*fg > 7) {
        bright = 1;
        *fg -= 8;
    }
    attribute = static_cast<int16_t>(blink * 128 + *bg * 16 + bright * 8 + *fg);
}

void rtcolor(int code, double fgvalue, int bgvalue)
{
    int fg = toint32(fgvalue);
    int bg = code == 22 ? static_cast<int>(backrgb) : bgvalue;
    int rfg = fg, rbg = bg;
    rtcolormax(&rfg, &rbg);
    forergb = rfg;
    backrgb = rbg;
    if (screenmode == 0) return;
    graphcolor(code, fg, bg);
}
