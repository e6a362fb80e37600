// The tty front end: the 80x25 screen drawn full-screen in the terminal with
// ANSI colours, the PC character set shown as UTF-8, and keys read in raw
// mode and turned into PC key codes. Only cells that changed are redrawn.
// The terminal is restored however the process ends (normal end, error,
// Ctrl-C, or a fatal signal).
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontends.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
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

void present()
{
    if (resized) {
        resized = 0;
        fullredraw = true;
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
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        std::signal(sig, onfatal);
    std::signal(SIGWINCH, onwinch);
    writeall(enterscreen, sizeof enterscreen - 1);
    fullredraw = true;
    frontend = &ttyfront;
    return true;
}
