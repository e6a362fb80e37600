// The tty front end: the 80x25 screen drawn full-screen in the terminal with
// the sequences its terminfo description gives, the PC character set in the
// locale's character set (termchars.h), and keys read in raw mode and turned
// into PC key codes. Only cells that changed are redrawn; a terminal smaller
// than the screen shows the part around the cursor (the size needed in its
// title), a larger one black around the screen. Graphics modes are shown in
// real pixels where the terminal has sixel or kitty graphics (asked when a
// program first opens one), else as upper-half blocks, two picture rows to
// a terminal row, scaled down by area in 24-bit colour (or the nearest of
// the terminal's colours); only what changed is sent, at most 30 frames a
// second. When the run ends the last screen is written to the terminal's
// own screen, so it stays readable above the shell's prompt.
// Where the terminal reports the mouse, its reports feed the mouse driver,
// scaled back from cells to the driver's pixels, and the pointer is drawn
// into what is sent (an inverted cell), never into the video memory.
// The terminal is restored however the process ends (normal end, error,
// Ctrl-C, or a fatal signal) and while it is stopped (Ctrl-Z).
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frontends.h"
#include "host/clock.h"
#include "pc/cp437.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/render.h"
#include "pc/video.h"
#include "termchars.h"
#include "termdesc.h"
#include "termmouse.h"
#include "termpicture.h"

