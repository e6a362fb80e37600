// The stream front end: a teletype view of the console on standard output
// (glyphs as they are written, a line feed at each new line) and keys from
// standard input. Output is buffered and flushed at key waits, a few times a
// second and at the end, never per character.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "frontends.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace {
bool rawcharset = false;
bool keysfromstdin = true;
bool pendingcr = false;  // the last byte read was CR: a following LF is the same Enter
std::string outbuf;
int64_t lastflush = 0;

void flushout()
{
    if (!outbuf.empty()) {
        std::fwrite(outbuf.data(), 1, outbuf.size(), stdout);
        outbuf.clear();
    }
    std::fflush(stdout);
    lastflush = monotonicms();
}

void glyph(uint8_t ch)
{
    if (rawcharset) outbuf += static_cast<char>(ch);
    else appendpcutf8(outbuf, ch);
    if (outbuf.size() >= 65536) flushout();
}

void newline() { outbuf += '\n'; }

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
    size_t want = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
    if (pc < 0 && pendingutf8.size() < want) return;  // wait for the rest of the character
    if (pc >= 0) kbpush(kbcodeforchar(static_cast<uint8_t>(pc)));
    else for (char c : pendingutf8) kbpush(kbcodeforchar(static_cast<uint8_t>(c)));  // not UTF-8: bytes as they are
    pendingutf8.clear();
}

void pollinput(int waitms)
{
    if (!keysfromstdin) {
        if (!kbscriptpending()) pcinputended = true;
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
void finish() { flushout(); }

const pcfrontend streamfront = {"stream", present, pollinput, beep, tone, finish, nullptr};

void hpresent() {}
void hpoll(int)
{
    if (!kbscriptpending()) pcinputended = true;
}
void hfinish() {}
const pcfrontend headlessfront = {"headless", hpresent, hpoll, beep, tone, hfinish, nullptr};
}  // namespace

bool startstream(bool raw, bool fromstdin, std::string*)
{
    rawcharset = raw;
    keysfromstdin = fromstdin;
    videoobserver = videolistener{glyph, newline};
    frontend = &streamfront;
    return true;
}

bool startheadless(std::string*)
{
    frontend = &headlessfront;
    return true;
}
