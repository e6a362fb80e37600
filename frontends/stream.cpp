// The stream front end: a teletype view of the console on standard output
// (glyphs as they are written, a line feed at each new line) and keys from
// standard input. Output is buffered and flushed at key waits, a few times a
// second and at the end, never per character.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontends.h"
#include "host/clock.h"
#include "pc/cp437.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace {
bool rawcharset = false;
bool keysfromstdin = true;
bool pendingcr = false;  // the last byte read was CR: a following LF is the same Enter
// Output waiting to be written: a plain byte buffer, since every printed
// character passes through here.
constexpr size_t outcapacity = 65536;
char outbuf[outcapacity + 3 * 4096 + 8];
size_t outlen = 0;
int64_t lastflush = 0;
// The UTF-8 text of each PC character (1 to 3 bytes), worked out once: its
// bytes in the low bytes of `bytes` (memory order) and their count. Every
// entry is stored as a whole 4-byte word and the end moved by the count, so
// a character costs no branch.
struct utf8text {
    uint32_t bytes;
    uint32_t n;
};
utf8text utf8of[256];

bool outgone = false;  // standard output takes no more: what is printed is dropped

// Writes n bytes to standard output. A broken pipe ends the run as SIGPIPE
// would (status 141); a write blocked until a signal interrupts it, or any
// other failure, gives standard output up for the rest of the run.
void writeout(const char* p, size_t n)
{
    while (n > 0 && !outgone) {
        ssize_t w = ::write(1, p, n);
        if (w >= 0) {
            p += w;
            n -= static_cast<size_t>(w);
            // A short write with the run ending: a signal cut a blocked write.
            if (n > 0 && (pcendsignal || pcbreakflag)) outgone = true;
            continue;
        }
        if (errno == EPIPE) pcendbysignal(SIGPIPE);
        outgone = true;
    }
}

void flushout()
{
    if (outlen > 0) {
        std::fflush(stdout);  // anything printed through stdio goes first
        writeout(outbuf, outlen);
        outlen = 0;
    }
    lastflush = monotonicms();
}

// Stores ch's UTF-8 text at out; returns the number of bytes it takes.
inline size_t pututf8(char* out, uint8_t ch)
{
    const utf8text& t = utf8of[ch];
    std::memcpy(out, &t.bytes, 4);  // the buffer has room past its capacity
    return t.n;
}

void glyph(uint8_t ch)
{
    if (rawcharset)
        outbuf[outlen++] = static_cast<char>(ch);
    else
        outlen += pututf8(outbuf + outlen, ch);
    if (outlen >= outcapacity) flushout();
}

// True when the four bytes of w are all printable ASCII (0x20 to 0x7E),
// which UTF-8 writes as they are: no byte below 0x20 (a borrow reaches a
// byte's top bit only from such a byte), none at 0x7F or above.
inline bool printable4(uint32_t w)
{
    const uint32_t below = (w - 0x20202020u) & ~w;
    const uint32_t above = (w + 0x01010101u) | w;
    return ((below | above) & 0x80808080u) == 0;
}

// Appends the UTF-8 texts of k characters (k at most 4096: the room past
// the capacity holds them) to the buffer.
inline void pututf8run(const uint8_t* text, int k)
{
    const size_t start = outlen;
    size_t end = start;  // a local: the byte stores cannot change it
    int j = 0;
    // Four characters at a time: copied as they are when all are printable
    // ASCII, else through the table one by one.
    for (; j + 4 <= k; j += 4) {
        uint32_t w;
        std::memcpy(&w, text + j, 4);
        if (printable4(w)) {
            std::memcpy(outbuf + end, &w, 4);
            end += 4;
        } else {
            for (int q = j; q < j + 4; ++q) end += pututf8(outbuf + end, text[q]);
        }
    }
    if (j < k && j > 0 && end - start == static_cast<size_t>(j)) {
        // All so far one byte each: the last four characters again, when
        // printable, rewrite the bytes of those already stored with the same
        // values and add the rest.
        uint32_t w;
        std::memcpy(&w, text + k - 4, 4);
        if (printable4(w)) {
            std::memcpy(outbuf + start + k - 4, &w, 4);
            outlen = start + static_cast<size_t>(k);
            return;
        }
    }
    for (; j < k; ++j) end += pututf8(outbuf + end, text[j]);
    outlen = end;
}