namespace {
termios saved{}, rawmode{};
std::atomic<bool> active{false};   // the terminal is in raw mode showing the screen
std::atomic<bool> running{false};  // the front end runs (started, not finished)
termdesc term;
// Made when tty starts: a table of 256 strings costs every other front end
// its construction at start-up.
const termglyphs* glyphs = nullptr;
std::string leaveseq;  // term.leave, and the cursor below the screen without an alternate screen
bool inacs = false;    // the line-drawing set is selected
int wakefds[2] = {-1, -1};  // a byte in this pipe ends a wait for keys: the screen needs drawing
std::array<videocell, videocols * videorows> shown;  // what the terminal shows now
bool fullredraw = true;
bool mouseasked = false;  // the terminal was asked for mouse reports since the last full redraw
volatile std::sig_atomic_t resized = 0;
int shownrow = -2, showncol = -2;
bool shownvisible = false;
uint32_t showngeneration = ~0u;
std::string inbuf;        // bytes read from the terminal and not yet turned into keys
bool heldreport = false;  // inbuf holds only the start of a mouse report
int shownpointer = -1;    // the cell (row * videocols + column) shown as the text pointer, or -1
int oldformheld = 0;      // the button the last press of the three-byte form was of

// Graphics modes: each terminal cell shows two picture pixels, the upper as
// the foreground of U+2580 (upper half block), the lower as the background.
// The colours are 0xRRGGBB, or ANSI colour numbers 0-15 without 24-bit colour.
struct halfcell {
    uint32_t upper = 0, lower = 0;
    bool operator==(const halfcell&) const = default;
};
bool truecolour = false;
// How a graphics cell is drawn: two half blocks (UTF-8), a space in the
// background colour (other character sets), or an ASCII character by
// brightness (no colours).
enum { G_HALVES, G_CELLS, G_DENSITY } gstyle = G_HALVES;
constexpr char density[] = " .:-=+*#%@";
bool showinggraphics = false;  // the terminal shows a graphics picture
int termcols = 80, termrows = 25;
std::vector<halfcell> gshown;  // what the terminal shows, termcols x termrows
std::vector<halfcell> gwant;
screenpicture picture;
screenstamp gdrawn;
// Where the picture lies on the terminal: a box of boxw x boxh half cells
// whose top-left cell is (left, top), showing pw x ph picture pixels.
struct picturebox {
    int left = 0, top = 0;
    int64_t boxw = 1, boxh = 1;
    int pw = 0, ph = 0;
};
picturebox gbox;
int gshownpointer = -1;  // the terminal cell shown inverted as the graphics pointer, or -1
int64_t lastgframe = -1000;
bool gpending = false;          // a change waits for the frame rate
constexpr int gframems = 33;    // at most 30 frames a second
std::vector<uint32_t> gscaled;  // the picture scaled to the half cells

// Graphics in real pixels: how, the size of a cell in pixels, the box of
// cells the picture covers and where in it the picture lies (pixels), and
// the pixels of that box as shown now.
enum { PX_UNASKED, PX_BLOCKS, PX_SIXEL, PX_KITTY } pixelway = PX_UNASKED;
int cellw = 10, cellh = 20;  // a VT340's cell, when the terminal does not tell
struct pixelbox {
    int left = 0, top = 0, cols = 0, rows = 0;
    int imgx = 0, imgy = 0, imgw = 1, imgh = 1;
    int pw = 0, ph = 0;
    bool operator==(const pixelbox&) const = default;
};
pixelbox pbox;
std::vector<uint32_t> canvas, sentcanvas, pscaled;
int64_t gshownmouse = -1;  // the graphics pointer's place as last drawn in pixels, or -1

// A terminal smaller than the screen shows the part around the cursor.
int viewtop = 0, viewleft = 0;
std::string progtitle;  // the program's title in the terminal's character set
std::string cutnotice;  // the size needed, while the terminal is too small
std::string lastcut;    // the last such notice, told at the end where there is no title

void writeall(const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(1, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Restores the terminal; async-signal-safe.
void restore()
{
    if (!active.exchange(false)) return;
    writeall(leaveseq.data(), leaveseq.size());
    tcsetattr(0, TCSAFLUSH, &saved);
}

// Ends a wait for keys so that the screen is drawn now; async-signal-safe.
void wake()
{
    int e = errno;
    if (wakefds[1] >= 0) (void)!::write(wakefds[1], "", 1);
    errno = e;
}

// Ctrl-Z (or kill -TSTP): the terminal handed back, then stopped as usual.
void onstop(int)
{
    int e = errno;
    // The shell may have the terminal back already (it saw the rest of the
    // job stop): the settings are restored all the same.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTTOU);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    restore();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::signal(SIGTSTP, SIG_DFL);
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(SIGTSTP);
    // Continued: oncont has taken the terminal again.
    std::signal(SIGTSTP, onstop);
    errno = e;
}

// Continued (fg): raw mode again and the whole screen redrawn, once the
// process is in the foreground (in the background the next read of the
// terminal stops it until it is).
void oncont(int)
{
    int e = errno;
    if (running && tcgetpgrp(0) == getpgrp()) {
        tcsetattr(0, TCSAFLUSH, &rawmode);
        writeall(term.enter.data(), term.enter.size());
        active = true;
        resized = 1;  // the size may have changed too; either way all is drawn
        wake();
    }
    errno = e;
}

void onfatal(int sig)
{
    restore();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void onwinch(int)
{
    resized = 1;
    wake();
}

// CGA colour order to ANSI colour order.
constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Out of the line-drawing set when it is selected.
void acsoff(std::string& out)
{
    if (inacs) out += term.acsoff;
    inacs = false;
}

// Grey level of a CGA colour, 0-15, for terminals without colours.
int cgagrey(int c)
{
    uint32_t p = pcpalette[c];
    return static_cast<int>((((p >> 16) & 255) * 3 + ((p >> 8) & 255) * 6 + (p & 255)) / 160);
}

// A text attribute: the 16 colours where the terminal has them, bright
// foregrounds in bold with 8, and with none the brighter of foreground and
// background as reverse video.
void sgr(std::string& out, uint8_t attr)
{
    int fg = attr & 15, bg = (attr >> 4) & 7;
    acsoff(out);
    out += term.sgr0;
    if (attr & 0x80) out += term.blink;
    if (term.colours >= 16) {
        out += termcolour(term, false, fg < 8 ? ansi[fg] : 8 + ansi[fg - 8]);
    } else if (term.colours >= 8) {
        if (fg >= 8) out += term.bold;
        out += termcolour(term, false, ansi[fg & 7]);
    } else {
        bool reversed = cgagrey(bg) > cgagrey(fg);
        if (reversed) out += term.reverse;
        if ((reversed ? bg : fg) >= 8) out += term.bold;
        return;
    }
    out += termcolour(term, true, ansi[bg]);
}

// PC character ch in the terminal's character set.
void glyph(std::string& out, uint8_t ch)
{
    if (glyphs->linedrawing[ch] != inacs) {
        out += inacs ? term.acsoff : term.acson;
        inacs = !inacs;
    }
    out += glyphs->text[ch];
}

// The terminal's size in cells, when it tells.
void readsize()
{
    winsize ws{};
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        termcols = ws.ws_col;
        termrows = ws.ws_row;
        if (ws.ws_xpixel >= ws.ws_col && ws.ws_ypixel >= ws.ws_row) {
            cellw = ws.ws_xpixel / ws.ws_col;
            cellh = ws.ws_ypixel / ws.ws_row;
        }
    }
    leaveseq = term.leave;
    if (pixelway == PX_KITTY) leaveseq.insert(0, kittyclear);
    if (!term.altscreen)
        leaveseq += termcursor(term, std::min(termrows, videorows) - 1, 0) + "\r\n";
}

// The nearest of the 16 ANSI colours (as ANSI numbers: 0-7, 8-15 bright),
// or of the first 8 on a terminal with 8.
uint32_t nearestansi(uint32_t rgb)
{
    int best = 0;
    int64_t bestd = INT64_MAX;
    for (int i = 0; i < (term.colours >= 16 ? 16 : 8); ++i) {
        uint32_t p = pcpalette[i];
        int dr = static_cast<int>((rgb >> 16) & 255) - static_cast<int>((p >> 16) & 255);
        int dg = static_cast<int>((rgb >> 8) & 255) - static_cast<int>((p >> 8) & 255);
        int db = static_cast<int>(rgb & 255) - static_cast<int>(p & 255);
        int64_t d = dr * dr + dg * dg + db * db;
        if (d < bestd) {
            bestd = d;
            best = i;
        }
    }
    return static_cast<uint32_t>(best < 8 ? ansi[best] : 8 + ansi[best - 8]);
}

// SGR of a foreground (base 38) or background (base 48) colour.
void sgrcolour(std::string& out, int base, uint32_t c)
{
    if (truecolour) {
        out += "\x1b[" + std::to_string(base) + ";2;" + std::to_string((c >> 16) & 255) + ';' +
               std::to_string((c >> 8) & 255) + ';' + std::to_string(c & 255) + 'm';
    } else {
        out += termcolour(term, base == 48, static_cast<int>(c));
    }
}

// Lays the picture out on the terminal: the largest box of half cells with
// the picture's shown proportions (a half cell is about square), centred,
// the picture scaled down into it by area; black around it.
void layoutgraphics()
{
    const int pw = picture.width, ph = picture.height;
    const int64_t sw = pw, sh = picture.showheight;
    int64_t boxw = termcols, boxh = 2 * static_cast<int64_t>(termrows);
    if (boxw * sh <= boxh * sw)
        boxh = std::max<int64_t>(1, boxw * sh / sw);
    else
        boxw = std::max<int64_t>(1, boxh * sw / sh);
    const int left = static_cast<int>((termcols - boxw) / 2);
    const int top = static_cast<int>((termrows - (boxh + 1) / 2) / 2);
    gbox = {left, top, boxw, boxh, pw, ph};
    gwant.assign(static_cast<size_t>(termcols) * termrows, halfcell{});
    scalepicture(picture.pixels, pw, ph, picture.showheight, static_cast<int>(boxw),
                 static_cast<int>(boxh), commonestcolour(picture.pixels), gscaled);
    auto rgb = [&](int64_t x, int64_t y) -> uint32_t {
        if (y >= boxh) return 0;
        return gscaled[static_cast<size_t>(y * boxw + x)];
    };
    auto grey = [](uint32_t c) { return ((c >> 16) & 255) * 3 + ((c >> 8) & 255) * 6 + (c & 255); };
    for (int64_t r = 0; r < (boxh + 1) / 2 && top + r < termrows; ++r) {
        for (int64_t x = 0; x < boxw; ++x) {
            halfcell& h = gwant[static_cast<size_t>(top + r) * termcols + left + x];
            uint32_t up = rgb(x, 2 * r), low = rgb(x, 2 * r + 1);
            if (gstyle == G_DENSITY) {
                // The two pixels' mean brightness as one of the density characters.
                h.upper = h.lower = (grey(up) + grey(low)) * (sizeof density - 1) / (2 * 2550 + 1);
                continue;
            }
            if (gstyle == G_CELLS) low = up;
            h.upper = truecolour ? up : nearestansi(up);
            h.lower = truecolour ? low : nearestansi(low);
        }
    }
}

// The terminal cell under the mouse pointer in a graphics mode (from the
// last layout), or -1 when the pointer is hidden or outside the picture.
int graphicspointer()
{
    if (!mousepointershown() || gbox.pw <= 0 || gbox.ph <= 0) return -1;
    int64_t x = static_cast<int64_t>(mouse.x) * gbox.boxw / gbox.pw;
    int64_t y = static_cast<int64_t>(mouse.y) * gbox.boxh / gbox.ph / 2;
    if (x < 0 || y < 0 || x >= gbox.boxw || y >= (gbox.boxh + 1) / 2) return -1;
    int64_t c = gbox.left + x, r = gbox.top + y;
    if (c >= termcols || r >= termrows) return -1;
    return static_cast<int>(r * termcols + c);
}

// A graphics cell in the opposite colours: the pointer.
halfcell inverted(halfcell h)
{
    auto flip = [](uint32_t c) -> uint32_t {
        if (gstyle == G_DENSITY) return static_cast<uint32_t>(sizeof density - 2) - c;
        if (truecolour) return c ^ 0xFFFFFF;
        return c ^ (term.colours >= 16 ? 15 : 7);
    };
    return {flip(h.upper), flip(h.lower)};
}

// Black in the terminal's cells outside the top-left rows x cols: the area
// around what is shown.
void blackaround(std::string& out, int rows, int cols)
{
    if (term.colours == 0) return;
    acsoff(out);
    out += term.sgr0 + termcolour(term, true, 0);
    for (int r = 0; r < termrows; ++r) {
        int from = r < rows ? cols : 0, to = termcols;
        if (term.lastcellscrolls && r == termrows - 1) --to;
        if (from < to)
            out += termcursor(term, r, from) + std::string(static_cast<size_t>(to - from), ' ');
    }
    out += term.sgr0;
}

// One graphics cell; fg and bg hold the colours set so far (-1: unknown).
void graphicscell(std::string& out, const halfcell& h, int64_t& fg, int64_t& bg)
{
    if (gstyle == G_DENSITY) {
        out += density[h.upper];
    } else if (gstyle == G_CELLS) {
        if (bg != h.lower) sgrcolour(out, 48, h.lower);
        bg = h.lower;
        out += ' ';
    } else {
        if (fg != h.upper) sgrcolour(out, 38, h.upper);
        if (bg != h.lower) sgrcolour(out, 48, h.lower);
        fg = h.upper;
        bg = h.lower;
        out += "\xe2\x96\x80";  // U+2580
    }
}

// Asks the terminal whether it shows pixels (kitty graphics, sixel): the
// answer comes within a moment or not at all. Keys typed meanwhile are kept.
void asktermgraphics()
{
    pixelway = PX_BLOCKS;
    writeall(graphicsquery.data(), graphicsquery.size());
    graphicsanswer a;
    std::string got;
    const int64_t until = monotonicms() + 300;
    for (int64_t now = monotonicms(); !a.done && now < until; now = monotonicms()) {
        pollfd p = {0, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(until - now)) <= 0) continue;
        char buf[256];
        ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) continue;
        got.append(buf, static_cast<size_t>(n));
        readgraphicsanswer(got, &a);
    }
    inbuf += got;
    if (a.kitty)
        pixelway = PX_KITTY;
    else if (a.sixel)
        pixelway = PX_SIXEL;
    readsize();  // the leave sequence for kitty images
}

// The graphics pointer drawn into the picture: the arrow of graphics modes,
// hot spot at its top-left corner (# outline, o inside), in picture pixels.
constexpr const char* arrow[] = {
    "#          ", "##         ", "#o#        ", "#oo#       ", "#ooo#      ", "#oooo#     ",
    "#ooooo#    ", "#oooooo#   ", "#ooooooo#  ", "#oooooooo# ", "#ooooo#####", "#oo#oo#    ",
    "#o# #oo#   ", "##  #oo#   ", "#    #oo#  ", "     ####  ",
};

int64_t pixelpointer()
{
    if (!mousepointershown()) return -1;
    return static_cast<int64_t>(mouse.y) << 32 | static_cast<uint32_t>(mouse.x);
}

void drawarrow(screenpicture& pic)
{
    if (!mousepointershown() || pic.width <= 0) return;
    for (int r = 0; r < static_cast<int>(std::size(arrow)); ++r)
        for (int c = 0; arrow[r][c]; ++c) {
            int x = mouse.x + c, y = mouse.y + r;
            if (arrow[r][c] == ' ' || x < 0 || y < 0 || x >= pic.width || y >= pic.height) continue;
            pic.pixels[static_cast<size_t>(y) * pic.width + x] =
                arrow[r][c] == '#' ? 0x000000 : 0xFFFFFF;
        }
}

// The picture in real pixels: scaled by a whole factor where it fits the
// terminal (else down by area), centred on black; of the cells it covers,
// only those whose pixels changed are sent again.
void presentpixels(std::string& out)
{
    const int pw = picture.width, ph = picture.height, sh = std::max(picture.showheight, 1);
    // Sixel leaves the bottom row free: an image that reached it would
    // scroll the screen.
    const int rowsfree = pixelway == PX_SIXEL ? std::max(termrows - 1, 1) : termrows;
    const int64_t aw = static_cast<int64_t>(termcols) * cellw,
                  ah = static_cast<int64_t>(rowsfree) * cellh;
    int64_t dw, dh;
    if (aw >= pw && ah >= sh) {
        int64_t k = std::min(aw / pw, ah / sh);
        dw = pw * k;
        dh = sh * k;
    } else if (aw * sh <= ah * pw) {
        dw = aw;
        dh = std::max<int64_t>(1, aw * sh / pw);
    } else {
        dh = ah;
        dw = std::max<int64_t>(1, ah * pw / sh);
    }
    pixelbox b;
    b.cols = static_cast<int>((dw + cellw - 1) / cellw);
    b.rows = static_cast<int>((dh + cellh - 1) / cellh);
    b.left = (termcols - b.cols) / 2;
    b.top = (rowsfree - b.rows) / 2;
    b.imgw = static_cast<int>(dw);
    b.imgh = static_cast<int>(dh);
    b.imgx = (b.cols * cellw - b.imgw) / 2;
    b.imgy = (b.rows * cellh - b.imgh) / 2;
    b.pw = pw;
    b.ph = ph;
    const int cw = b.cols * cellw;
    scalepicture(picture.pixels, pw, ph, sh, b.imgw, b.imgh, commonestcolour(picture.pixels),
                 pscaled);
    canvas.assign(static_cast<size_t>(cw) * b.rows * cellh, 0);
    for (int y = 0; y < b.imgh; ++y)
        std::copy_n(&pscaled[static_cast<size_t>(y) * b.imgw], b.imgw,
                    &canvas[static_cast<size_t>(b.imgy + y) * cw + b.imgx]);
    if (fullredraw || !(b == pbox) || sentcanvas.size() != canvas.size()) {
        blackaround(out, 0, 0);
        if (pixelway == PX_KITTY) out += kittyclear;
        sentcanvas.assign(canvas.size(), ~0u);
    }
    pbox = b;
    // The cell columns that changed in each cell row.
    std::vector<std::pair<int, int>> span(static_cast<size_t>(b.rows), {-1, -1});
    for (int r = 0; r < b.rows; ++r) {
        int lo = cw, hi = -1;
        for (size_t i = static_cast<size_t>(r) * cellh * cw,
                    end = i + static_cast<size_t>(cellh) * cw;
             i < end; ++i) {
            if (canvas[i] == sentcanvas[i]) continue;
            int x = static_cast<int>(i % cw);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        if (hi >= 0) span[r] = {lo / cellw, hi / cellw};
    }
    for (int r = 0; r < b.rows; ++r) {
        if (span[r].first < 0) continue;
        if (pixelway == PX_KITTY) {
            // A whole row of cells, replacing the row's earlier image.
            out += termcursor(term, b.top + r, b.left);
            out += kittyimage(&canvas[static_cast<size_t>(r) * cellh * cw], cw, cw, cellh, 1 + r);
            continue;
        }
        // Rows that changed one after another go as one rectangle.
        int r1 = r, c0 = span[r].first, c1 = span[r].second;
        while (r1 + 1 < b.rows && span[r1 + 1].first >= 0) {
            ++r1;
            c0 = std::min(c0, span[r1].first);
            c1 = std::max(c1, span[r1].second);
        }
        out += termcursor(term, b.top + r, b.left + c0);
        out += sixelimage(
            &canvas[static_cast<size_t>(r) * cellh * cw + static_cast<size_t>(c0) * cellw], cw,
            (c1 - c0 + 1) * cellw, (r1 - r + 1) * cellh);
        r = r1;
    }
    sentcanvas = canvas;
}

// Draws the graphics picture: what changed since the last frame (all of it
// after a resize or a mode change, or where the pointer went), at most 30
// frames a second.
void presentgraphics()
{
    screenstamp stamp = screennow(false);
    if (pixelway == PX_UNASKED) asktermgraphics();
    const bool pixels = pixelway == PX_SIXEL || pixelway == PX_KITTY;
    if (!fullredraw && stamp == gdrawn &&
        (pixels ? pixelpointer() == gshownmouse : graphicspointer() == gshownpointer)) {
        gpending = false;
        return;
    }
    int64_t now = monotonicms();
    if (now - lastgframe < gframems) {
        gpending = true;
        return;
    }
    lastgframe = now;
    gpending = false;
    gdrawn = stamp;
    renderscreen(picture, true, false);
    std::string out = term.hidecursor;
    if (pixels) {
        gshownmouse = pixelpointer();
        drawarrow(picture);
        presentpixels(out);
        fullredraw = false;
        writeall(out.data(), out.size());
        return;
    }
    layoutgraphics();
    gshownpointer = graphicspointer();
    if (gshownpointer >= 0) gwant[gshownpointer] = inverted(gwant[gshownpointer]);
    if (fullredraw || gshown.size() != gwant.size()) {
        acsoff(out);
        out += term.sgr0 + term.clear;
        gshown.assign(gwant.size(), halfcell{});
        fullredraw = true;
    }
    int64_t fg = -1, bg = -1;
    int atrow = -1, atcol = -1;
    for (int r = 0; r < termrows; ++r) {
        for (int c = 0; c < termcols; ++c) {
            size_t i = static_cast<size_t>(r) * termcols + c;
            const halfcell& h = gwant[i];
            if (!fullredraw && gshown[i] == h) continue;
            if (term.lastcellscrolls && r == termrows - 1 && c == termcols - 1) continue;
            if (atrow != r || atcol != c) out += termcursor(term, r, c);
            graphicscell(out, h, fg, bg);
            gshown[i] = h;
            atrow = r;
            atcol = c + 1;
        }
    }
    fullredraw = false;
    writeall(out.data(), out.size());
}

// The program's title, and the size needed while the terminal is smaller
// than the screen: the title covers nothing of it.
void showtitle()
{
    if (term.titlestart.empty()) return;
    std::string out = term.titlestart + progtitle;
    if (!cutnotice.empty()) out += (progtitle.empty() ? "" : " - ") + cutnotice;
    out += term.titleend;
    writeall(out.data(), out.size());
}

void present()
{
    if (!active) return;  // stopped, or in the background after Ctrl-Z
    if (resized) {
        resized = 0;
        readsize();
        fullredraw = true;
    }
    // Mouse reports are asked for once the program has switched the mouse
    // on, and again after the terminal was given back and taken again.
    if (fullredraw) mouseasked = false;
    if (!mouseasked && mouse.resets > 0 && !term.mouseon.empty()) {
        writeall(term.mouseon.data(), term.mouseon.size());
        mouseasked = true;
    }
    bool graphics = screennow(false).graphics;
    if (graphics != showinggraphics) {
        showinggraphics = graphics;
        fullredraw = true;  // a mode change: the whole screen is drawn anew
    }
    if (graphics) {
        presentgraphics();
        return;
    }
    // The text pointer: the cell under it with every attribute bit inverted
    // (colours exchanged, intensity and blink flipped), as the mouse driver's
    // text pointer shows it.
    int pointer = -1;
    if (mousepointershown()) {
        int pc = std::clamp<int32_t>(mouse.x / 8, 0, videocols - 1);
        int pr = std::clamp<int32_t>(mouse.y / 8, 0, videorows - 1);
        pointer = pr * videocols + pc;
    }
    // A smaller terminal shows the part around the cursor: the top-left
    // part, moved down (right) just far enough for the cursor, so a prompt
    // on the bottom rows is seen and the top comes back with the cursor.
    const int rows = std::min(videorows, termrows), cols = std::min(videocols, termcols);
    const int cr = pcvideo.currow, cc = pcvideo.curcol;
    const int vt = std::clamp(cr - rows + 1, 0, videorows - rows);
    const int vl = std::clamp(cc - cols + 1, 0, videocols - cols);
    if (vt != viewtop || vl != viewleft) {
        viewtop = vt;
        viewleft = vl;
        fullredraw = true;
    }
    if (!fullredraw && showngeneration == pcvideo.generation && pointer == shownpointer) return;
    std::string out;
    out += term.hidecursor;
    if (fullredraw) {
        acsoff(out);
        out += term.sgr0 + term.clear;
        if (pixelway == PX_KITTY) out += kittyclear;
        blackaround(out, rows, cols);
        std::string notice;
        if (rows < videorows || cols < videocols) {
            notice = "Screen needs 80x25, terminal is " + std::to_string(termcols) + 'x' +
                     std::to_string(termrows) + ": the part around the cursor shown";
            lastcut = notice;
        }
        if (notice != cutnotice) {
            cutnotice = notice;
            showtitle();
        }
    }
    int atrow = -1, atcol = -1;
    int attr = -1;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int i = (r + viewtop) * videocols + c + viewleft;
            videocell cell = pcvideo.cells[i];
            if (i == pointer) cell.attr ^= 0xFF;
            videocell& old = shown[i];
            if (!fullredraw && old.ch == cell.ch && old.attr == cell.attr) continue;
            if (term.lastcellscrolls && r == termrows - 1 && c == termcols - 1) continue;
            if (atrow != r || atcol != c) out += termcursor(term, r, c);
            if (attr != cell.attr) {
                sgr(out, cell.attr);
                attr = cell.attr;
            }
            glyph(out, cell.ch);
            old = cell;
            atrow = r;
            atcol = c + 1;
        }
    }
    acsoff(out);
    fullredraw = false;
    bool visible = pcvideo.cursorvisible && cr >= viewtop && cr < viewtop + rows &&
                   cc >= viewleft && cc < viewleft + cols;
    if (visible) out += termcursor(term, cr - viewtop, cc - viewleft) + term.showcursor;
    shownrow = cr;
    showncol = cc;
    shownvisible = visible;
    showngeneration = pcvideo.generation;
    shownpointer = pointer;
    writeall(out.data(), out.size());
}

