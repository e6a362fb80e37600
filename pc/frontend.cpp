// The platform's share of the run loop: frame pacing, input polling, timeout.
#include "frontend.h"

#include <algorithm>

#include "clock.h"

const pcfrontend* frontend = nullptr;
volatile std::sig_atomic_t pcbreakflag = 0;
volatile std::sig_atomic_t pcendsignal = 0;
void (*pcsavefiles)() = nullptr;
bool pcwindowclosed = false;
bool pcinputended = false;
int64_t pcdeadline = 0;

static int64_t lastframe = 0;
static int64_t lastsave = 0;
constexpr int frameinterval = 16;  // ms, about 60 frames a second
constexpr int saveinterval = 1000;  // ms between saves of file data while running

void pcendbysignal(int sig)
{
    if (!pcendsignal) pcendsignal = sig;
}

static int pendingevent(int64_t now)
{
    if (pcbreakflag) return PC_BREAK;
    if (pcendsignal) return PC_SIGNAL;
    if (pcwindowclosed) return PC_CLOSED;
    if (pcdeadline && now >= pcdeadline) return PC_TIMEOUT;
    return PC_NONE;
}

int pcservice(int waitms)
{
    int64_t now = monotonicms();
    if (int e = pendingevent(now)) return e;
    if (pcsavefiles && (waitms > 0 || now - lastsave >= saveinterval)) {
        pcsavefiles();
        lastsave = now;
    }
    if (!frontend) return PC_NONE;
    if (waitms > 0 || now - lastframe >= frameinterval) {
        frontend->present();
        lastframe = now;
    }
    if (waitms > 0 && pcdeadline) waitms = static_cast<int>(std::clamp<int64_t>(pcdeadline - now, 0, waitms));
    frontend->poll(waitms);
    return pendingevent(monotonicms());
}

int pcserviceifdue()
{
    int64_t now = monotonicms();
    if (now - lastframe < frameinterval) return pendingevent(now);
    return pcservice(0);
}

void pcfinish()
{
    if (!frontend) return;
    frontend->present();
    frontend->finish();
    frontend = nullptr;
}
