// The DOS personality's part in running and ending a program: the check the
// statement loop makes, the clean-up share and the text of error reports.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "console.h"
#include "core/core.h"
#include "core/print.h"
#include "failreport.h"
#include "hostopts.h"
#include "keyboard.h"
#include "pc/frontend.h"
#include "pc/video.h"
#include "sound.h"

void startrun()
{
    pendingscroll = 0;
    pcurrentcol = 1;
    pcbreakflag = 0;
    // With --speed the request stays set, so that every statement is counted.
    if (pcspeed > 0) pollrequest.store(1, std::memory_order_relaxed);
}

// The frame timer: asks the statement loop to let the platform run every
// 16 ms. It is started at the first request, which the statement loop makes
// after 4096 statements, so a program that ends sooner never starts a
// thread. It touches nothing but the request flag and is left running when
// the process ends.
static void startframetimer()
{
    static bool started = false;
    if (started) return;
    started = true;
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            pollrequest.store(1, std::memory_order_relaxed);
        }
    }).detach();
}

void breakcheck()
{
    // A plain read first: the exchange is a locked instruction, and PRINT
    // comes here for every item.
    if (pollrequest.load(std::memory_order_relaxed) == 0 && !pcbreakflag) return;
    if (pcspeed > 0) {
        handlepcevent(pcpace());
        return;
    }
    if (pollrequest.exchange(0, std::memory_order_relaxed) == 0 && !pcbreakflag) return;
    startframetimer();
    handlepcevent(pcservice(0));
}

void rterrorreport(int n, int32_t pos, std::string_view)
{
    // The explanation goes to standard error once the run is over (main).
    char text[64];
    std::snprintf(text, sizeof text, " runtime error %u at %u \n", static_cast<unsigned>(n),
                  static_cast<unsigned>(pos));
    reporttext(text);
    rtwait();
}

void loaderrorreport(int n, std::string_view)
{
    // The reason follows after the run (main): in a window, and on standard error.
    char text[32];
    std::snprintf(text, sizeof text, "Error #%u\n", static_cast<unsigned>(n));
    reporttext(text);
}

void endsound()
{
    // A tone plays to its end before the program is gone.
    while (soundactive()) soundcheck();
}

int newlinecolumn()
{
    return 1;
}

double ostype()
{
    return 1;
}

// DOS keeps ON PAINT's address and runs neither handler.
void proconpaint(int32_t address)
{
    paintaddress = address;
}
void proconclose(int32_t) {}
void beginhandler(int) {}
void endhandler(int) {}

// The DOS screen is the whole screen: there is no window to place.
void rtposition(int, int, int, int, int, int) {}

void personalitycleanup()
{
    soundfinish();
    setcursor(1);
}

bool stderrlineopen = false;

void reporttext(const char* text)
{
    // DOS writes standard output in text mode: a line feed goes out as CR LF.
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') videoteletype(13);
        videoteletype(static_cast<uint8_t>(*p));
    }
    if (reporttostderr && *text) {
        std::fputs(text, stderr);
        stderrlineopen = text[std::strlen(text) - 1] != '\n';
    }
}