// Key codes for ESC [ n ~ sequences.
uint16_t tildekey(int n, bool shift, bool ctrl, bool alt)
{
    switch (n) {
        case 1:
        case 7:
            return ctrl ? 0x7700 : KEY_HOME;
        case 2:
            return KEY_INSERT;
        case 3:
            return KEY_DELETE;
        case 4:
        case 8:
            return ctrl ? 0x7500 : KEY_END;
        case 5:
            return ctrl ? 0x8400 : KEY_PGUP;
        case 6:
            return ctrl ? 0x7600 : KEY_PGDN;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return kbfunctionkey(n - 10, shift, ctrl, alt);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return kbfunctionkey(n - 11, shift, ctrl, alt);
        case 23:
        case 24:
            return kbfunctionkey(n - 12, shift, ctrl, alt);
        default:
            return 0;
    }
}

uint16_t letterkey(char f, bool shift, bool ctrl, bool alt)
{
    switch (f) {
        case 'A':
            return alt ? 0x9800 : ctrl ? 0x8D00 : KEY_UP;
        case 'B':
            return alt ? 0xA000 : ctrl ? 0x9100 : KEY_DOWN;
        case 'C':
            return alt ? 0x9D00 : ctrl ? 0x7400 : KEY_RIGHT;
        case 'D':
            return alt ? 0x9B00 : ctrl ? 0x7300 : KEY_LEFT;
        case 'H':
            return ctrl ? 0x7700 : KEY_HOME;
        case 'F':
            return ctrl ? 0x7500 : KEY_END;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return kbfunctionkey(f - 'P' + 1, shift, ctrl, alt);
        default:
            return 0;
    }
}

