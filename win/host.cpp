// The Windows personality's message check: Qt's
// events are gathered at most every 5 ms of running and in every wait, the
// window's records are acted on, the program's ON PAINT and ON CLOSE
// handlers run, and the run ends when it must. Also the key ring, the key
// script's delivery and the ways out (signals, timeout, Ctrl+Break).
#include "host.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/core.h"
#include "core/filesave.h"
#include "core/personality.h"
#include "core/print.h"
#include "host/clock.h"
#include "host/printer.h"
#include "msgbox.h"
#include "sysmenu.h"
#include "window.h"
#include "winstate.h"

bool winheadless = false;

// ---- the key ring ----

static uint8_t kbbuf[keyringsize];
static int kbinpos = 0, kboutpos = 0, kbcount = 0;
int32_t menupendingchar = 0;

int keyringcount()
{
    return kbcount;
}

bool keyringput(uint8_t b)
{
    if (kbcount >= keyringsize) return false;
    kbbuf[kbinpos] = b;
    kbinpos = (kbinpos + 1) % keyringsize;
    ++kbcount;
    return true;
}

int keyringget()
{
    if (kbcount == 0) return -1;
    const uint8_t b = kbbuf[kboutpos];
    kboutpos = (kboutpos + 1) % keyringsize;
    --kbcount;
    return b;
}

int keyringpeek(int i)
{
    if (i < 0 || i >= kbcount) return -1;
    return kbbuf[(kboutpos + i) % keyringsize];
}

// ---- ways out ----

namespace {
volatile std::sig_atomic_t breakflag = 0;  // SIGINT or {Ctrl+Break}
volatile std::sig_atomic_t endsignal = 0;  // the first ending signal
int64_t deadline = 0;                      // monotonic ms of --timeout, 0 for none
int wakepipe[2] = {-1, -1};                // a signal wakes a wait through it

void wake()
{
    if (wakepipe[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = write(wakepipe[1], &c, 1);
    }
}

void onbreak(int)
{
    breakflag = 1;
    pollrequest.store(1, std::memory_order_relaxed);
    wake();
}

void onendsignal(int sig)
{
    if (!endsignal) endsignal = sig;
    pollrequest.store(1, std::memory_order_relaxed);
    wake();
}

// Without SA_RESTART: a blocked write returns, so the run can end. SIGPIPE
// is ignored; a broken standard output ends the run with 141 where it is
// written.
void catchsignals()
{
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onbreak;
    sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = onendsignal;
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ,
                    SIGVTALRM, SIGPROF})
        sigaction(sig, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

void wincheckexits()
{
    if (breakflag) {
        breakflag = 0;
        rtexit(130);
    }
    if (endsignal) {
        const int sig = endsignal;
        endsignal = 0;
        rtexit(128 + sig);
    }
    if (deadline && monotonicms() >= deadline) {
        deadline = 0;
        rtexit(124);
    }
}

namespace {
// The throttle: a timer thread asks for a message check every 5 ms of
// running; started at the first request, so a short program never starts
// it. It touches nothing but the request flag.
void startchecktimer()
{
    static bool started = false;
    if (started) return;
    started = true;
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pollrequest.store(1, std::memory_order_relaxed);
        }
    }).detach();
}
}  // namespace

void winarmexits(double timeoutseconds)
{
    if (timeoutseconds > 0) deadline = monotonicms() + static_cast<int64_t>(timeoutseconds * 1000);
    if (pipe(wakepipe) == 0) {
        fcntl(wakepipe[0], F_SETFL, O_NONBLOCK);
        fcntl(wakepipe[1], F_SETFL, O_NONBLOCK);
        fcntl(wakepipe[0], F_SETFD, FD_CLOEXEC);
        fcntl(wakepipe[1], F_SETFD, FD_CLOEXEC);
        auto* n = new QSocketNotifier(wakepipe[0], QSocketNotifier::Read);
        QObject::connect(n, &QSocketNotifier::activated, [] {
            char buf[64];
            while (read(wakepipe[0], buf, sizeof buf) > 0) {
            }
        });
    }
    catchsignals();
}

