// The tty front end: the 80x25 screen drawn full-screen in the terminal with
// the sequences its terminfo description gives, the PC character set in the
// locale's character set (termchars.h), and keys read in raw mode and turned
// into PC key codes. Only cells that changed are redrawn; a terminal smaller
// than the screen shows its top-left part and a notice of the size needed.
// Graphics modes are shown as upper-half blocks, two picture rows to a
// terminal row, scaled to the terminal in 24-bit colour (or the nearest of
// the terminal's colours), at most 30 frames a second.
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
#include "termchars.h"
#include "termdesc.h"
#include "termmouse.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/render.h"
#include "pc/video.h"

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
bool gpending = false;        // a change waits for the frame rate
constexpr int gframems = 33;  // at most 30 frames a second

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
    }
    leaveseq = term.leave;
    if (!term.altscreen) leaveseq += termcursor(term, std::min(termrows, videorows) - 1, 0) + "\r\n";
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
// each half cell the picture pixel nearest its centre; black around it.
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
    std::vector<int> srcx(static_cast<size_t>(boxw));
    for (int64_t x = 0; x < boxw; ++x) srcx[x] = static_cast<int>((2 * x + 1) * pw / (2 * boxw));
    auto rgb = [&](int64_t x, int64_t y) -> uint32_t {
        if (y >= boxh) return 0;
        int sy = static_cast<int>((2 * y + 1) * ph / (2 * boxh));
        return picture.pixels[static_cast<size_t>(sy) * pw + srcx[x]];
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

// Draws the graphics picture: the cells that changed since the last frame
// (all of them after a resize or a mode change, or where the pointer went),
// at most 30 frames a second.
void presentgraphics()
{
    screenstamp stamp = screennow(false);
    if (!fullredraw && stamp == gdrawn && graphicspointer() == gshownpointer) {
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
    layoutgraphics();
    gshownpointer = graphicspointer();
    if (gshownpointer >= 0) gwant[gshownpointer] = inverted(gwant[gshownpointer]);
    std::string out = term.hidecursor;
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
            gshown[i] = h;
            atrow = r;
            atcol = c + 1;
        }
    }
    fullredraw = false;
    writeall(out.data(), out.size());
}

// The notice on the bottom row of a terminal smaller than the screen.
void sizenotice(std::string& out)
{
    std::string text = "Screen needs 80x25, terminal is " + std::to_string(termcols) + 'x' +
                       std::to_string(termrows) + ": top-left part shown";
    text.resize(std::min<size_t>(text.size(), static_cast<size_t>(std::max(termcols - 1, 0))));
    acsoff(out);
    out += termcursor(term, termrows - 1, 0) + term.sgr0 + term.reverse + text + term.sgr0;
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
    if (!fullredraw && showngeneration == pcvideo.generation && pointer == shownpointer) return;
    std::string out;
    out += term.hidecursor;
    if (fullredraw) {
        acsoff(out);
        out += term.sgr0 + term.clear;
    }
    // A smaller terminal: the top-left part, above the notice.
    const bool cut = termcols < videocols || termrows < videorows;
    const int rows = cut ? std::min(videorows, termrows - 1) : videorows;
    const int cols = std::min(videocols, termcols);
    int atrow = -1, atcol = -1;
    int attr = -1;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            videocell cell = pcvideo.cells[r * videocols + c];
            if (r * videocols + c == pointer) cell.attr ^= 0xFF;
            videocell& old = shown[r * videocols + c];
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
    if (cut && fullredraw) sizenotice(out);
    acsoff(out);
    fullredraw = false;
    int cr = pcvideo.currow, cc = pcvideo.curcol;
    bool visible = pcvideo.cursorvisible && cr >= 0 && cr < rows && cc >= 0 && cc < cols;
    if (visible) out += termcursor(term, cr, cc) + term.showcursor;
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
    case 1: case 7: return ctrl ? 0x7700 : KEY_HOME;
    case 2: return KEY_INSERT;
    case 3: return KEY_DELETE;
    case 4: case 8: return ctrl ? 0x7500 : KEY_END;
    case 5: return ctrl ? 0x8400 : KEY_PGUP;
    case 6: return ctrl ? 0x7600 : KEY_PGDN;
    case 11: case 12: case 13: case 14: case 15: return kbfunctionkey(n - 10, shift, ctrl, alt);
    case 17: case 18: case 19: case 20: case 21: return kbfunctionkey(n - 11, shift, ctrl, alt);
    case 23: case 24: return kbfunctionkey(n - 12, shift, ctrl, alt);
    default: return 0;
    }
}