void push(uint16_t k)
{
    if (k) kbpush(k);
}

// The driver's pixel at the centre of terminal cell (col, row) as the
// terminal shows the screen now: 8x8 pixels a text cell from the top left
// of the part shown; in graphics modes the picture pixels the cell covers,
// scaled back.
void cellpixel(int32_t col, int32_t row, int32_t* x, int32_t* y)
{
    if (!showinggraphics) {
        *x = 8 * (col + viewleft);
        *y = 8 * (row + viewtop);
        return;
    }
    if (pixelway == PX_SIXEL || pixelway == PX_KITTY) {
        const pixelbox& b = pbox;
        int64_t cx = static_cast<int64_t>(col - b.left) * cellw + cellw / 2 - b.imgx;
        int64_t cy = static_cast<int64_t>(row - b.top) * cellh + cellh / 2 - b.imgy;
        *x = static_cast<int32_t>(
            std::clamp<int64_t>(cx * b.pw / std::max(b.imgw, 1), 0, std::max(b.pw - 1, 0)));
        *y = static_cast<int32_t>(
            std::clamp<int64_t>(cy * b.ph / std::max(b.imgh, 1), 0, std::max(b.ph - 1, 0)));
        return;
    }
    const picturebox& b = gbox;
    int64_t px = (2 * static_cast<int64_t>(col - b.left) + 1) * b.pw / (2 * b.boxw);
    int64_t py = (2 * static_cast<int64_t>(row - b.top) + 1) * b.ph / b.boxh;
    *x = static_cast<int32_t>(std::clamp<int64_t>(px, 0, std::max(b.pw - 1, 0)));
    *y = static_cast<int32_t>(std::clamp<int64_t>(py, 0, std::max(b.ph - 1, 0)));
}