void winendrun(int code)
{
    rtexit(code);
}

// ---- the key script ----

namespace {
std::vector<winitem> script;
size_t scriptnext = 0;
bool scripted = false;
bool pausing = false;
uint32_t pausestart = 0;
}  // namespace

void winsetscript(std::vector<winitem> items, bool given)
{
    script = std::move(items);
    scriptnext = 0;
    scripted = given;
}

bool winscriptleft()
{
    return scriptnext < script.size();
}

const winitem* winscripthead()
{
    while (scriptnext < script.size() && script[scriptnext].kind == WI_WAIT) {
        const uint32_t now = biosticks();
        if (!pausing) {
            pausing = true;
            pausestart = now;
        }
        const uint32_t passed = now >= pausestart ? now - pausestart : now;
        if (passed < static_cast<uint32_t>(script[scriptnext].x)) return nullptr;
        pausing = false;
        ++scriptnext;
    }
    return scriptnext < script.size() ? &script[scriptnext] : nullptr;
}

// Milliseconds until the pause at the head of the script runs out; 0 when
// none holds.
static int pausems()
{
    if (!pausing || scriptnext >= script.size() || script[scriptnext].kind != WI_WAIT) return 0;
    const uint32_t now = biosticks();
    const uint32_t passed = now >= pausestart ? now - pausestart : now;
    const uint32_t left = static_cast<uint32_t>(script[scriptnext].x) > passed
                              ? static_cast<uint32_t>(script[scriptnext].x) - passed
                              : 0;
    return static_cast<int>(std::min<uint64_t>(left * 10000ull / 182 + 1, 1000));
}

void winscriptpop()
{
    if (scriptnext < script.size()) ++scriptnext;
}

static std::vector<wincontrolhandler> controlhandlers;
void (*winfontcommand)(int id) = nullptr;

void winaddcontrolhandler(wincontrolhandler h)
{
    controlhandlers.push_back(h);
}

void winitemwarning(const winitem& it, const char* what)
{
    std::fprintf(stderr, "wkkl150: warning: the script item {%s} at position %zu %s\n",
                 it.text.c_str(), it.pos, what);
}

bool wininputended()
{
    return winheadless && !winscriptleft();
}

bool winscriptdone()
{
    return scripted && !winscriptleft();
}

// ---- the message check ----