uint16_t letterkey(char f, bool shift, bool ctrl, bool alt)
{
    switch (f) {
    case 'A': return alt ? 0x9800 : ctrl ? 0x8D00 : KEY_UP;
    case 'B': return alt ? 0xA000 : ctrl ? 0x9100 : KEY_DOWN;
    case 'C': return alt ? 0x9D00 : ctrl ? 0x7400 : KEY_RIGHT;
    case 'D': return alt ? 0x9B00 : ctrl ? 0x7300 : KEY_LEFT;
    case 'H': return ctrl ? 0x7700 : KEY_HOME;
    case 'F': return ctrl ? 0x7500 : KEY_END;
    case 'P': case 'Q': case 'R': case 'S': return kbfunctionkey(f - 'P' + 1, shift, ctrl, alt);
    default: return 0;
    }
}

void push(uint16_t k)
{
    if (k) kbpush(k);
}

// The driver's pixel at the centre of terminal cell (col, row) as the
// terminal shows the screen now: 8x8 pixels a text cell from the top left;
// in graphics modes the picture pixels the cell covers, scaled back.
void cellpixel(int32_t col, int32_t row, int32_t* x, int32_t* y)
{
    if (!showinggraphics) {
        *x = 8 * col;
        *y = 8 * row;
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
                while (j < inbuf.size() && ((inbuf[j] >= '0' && inbuf[j] <= '9') || inbuf[j] == ';')) {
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
                push(f == '~' ? tildekey(params[0], shift, ctrl, alt) : letterkey(f, shift, ctrl, alt));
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
        if (b == 13) push(KEY_ENTER);
        else if (b == 127 || b == 8) push(KEY_BACKSPACE);
        else if (b < 0x80) push(kbcodeforchar(b));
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
        while (::read(wakefds[0], buf, sizeof buf) > 0) {}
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
    while (readsome(0)) {}
    decode(false);
    if (!inbuf.empty() && inbuf[0] == 27 && !heldreport) {
        // An escape sequence arrives in one burst; a lone ESC is the Esc key.
        readsome(30);
        decode(true);
    }
}

void beep() { writeall(term.beep.data(), term.beep.size()); }
void tone(int) {}
void finish()
{
    running = false;
    restore();
}

void title(const char* text)
{
    if (term.titlestart.empty()) return;
    std::string out = term.titlestart;
    for (const char* p = text; *p; ++p) {
        auto ch = static_cast<uint8_t>(*p);
        if (ch < 32) continue;
        if (glyphs->linedrawing[ch]) out += pcascii(ch);
        else out += glyphs->text[ch];
    }
    out += term.titleend;
    writeall(out.data(), out.size());
}

const pcfrontend ttyfront = {"tty", present, pollinput, beep, tone, finish, title};
}  // namespace

bool startttyfront(bool streamraw, bool keysfromstdin, std::string* err)
{
    if (!isatty(0) || !isatty(1)) {
        *err = "the tty front end needs a terminal on standard input and output";
        return false;
    }
    std::string why;
    if (!loadtermdesc(std::getenv("TERM"), 1, &term, &why)) {
        std::fprintf(stderr, "kkl150: %s; showing the program as plain text (the stream front end)\n",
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
    gstyle = glyphs->utf8 ? G_HALVES : term.colours >= 8 ? G_CELLS : G_DENSITY;
    readsize();
    active = true;
    running = true;
    std::atexit(restore);
    // SIGTERM and the other ending signals go through the host's clean-up,
    // which restores the terminal in finish(); these are the crashes.
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        std::signal(sig, onfatal);
    if (pipe2(wakefds, O_CLOEXEC | O_NONBLOCK) != 0) wakefds[0] = wakefds[1] = -1;
    std::signal(SIGWINCH, onwinch);
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = onstop;
    sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = oncont;
    sigaction(SIGCONT, &sa, nullptr);
    writeall(term.enter.data(), term.enter.size());
    const char* colourterm = std::getenv("COLORTERM");
    truecolour = term.colours >= 256 && colourterm &&
                 (std::string_view(colourterm) == "truecolor" || std::string_view(colourterm) == "24bit");
    fullredraw = true;
    frontend = &ttyfront;
    return true;
}