// A mouse report to the driver: left and right buttons, and motion; the
// middle button moves the pointer only, the wheel does nothing.
void feedmouse(const termmouse& m)
{
    if (m.button >= 64) return;
    int32_t x, y;
    cellpixel(m.col, m.row, &x, &y);
    int button = m.button;
    if (button < 0) button = oldformheld;  // the three-byte form's release
    uint8_t kind = SI_MOVE;
    if (!m.motion && button == 0) kind = m.release ? SI_RELEASE : SI_PRESS;
    if (!m.motion && button == 2) kind = m.release ? SI_RIGHTRELEASE : SI_RIGHTPRESS;
    if (!m.motion && !m.release) oldformheld = button;
    mousefeed(kind, x, y);
}

// Turns the bytes at the front of inbuf into keys. An escape sequence that
// has not fully arrived is left for later unless `flush` is set (then a lone
// ESC is the Esc key).
void decode(bool flush)
{
    size_t i = 0;
    heldreport = false;
    while (i < inbuf.size() && kbroom() > 0) {
        uint8_t b = static_cast<uint8_t>(inbuf[i]);
        if (b == 27 && inbuf.size() - i >= 3) {
            // A mouse report, whole, broken, or still arriving: kept until
            // the rest comes.
            termmouse m;
            size_t used = 0;
            termmouseparse p = parsetermmouse(std::string_view(inbuf).substr(i), &m, &used);
            if (p == TM_PARTIAL) {
                heldreport = true;
                break;
            }
            if (p == TM_REPORT) feedmouse(m);
            if (p != TM_NOTMOUSE) {
                i += used;
                continue;
            }
        }
        if (b == 27) {
            if (i + 1 >= inbuf.size()) {
                if (!flush) break;
                push(KEY_ESC);
                ++i;
                continue;
            }
            char n = inbuf[i + 1];
            if (n == '_') {
                // An application program command (a late answer to the
                // graphics query): dropped whole.
                size_t end = inbuf.find("\x1b\\", i + 2);
                if (end == std::string::npos && !flush) break;
                i = end == std::string::npos ? inbuf.size() : end + 2;
                continue;
            }
            if (n == '[' || n == 'O') {
                // CSI or SS3: parameters, then a final byte.
                size_t j = i + 2;
                if (n == '[' && j < inbuf.size() && inbuf[j] == '[') {
                    // Linux console F1..F5: ESC [ [ A..E
                    if (j + 1 >= inbuf.size()) {
                        if (!flush) break;
                        i = inbuf.size();
                        continue;
                    }
                    push(kbfunctionkey(inbuf[j + 1] - 'A' + 1, false, false, false));
                    i = j + 2;
                    continue;
                }
                int params[4] = {0, 0, 0, 0};
                int np = 0;
                // Answers of the terminal (device attributes) carry a
                // marker; they give no key.
                bool answer = n == '[' && j < inbuf.size() && (inbuf[j] == '?' || inbuf[j] == '>');
                if (answer) ++j;
                while (j < inbuf.size() &&
                       ((inbuf[j] >= '0' && inbuf[j] <= '9') || inbuf[j] == ';')) {
                    if (inbuf[j] == ';') {
                        if (np < 3) ++np;
                    } else {
                        params[np] = params[np] * 10 + (inbuf[j] - '0');
                    }
                    ++j;
                }
                if (j >= inbuf.size()) {
                    if (!flush) break;
                    i = inbuf.size();  // a broken sequence is dropped
                    continue;
                }
                char f = inbuf[j];
                int mod = np >= 1 ? params[1] - 1 : 0;
                bool shift = mod & 1, alt = mod & 2, ctrl = mod & 4;
                if (!answer)
                    push(f == '~' ? tildekey(params[0], shift, ctrl, alt)
                                  : letterkey(f, shift, ctrl, alt));
                i = j + 1;
                continue;
            }
            // ESC and a character: Alt with that key.
            push(kbaltcode(static_cast<uint8_t>(n)));
            i += 2;
            continue;
        }
        if (b == 3) {
            pcbreakflag = 1;  // Ctrl+C is Ctrl-Break
            ++i;
            continue;
        }
        if (b == 13)
            push(KEY_ENTER);
        else if (b == 127 || b == 8)
            push(KEY_BACKSPACE);
        else if (b < 0x80)
            push(kbcodeforchar(b));
        else if (!glyphs->utf8) {
            // A byte of a single-byte character set.
            if (glyphs->typed[b] >= 0) push(kbcodeforchar(static_cast<uint8_t>(glyphs->typed[b])));
        } else {
            size_t used = 0;
            int pc = utf8topc(std::string_view(inbuf).substr(i), &used);
            if (pc < 0 && used == 1 && inbuf.size() - i < 4 && !flush) break;  // rest not here yet
            if (pc >= 0) push(kbcodeforchar(static_cast<uint8_t>(pc)));
            i += used;
            continue;
        }
        ++i;
    }
    inbuf.erase(0, i);
}