namespace {
int64_t lastpump = 0;     // when Qt's events were last gathered
uint64_t quietsince = 0;  // monotonic ms of the first empty poll with nothing drawn since
uint32_t quietdrawn = 0;  // winsurface's generation then
int emptypolls = 0;       // empty polls close together
int64_t lastpollus = 0;
int64_t lastsave = 0;

int64_t nowus()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Gathers Qt's events; waits up to waitms for one when asked.
void winpump(int waitms)
{
    lastpump = monotonicms();
    if (waitms > 0) {
        if (deadline)
            waitms = static_cast<int>(std::clamp<int64_t>(deadline - lastpump, 0, waitms));
        QTimer t;
        t.setSingleShot(true);
        t.start(waitms);
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QApplication::processEvents();
}

namespace {
// Paint: text mode redraws from the character memory, window-only
// drawing asks the program's ON PAINT handler.
void paintrequest()
{
    if (!bitready) return;
    if (backflag == 0 || backflag == 10) {
        redraw(toprow, bottomrow, leftcol, rightcol);
        wininvalidate();
    } else if (backflag == 1 || backflag == 11) {
        // The persistent copy is already what winsurface shows.
        wininvalidate();
    } else if (paintflag == 0) {
        paintflag = 1;
    }
}

// What the window recorded since the last check: focus (the caret comes
// and goes with it), paint, close.
void takerecords()
{
    const winrecords r = wintakerecords();
    if (r.focuschange > 0) {
        focus = 1;
        if (iwantcaretyesno) {
            icaretonoff = 1;
            caretmove();
        }
        wininvalidate();
    } else if (r.focuschange < 0) {
        focus = 0;
        icaretonoff = 0;
        wininvalidate();
    }
    if (r.paint) paintrequest();
    if (winfontcommand && r.fontsmaller) winfontcommand(8000);
    if (winfontcommand && r.fontlarger) winfontcommand(8001);
    winsysmenutake();
    if (r.close) {
        if (closeaddress > 0)
            closeflag = 1;
        else
            winendrun(0);
    }
}

}  // namespace

// The check itself: gathers events, acts on the records, presents.
static int fullcheck(int waitms, bool handlers)
{
    wincheckexits();
    winpump(waitms);
    wincheckexits();
    takerecords();
    // In a key wait the core allows them (INPUT, its target located) the
    // handlers run here; anywhere else before the next statement.
    if (handlers) runpendinghandlers();
    if (paintflag == 1 || closeflag == 1) pollrequest.store(1, std::memory_order_relaxed);
    winpresent(false);
    const int64_t now = monotonicms();
    if (now - lastsave >= 1000) {
        savefiles();
        printerflush();
        lastsave = now;
    }
    // A handler that ended the program (END) ends the wait it ran in.
    return done ? 1 : 0;
}

int messagecheck()
{
    return fullcheck(0, true);
}

int messagecheckquiet()
{
    return fullcheck(0, false);
}

// Hands the program the next script item when it may take one: a key once
// the ring is empty, a window item once it is handled. Returns true when an item was handled.
// handlers: the caller is at a point where ON PAINT and ON CLOSE may run.
static bool deliver(bool handlers, bool hold)
{
    // A window item is taken once any handler it started has returned. A
    // key wait whose handlers must wait for the statement's end goes on
    // taking items, or neither could ever come.
    if (hold && (paintflag == 1 || closeflag == 1)) return false;
    const winitem* it = winscripthead();
    if (!it) return false;
    switch (it->kind) {
        case WI_KEY:
            if (keyringcount() > 0 || menupendingchar) return false;
            for (int i = 0; i < it->nbytes; ++i) keyringput(it->bytes[i]);
            break;
        case WI_NOTHING:
            break;
        case WI_BREAK:
            winscriptpop();
            breakflag = 1;
            wincheckexits();
            break;
        case WI_MOUSE:
            mousex = std::max(0, it->x);
            mousey = std::max(0, it->y);
            if (it->code == SI_PRESS) mousebstate |= 1;
            if (it->code == SI_RELEASE) mousebstate &= ~1;
            if (it->code == SI_RIGHTPRESS) mousebstate |= 2;
            if (it->code == SI_RIGHTRELEASE) mousebstate &= ~2;
            break;
        case WI_CLOSE:
            winitemclose();
            break;
        case WI_EXPOSE:
            winitemexpose();
            break;
        case WI_MINIMIZE:
            winitemminimize();
            break;
        case WI_RESTORE:
            winitemrestore();
            break;
        case WI_RESIZE:
            winitemresize(it->x, it->y);
            break;
        case WI_MOVEWINDOW:
            winitemmove(it->x, it->y);
            break;
        case WI_DEACTIVATE:
            winitemfocus(false);
            break;
        case WI_ACTIVATE:
            winitemfocus(true);
            break;
        case WI_CONTROL: {
            bool taken = false;
            for (wincontrolhandler h : controlhandlers) taken = taken || h(*it);
            if (!taken) winitemwarning(*it, "finds nothing to act on");
            break;
        }
        case WI_WAIT:
            return false;
    }
    winscriptpop();
    fullcheck(0, handlers);
    return true;
}

int messagewait(int waitms)
{
    // Handlers run in a key wait only where the core allows it (INPUT with
    // its target located); elsewhere they wait for the next statement.
    const bool handlers = handlerwait != 0;
    if (deliver(handlers, handlers)) return done ? 1 : 0;
    if (keyringcount() > 0 || menupendingchar) return fullcheck(0, handlers);
    if (wininputended()) {
        // No key can come: the run ends as a close without ON CLOSE would.
        if (fullcheck(0, handlers)) return 1;
        winendrun(0);
    }
    // A pause of the script holds: wake when it runs out.
    if (const int left = pausems()) waitms = std::min(waitms, left);
    return fullcheck(std::max(waitms, 1), handlers);
}

int messagewaitquiet(int waitms)
{
    // Inside a statement: the handlers an item starts run at the next
    // statement, and a script that has run out ends nothing here.
    if (deliver(false, true)) return done ? 1 : 0;
    if (winscriptleft()) waitms = std::min(waitms, 10);
    return fullcheck(std::max(waitms, 1), false);
}

int messagepoll()
{
    const int64_t t = nowus();
    const int64_t ms = t / 1000;
    // INKEY$ runs inside an expression: handlers wait for the next statement.
    if (deliver(false, true)) {
        emptypolls = 0;
        quietsince = 0;
        lastpollus = nowus();
        return 0;
    }
    if (winsurface.generation != quietdrawn || !quietsince) {
        quietdrawn = winsurface.generation;
        quietsince = static_cast<uint64_t>(ms);
        emptypolls = 0;
    } else if (t - lastpollus > 250) {
        emptypolls = 0;
    }
    int r;
    // A program that only polls naps, a little longer each time up to 10 ms,
    // so that it takes almost no processor time and still sees a key
    // within about 10 ms.
    if (++emptypolls > 16)
        r = fullcheck(std::min(emptypolls - 16, 10), false);
    else
        r = monotonicms() - lastpump >= 5 ? fullcheck(0, false) : 0;
    if (wininputended() && static_cast<uint64_t>(monotonicms()) - quietsince >= 2000) winendrun(0);
    lastpollus = nowus();
    return r;
}

// ---- the core's calls ----

void startrun()
{
    pendingscroll = 0;
    pcurrentcol = 1;
    breakflag = 0;
}

void breakcheck()
{
    if (pollrequest.load(std::memory_order_relaxed) == 0) return;
    pollrequest.store(0, std::memory_order_relaxed);
    startchecktimer();
    // Gathered less than 5 ms ago (a wait or a poll did it): only the ways
    // out and the handlers that wait for this statement boundary.
    if (monotonicms() - lastpump < 5 && paintflag != 1 && closeflag != 1) {
        wincheckexits();
        return;
    }
    messagecheck();
}

void reporttext(const char*)
{
    // The Windows reports are message boxes (rtwait shows them).
}

void personalitycleanup()
{
    // The caret and the window go with the process; --dump-windows
    // describes them as the program left them.
}

// ---- ON PAINT and ON CLOSE ----

void proconpaint(int32_t address)
{
    paintaddress = address;
    paintflag = 0;
    // The window is the program's to draw from now on: text goes to the
    // window only (the persistent copy, when there is one, is dropped).
    backflag = 2;
}

void proconclose(int32_t address)
{
    closeaddress = address;
    closeflag = 0;
}

namespace {
struct handlersave {
    uint32_t forergb, backrgb;
};
handlersave saved[2];
}  // namespace

void beginhandler(int which)
{
    const int w = which ? 1 : 0;
    saved[w] = {forergb, backrgb};
    if (which == 0) {
        // A repaint starts from the background.
        rastfillrect(winsurface, 0, 0, imybitx - 1, imybity - 1, colourentry(backrgb));
        wininvalidate();
    }
}

void endhandler(int which)
{
    // Restored exactly: a drawing position one pixel lower than saved would
    // make LINE -(x, y) drift at every repaint.
    const int w = which ? 1 : 0;
    forergb = saved[w].forergb;
    backrgb = saved[w].backrgb;
    wininvalidate();
}

void winhostreset()
{
    // WINMAIN step 2: the defaults the image does not set.
    kbinpos = kboutpos = kbcount = 0;
    menupendingchar = 0;
    pendingscroll = 0;
    screenmode = 0;
    paintflag = closeflag = 0;
    runpoint = 0;
    icaretonoff = iwantcaretyesno = 0;
    bitready = 0;
    mousex = mousey = mousebstate = 0;
}