// Texts in the raw character set or longer than 4096 characters, in pieces.
[[gnu::noinline]] void glyphspieces(const uint8_t* text, int n)
{
    while (n > 0) {
        int k = n < 4096 ? n : 4096;
        if (rawcharset) {
            std::memcpy(outbuf + outlen, text, static_cast<size_t>(k));
            outlen += static_cast<size_t>(k);
        } else {
            pututf8run(text, k);
        }
        text += k;
        n -= k;
        if (outlen >= outcapacity) flushout();
    }
}

void glyphs(const uint8_t* text, int n)
{
    if (!rawcharset && n <= 4096) [[likely]] {  // the usual case, in one go
        pututf8run(text, n);
        if (outlen >= outcapacity) [[unlikely]]
            flushout();
        return;
    }
    glyphspieces(text, n);
}

void newline()
{
    outbuf[outlen++] = '\n';
    if (outlen >= outcapacity) flushout();
}

void present()
{
    if (monotonicms() - lastflush >= 200) flushout();
}

// Bytes of standard input that form an incomplete UTF-8 character so far.
std::string pendingutf8;

void takebyte(uint8_t b)
{
    if (b == '\r' || b == '\n') {
        pendingutf8.clear();
        if (b == '\n' && pendingcr) {
            pendingcr = false;
            return;
        }
        pendingcr = b == '\r';
        kbpush(KEY_ENTER);
        return;
    }
    pendingcr = false;
    if (rawcharset || (b < 0x80 && pendingutf8.empty())) {
        kbpush(kbcodeforchar(b));
        return;
    }
    pendingutf8 += static_cast<char>(b);
    size_t used = 0;
    int pc = utf8topc(pendingutf8, &used);
    uint8_t lead = static_cast<uint8_t>(pendingutf8[0]);
    size_t want = (lead & 0xE0) == 0xC0   ? 2
                  : (lead & 0xF0) == 0xE0 ? 3
                  : (lead & 0xF8) == 0xF0 ? 4
                                          : 1;
    if (pc < 0 && pendingutf8.size() < want) return;  // wait for the rest of the character
    if (pc >= 0)
        kbpush(kbcodeforchar(static_cast<uint8_t>(pc)));
    else
        for (char c : pendingutf8)
            kbpush(kbcodeforchar(static_cast<uint8_t>(c)));  // not UTF-8: bytes as they are
    pendingutf8.clear();
}

// With keys from the script only: a wait during a scripted pause sleeps
// (briefly, so the pause ends on time) instead of spinning.
void scriptwait(int waitms)
{
    if (!kbscriptpending()) {
        pcinputended = true;
        return;
    }
    if (waitms > 0) ::poll(nullptr, 0, std::min(waitms, 5));
}

void pollinput(int waitms)
{
    if (!keysfromstdin) {
        scriptwait(waitms);
        return;
    }
    if (pcinputended) return;
    uint16_t k;
    if (kbpeek(&k)) return;  // keys are read only as the program asks for them
    if (waitms > 0) flushout();
    pollfd p{0, POLLIN, 0};
    int r = ::poll(&p, 1, waitms);
    if (r <= 0) return;
    // Take what fits in the keyboard buffer; the rest stays in the pipe.
    uint8_t buf[kbcapacity];
    ssize_t n = ::read(0, buf, static_cast<size_t>(kbroom() > 0 ? kbroom() : 1));
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        pcinputended = true;
        return;
    }
    for (ssize_t i = 0; i < n; ++i) takebyte(buf[i]);
}

void beep() {}
void tone(int) {}
void finish()
{
    flushout();
}

const pcfrontend streamfront = {"stream", present, pollinput, beep, tone, finish, nullptr};

void hpresent() {}
void hpoll(int waitms)
{
    scriptwait(waitms);
}
void hfinish() {}
const pcfrontend headlessfront = {"headless", hpresent, hpoll, beep, tone, hfinish, nullptr};
}  // namespace

bool startstream(bool raw, bool fromstdin, std::string*)
{
    rawcharset = raw;
    keysfromstdin = fromstdin;
    for (int c = 0; c < 256; ++c) {
        std::string t;
        appendpcutf8(t, static_cast<uint8_t>(c));
        char b[4] = {};
        std::copy_n(t.data(), std::min(t.size(), sizeof b), b);
        std::memcpy(&utf8of[c].bytes, b, 4);
        utf8of[c].n = static_cast<uint32_t>(t.size());
    }
    videoobserver = videolistener{glyph, newline, glyphs};
    frontend = &streamfront;
    return true;
}

bool startheadless(std::string*)
{
    frontend = &headlessfront;
    return true;
}