bool readsome(int waitms)
{
    pollfd p[2] = {{0, POLLIN, 0}, {wakefds[0], POLLIN, 0}};
    if (::poll(p, 2, waitms) <= 0) return false;
    char buf[256];
    if (p[1].revents & POLLIN) {
        while (::read(wakefds[0], buf, sizeof buf) > 0) {
        }
        return false;
    }
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) return false;
    inbuf.append(buf, static_cast<size_t>(n));
    return true;
}

void pollinput(int waitms)
{
    if (gpending) {
        // A picture held back by the frame rate is drawn once it is due.
        int64_t due = lastgframe + gframems - monotonicms();
        if (due < waitms) {
            int first = static_cast<int>(std::max<int64_t>(0, due));
            bool input = kbroom() > 0 && ((!inbuf.empty() && !heldreport) || readsome(first));
            present();
            waitms = input ? 0 : waitms - first;
        }
    }
    if (kbroom() <= 0) return;  // typed keys wait in the terminal until there is room
    if ((inbuf.empty() || heldreport) && !readsome(waitms)) return;
    while (readsome(0)) {
    }
    decode(false);
    if (!inbuf.empty() && inbuf[0] == 27 && !heldreport) {
        // An escape sequence arrives in one burst; a lone ESC is the Esc key.
        readsome(30);
        decode(true);
    }
}

