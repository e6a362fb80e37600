// The tty front end: the 80x25 screen drawn full-screen in the terminal with
// ANSI colours, the PC character set shown as UTF-8, and keys read in raw
// mode and turned into PC key codes. Only cells that changed are redrawn.
// Graphics modes are shown as upper-half blocks, two picture rows to a
// terminal row, scaled to the terminal in 24-bit colour (or the nearest of
// the 16 ANSI colours), at most 30 frames a second.
// The terminal is restored however the process ends (normal end, error,
// Ctrl-C, or a fatal signal).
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
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frontends.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/render.h"
#include "pc/video.h"

namespace {
termios saved{};
std::atomic<bool> active{false};
std::array<videocell, videocols * videorows> shown;  // what the terminal shows now
bool fullredraw = true;
volatile std::sig_atomic_t resized = 0;
int shownrow = -2, showncol = -2;
bool shownvisible = false;
uint32_t showngeneration = ~0u;
std::string inbuf;  // bytes read from the terminal and not yet turned into keys

// Graphics modes: each terminal cell shows two picture pixels, the upper as
// the foreground of U+2580 (upper half block), the lower as the background.
// The colours are 0xRRGGBB, or ANSI colour numbers 0-15 without 24-bit colour.
struct halfcell {
    uint32_t upper = 0, lower = 0;
    bool operator==(const halfcell&) const = default;
};
bool truecolour = false;
bool showinggraphics = false;  // the terminal shows a graphics picture
int termcols = 80, termrows = 25;
std::vector<halfcell> gshown;  // what the terminal shows, termcols x termrows
std::vector<halfcell> gwant;
screenpicture picture;
screenstamp gdrawn;
int64_t lastgframe = -1000;
bool gpending = false;        // a change waits for the frame rate
constexpr int gframems = 33;  // at most 30 frames a second

const char enterscreen[] = "\x1b[?1049h\x1b[?7l\x1b[H\x1b[2J";
const char leavescreen[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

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
    writeall(leavescreen, sizeof leavescreen - 1);
    tcsetattr(0, TCSAFLUSH, &saved);
}

void onfatal(int sig)
{
    restore();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void onwinch(int) { resized = 1; }

// CGA colour order to ANSI colour order.
constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void sgr(std::string& out, uint8_t attr)
{
    int fg = attr & 15, bg = (attr >> 4) & 7;
    out += "\x1b[0";
    if (attr & 0x80) out += ";5";
    out += ';';
    out += std::to_string(fg < 8 ? 30 + ansi[fg] : 90 + ansi[fg - 8]);
    out += ';';
    out += std::to_string(40 + ansi[bg]);
    out += 'm';
}

// The terminal's size in cells, when it tells.
void readsize()
{
    winsize ws{};
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        termcols = ws.ws_col;
        termrows = ws.ws_row;
    }
}

// The nearest of the 16 ANSI colours (as ANSI numbers: 0-7, 8-15 bright).
uint32_t nearestansi(uint32_t rgb)
{
    int best = 0;
    int64_t bestd = INT64_MAX;
    for (int i = 0; i < 16; ++i) {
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
        int n = base == 38 ? (c < 8 ? 30 : 90 - 8) : (c < 8 ? 40 : 100 - 8);
        out += "\x1b[" + std::to_string(n + static_cast<int>(c)) + 'm';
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
    gwant.assign(static_cast<size_t>(termcols) * termrows, halfcell{});
    std::vector<int> srcx(static_cast<size_t>(boxw));
    for (int64_t x = 0; x < boxw; ++x) srcx[x] = static_cast<int>((2 * x + 1) * pw / (2 * boxw));
    auto pixel = [&](int64_t x, int64_t y) -> uint32_t {
        if (y >= boxh) return 0;
        int sy = static_cast<int>((2 * y + 1) * ph / (2 * boxh));
        uint32_t c = picture.pixels[static_cast<size_t>(sy) * pw + srcx[x]];
        return truecolour ? c : nearestansi(c);
    };
    for (int64_t r = 0; r < (boxh + 1) / 2 && top + r < termrows; ++r) {
        for (int64_t x = 0; x < boxw; ++x) {
            halfcell& h = gwant[static_cast<size_t>(top + r) * termcols + left + x];
            h.upper = pixel(x, 2 * r);
            h.lower = pixel(x, 2 * r + 1);
        }
    }
}

// Draws the graphics picture: the cells that changed since the last frame
// (all of them after a resize or a mode change), at most 30 frames a second.
void presentgraphics()
{
    screenstamp stamp = screennow(false);
    if (!fullredraw && stamp == gdrawn) {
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
    std::string out = "\x1b[?25l";
    if (fullredraw || gshown.size() != gwant.size()) {
        out += "\x1b[0m\x1b[2J";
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
            if (atrow != r || atcol != c)
                out += "\x1b[" + std::to_string(r + 1) + ';' + std::to_string(c + 1) + 'H';
            if (fg != h.upper) sgrcolour(out, 38, h.upper);
            if (bg != h.lower) sgrcolour(out, 48, h.lower);
            fg = h.upper;
            bg = h.lower;
            out += "\xe2\x96\x80";  // U+2580
            gshown[i] = h;
            atrow = r;
            atcol = c + 1;
        }
    }
    fullredraw = false;
    writeall(out.data(), out.size());
}

void present()
{
    if (resized) {
        resized = 0;
        readsize();
        fullredraw = true;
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
    if (!fullredraw && showngeneration == pcvideo.generation) return;
    std::string out;
    out += "\x1b[?25l";
    if (fullredraw) out += "\x1b[0m\x1b[2J";
    int atrow = -1, atcol = -1;
    int attr = -1;
    for (int r = 0; r < videorows; ++r) {
        for (int c = 0; c < videocols; ++c) {
            const videocell& cell = pcvideo.cells[r * videocols + c];
            videocell& old = shown[r * videocols + c];
            if (!fullredraw && old.ch == cell.ch && old.attr == cell.attr) continue;
            if (atrow != r || atcol != c) {
                out += "\x1b[" + std::to_string(r + 1) + ';' + std::to_string(c + 1) + 'H';
            }
            if (attr != cell.attr) {
                sgr(out, cell.attr);
                attr = cell.attr;
            }
            appendpcutf8(out, cell.ch);
            old = cell;
            atrow = r;
            atcol = c + 1;
        }
    }
    fullredraw = false;
    int cr = pcvideo.currow, cc = pcvideo.curcol;
    bool visible = pcvideo.cursorvisible && cr >= 0 && cr < videorows && cc >= 0 && cc < videocols;
    if (visible) {
        out += "\x1b[" + std::to_string(cr + 1) + ';' + std::to_string(cc + 1) + "H\x1b[?25h";
    }
    shownrow = cr;
    showncol = cc;
    shownvisible = visible;
    showngeneration = pcvideo.generation;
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

// Turns the bytes at the front of inbuf into keys. An escape sequence that
// has not fully arrived is left for later unless `flush` is set (then a lone
// ESC is the Esc key).
void decode(bool flush)
{
    size_t i = 0;
    while (i < inbuf.size() && kbroom() > 0) {
        uint8_t b = static_cast<uint8_t>(inbuf[i]);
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
        else {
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
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, waitms) <= 0) return false;
    char buf[256];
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
            bool input = kbroom() > 0 && (!inbuf.empty() || readsome(first));
            present();
            waitms = input ? 0 : waitms - first;
        }
    }
    if (kbroom() <= 0) return;  // typed keys wait in the terminal until there is room
    if (inbuf.empty() && !readsome(waitms)) return;
    while (readsome(0)) {}
    decode(false);
    if (!inbuf.empty() && inbuf[0] == 27) {
        // An escape sequence arrives in one burst; a lone ESC is the Esc key.
        readsome(30);
        decode(true);
    }
}

void beep() { writeall("\a", 1); }
void tone(int) {}
void finish() { restore(); }

void title(const char* text)
{
    std::string out = "\x1b]0;";
    for (const char* p = text; *p; ++p) {
        if (static_cast<uint8_t>(*p) >= 32) appendpcutf8(out, static_cast<uint8_t>(*p));
    }
    out += '\a';
    writeall(out.data(), out.size());
}

const pcfrontend ttyfront = {"tty", present, pollinput, beep, tone, finish, title};
}  // namespace

bool startttyfront(std::string* err)
{
    if (!isatty(0) || !isatty(1)) {
        *err = "the tty front end needs a terminal on standard input and output";
        return false;
    }
    if (tcgetattr(0, &saved) != 0) {
        *err = "cannot read the terminal settings";
        return false;
    }
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSAFLUSH, &raw) != 0) {
        *err = "cannot set the terminal to raw mode";
        return false;
    }
    active = true;
    std::atexit(restore);
    // SIGTERM, SIGHUP and SIGQUIT end the run through the host's clean-up,
    // which restores the terminal in finish(); these are the crashes.
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        std::signal(sig, onfatal);
    std::signal(SIGWINCH, onwinch);
    writeall(enterscreen, sizeof enterscreen - 1);
    const char* colourterm = std::getenv("COLORTERM");
    truecolour = colourterm && (std::string_view(colourterm) == "truecolor" ||
                                std::string_view(colourterm) == "24bit");
    readsize();
    fullredraw = true;
    frontend = &ttyfront;
    return true;
}