// The last screen written to the terminal's own screen once the alternate
// one is gone, so it stays readable above the shell's prompt as DOS left
// it: the text rows down to the last one in use, without trailing blanks
// on black, in their colours (or a graphics picture as half blocks).
void printfinal()
{
    std::string out;
    inacs = false;
    if (showinggraphics) {
        renderscreen(picture, true, false);
        layoutgraphics();
        int64_t fg = -1, bg = -1;
        for (int r = gbox.top; r < std::min<int64_t>(termrows, gbox.top + (gbox.boxh + 1) / 2);
             ++r) {
            for (int c = gbox.left; c < gbox.left + gbox.boxw; ++c)
                graphicscell(out, gwant[static_cast<size_t>(r) * termcols + c], fg, bg);
            out += term.sgr0 + "\r\n";
            fg = bg = -1;
        }
        writeall(out.data(), out.size());
        return;
    }
    const int cols = std::min(videocols, termcols);
    auto used = [](const videocell& v) {
        return (v.ch != ' ' && v.ch != 0) || (v.attr & 0x70) != 0;
    };
    int last = -1;
    for (int r = 0; r < videorows; ++r)
        for (int c = 0; c < cols; ++c)
            if (used(pcvideo.cells[r * videocols + c])) last = r;
    for (int r = 0; r <= last; ++r) {
        int end = cols;
        while (end > 0 && !used(pcvideo.cells[r * videocols + end - 1])) --end;
        int attr = -1;
        for (int c = 0; c < end; ++c) {
            const videocell& cell = pcvideo.cells[r * videocols + c];
            if (attr != cell.attr) {
                sgr(out, cell.attr);
                attr = cell.attr;
            }
            glyph(out, cell.ch);
        }
        acsoff(out);
        out += term.sgr0 + "\r\n";
    }
    writeall(out.data(), out.size());
}

void beep()
{
    writeall(term.beep.data(), term.beep.size());
}
void tone(int) {}
void finish()
{
    running = false;
    const bool shown = active;
    restore();
    if (!shown) return;
    if (term.altscreen) printfinal();
    if (!lastcut.empty() && term.titlestart.empty())
        std::fprintf(stderr, "kkl150: %s\n", lastcut.c_str());
}

void title(const char* text)
{
    progtitle.clear();
    for (const char* p = text; *p; ++p) {
        auto ch = static_cast<uint8_t>(*p);
        if (ch < 32) continue;
        if (glyphs->linedrawing[ch])
            progtitle += pcascii(ch);
        else
            progtitle += glyphs->text[ch];
    }
    showtitle();
}

const pcfrontend ttyfront = {"tty", present, pollinput, beep, tone, finish, title};
}  // namespace

bool startttyfront(bool streamraw, bool keysfromstdin, const std::string& graphics,
                   std::string* err)
{
    if (!isatty(0) || !isatty(1)) {
        *err = "the tty front end needs a terminal on standard input and output";
        return false;
    }
    std::string why;
    if (!loadtermdesc(std::getenv("TERM"), 1, &term, &why)) {
        std::fprintf(stderr,
                     "kkl150: %s; showing the program as plain text (the stream front end)\n",
                     why.c_str());
        return startstream(streamraw, keysfromstdin, err);
    }
    if (tcgetattr(0, &saved) != 0) {
        *err = "cannot read the terminal settings";
        return false;
    }
    // Raw keys; of the signal keys only suspend (Ctrl-Z) stays, so Ctrl-C
    // arrives as a key (Ctrl-Break) and Ctrl-\ too.
    rawmode = saved;
    rawmode.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    rawmode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    rawmode.c_cflag |= CS8;
    rawmode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    rawmode.c_lflag |= ISIG;
    rawmode.c_cc[VINTR] = _POSIX_VDISABLE;
    rawmode.c_cc[VQUIT] = _POSIX_VDISABLE;
    // Reads never block: poll waits, and a suspend key can wake poll with
    // nothing to read.
    rawmode.c_cc[VMIN] = 0;
    rawmode.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSAFLUSH, &rawmode) != 0) {
        *err = "cannot set the terminal to raw mode";
        return false;
    }
    glyphs = new termglyphs(maptermglyphs(localecodeset(), term.acsc));
    pixelway = graphics == "sixel"    ? PX_SIXEL
               : graphics == "kitty"  ? PX_KITTY
               : graphics == "blocks" ? PX_BLOCKS
                                      : PX_UNASKED;
    gstyle = glyphs->utf8 ? G_HALVES : term.colours >= 8 ? G_CELLS : G_DENSITY;
    readsize();
    active = true;
    running = true;
    std::atexit(restore);
    // SIGTERM and the other ending signals go through the host's clean-up,
    // which restores the terminal in finish(); these are the crashes.
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, onfatal);
    if (pipe2(wakefds, O_CLOEXEC | O_NONBLOCK) != 0) wakefds[0] = wakefds[1] = -1;
    std::signal(SIGWINCH, onwinch);
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = onstop;
    sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = oncont;
    sigaction(SIGCONT, &sa, nullptr);
    writeall(term.enter.data(), term.enter.size());
    const char* colourterm = std::getenv("COLORTERM");
    truecolour =
        term.colours >= 256 && colourterm &&
        (std::string_view(colourterm) == "truecolor" || std::string_view(colourterm) == "24bit");
    fullredraw = true;
    frontend = &ttyfront;
    return true;
}
