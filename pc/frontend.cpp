// The platform's share of the run loop: frame pacing, input polling, timeout.
#include "frontend.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

#include "graph.h"
#include "host/clock.h"
#include "keyboard.h"
#include "mouse.h"
#include "video.h"

const pcfrontend* frontend = nullptr;
volatile std::sig_atomic_t pcbreakflag = 0;
volatile std::sig_atomic_t pcendsignal = 0;
void (*pcsavefiles)() = nullptr;
bool pcwindowclosed = false;
bool pcinputended = false;
int64_t pcdeadline = 0;
int64_t pcspeed = 0;

static int64_t lastframe = 0;
static int64_t lastsave = 0;
constexpr int frameinterval = 16;   // ms, about 60 frames a second
constexpr int saveinterval = 1000;  // ms between saves of file data while running

void pcendbysignal(int sig)
{
    if (!pcendsignal) pcendsignal = sig;
    pcwake();
}

// The wake-up of naps: a counter that any thread or signal handler can
// write. The flag saves a write per call while one is pending.
static const int wakefd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
static std::atomic<bool> wakepending{false};

void pcwake()
{
    if (wakepending.exchange(true)) return;
    const uint64_t one = 1;
    if (wakefd >= 0) (void)!::write(wakefd, &one, sizeof one);
}

int pcwakefd()
{
    return wakefd;
}

// Empties the wake-up after a wait: a wake-up that came before is spent.
static void takewake()
{
    wakepending.store(false);
    uint64_t n;
    if (wakefd >= 0) (void)!::read(wakefd, &n, sizeof n);
}

// Waits up to us microseconds for pcwake.
static void waitwake(int64_t us)
{
    pollfd p{wakefd, POLLIN, 0};
    const timespec t{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    ::ppoll(&p, wakefd >= 0 ? 1 : 0, &t, nullptr);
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
    if (waitms > 0 && pcdeadline)
        waitms = static_cast<int>(std::clamp<int64_t>(pcdeadline - now, 0, waitms));
    frontend->poll(waitms);
    if (waitms > 0) takewake();
    return pendingevent(monotonicms());
}

static int64_t nowus()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int pcnap(int64_t waitus, bool keywakes)
{
    // Whatever waits on the tick count (TIMER, a tone's end, a pause of the
    // key script) sees it change as it would without the nap: the nap ends
    // just after it.
    const int64_t tick = usuntilnexttick() + 20;
    const int64_t start = nowus();
    int64_t end = start + std::min(waitus, tick);
    if (int e = pcserviceifdue()) return e;  // the frame, when one is due
    if (pcdeadline) end = std::min(end, pcdeadline * 1000);
    const bool mousebefore = mousepending();
    uint16_t k;
    int64_t now = nowus();
    while (now < end && !wakepending.load()) {
        const int64_t before = now;
        if (frontend) frontend->poll(static_cast<int>((end - now) / 1000));
        if (keywakes && (kbpeek(&k) || (!mousebefore && mousepending()))) break;
        if (pendingevent(monotonicms())) break;
        now = nowus();
        // Front ends with nothing to wait on (headless, exhausted input)
        // come straight back: the rest is a wait for pcwake alone.
        if (now - before < 200 && now < end && !wakepending.load()) {
            waitwake(end - now);
            break;
        }
    }
    takewake();
    return pendingevent(monotonicms());
}

// The run of empty polls the program is in.
namespace {
// Whether the program is in a run of naps, for pcrestwhilenapping.
std::atomic<bool> naprun{false};
std::atomic<uint32_t> naps{0};
std::mutex naprunlock;
std::condition_variable naprunover;

void endnaprun()
{
    if (!naprun.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> l(naprunlock);
    naprun.store(false);
    naprunover.notify_all();
}

constexpr int idlerun = 16;      // empty polls before the program is taken to be waiting
constexpr int64_t busyus = 250;  // more of the program's own time than this between polls is work
constexpr int64_t napus = 1000;  // longest slice of a --speed wait
constexpr int64_t idlenapus = frameinterval * 1000;  // longest nap of one empty poll
constexpr int64_t idleendus = 2000000;  // only polling this long on exhausted input ends the run
struct idlerunstate {
    uint64_t drawn = 0;   // drawing counters at the last empty poll
    int polls = 0;        // empty polls close together (they decide the naps)
    int64_t lastus = 0;   // when the last empty poll returned
    int64_t quietus = 0;  // first empty poll with nothing drawn or found since; 0 for none
    int64_t endedus = 0;  // when input was first found exhausted
};
idlerunstate idle;

// Changes with every cell, pixel or colour the program changes.
uint64_t drawncount()
{
    return uint64_t{pcvideo.generation} + pcgraph.screen.generation + pcgraph.palettegeneration;
}
}  // namespace

int pcemptypoll()
{
    int64_t now = nowus();
    uint64_t drawn = drawncount();
    // The idle end counts wall time from the first empty poll with nothing
    // drawn since, whatever the program does between its polls; only the
    // naps depend on the polls coming close together.
    if (drawn != idle.drawn || !idle.quietus) {
        idle.drawn = drawn;
        idle.quietus = now;
        idle.polls = 0;
    } else if (now - idle.lastus > busyus) {
        idle.polls = 0;
    }
    if (idle.polls == 0) endnaprun();
    int e = PC_NONE;
    if (++idle.polls > idlerun) {
        naprun.store(true, std::memory_order_relaxed);
        naps.fetch_add(1, std::memory_order_relaxed);
        e = pcnap(idlenapus, true);
    }
    if (e == PC_NONE) {
        // Scripted mouse events that no read has taken while the program
        // only polled keys are passed over, so the keys after them still come.
        if (now - idle.quietus >= idleendus && kbscriptmousenext()) {
            while (kbscriptmousenext()) mouseread();
            idle.quietus = now;
        }
        if (pcinputended) {
            if (!idle.endedus) idle.endedus = now;
            if (now - std::max(idle.quietus, idle.endedus) >= idleendus) e = PC_IDLE;
        }
    }
    idle.lastus = nowus();
    return e;
}

void pcinputfound()
{
    endnaprun();
    idle.polls = 0;
    idle.quietus = 0;  // the next empty poll starts a new quiet stretch
}

void pcrestwhilenapping(int maxms)
{
    std::unique_lock<std::mutex> l(naprunlock);
    while (naprun.load()) {
        const uint32_t seen = naps.load(std::memory_order_relaxed);
        naprunover.wait_for(l, std::chrono::milliseconds(maxms));
        // No nap since: the program went on without polling again.
        if (naps.load(std::memory_order_relaxed) == seen) naprun.store(false);
    }
}

int pcpace()
{
    struct pacestate {
        int64_t startus = 0;  // when the count began
        int64_t count = 0;    // statements since
        int64_t check = 0;    // count at which the clock is read next
    };
    static pacestate pace;
    constexpr int64_t lagus = 50000;  // further behind than this, the count starts afresh
    if (++pace.count < pace.check) return pcbreakflag ? PC_BREAK : PC_NONE;
    // The clock is read every half millisecond's worth of statements.
    const int64_t step = std::max<int64_t>(1, pcspeed / 2000);
    pace.check = pace.count + step;
    int64_t now = nowus();
    if (pace.startus == 0) pace.startus = now;
    int64_t due = pace.startus + pace.count * 1000000 / pcspeed;
    if (now - due > lagus) {
        // Behind after a wait for a key or a slow statement: no burst to catch up.
        pace.startus = now;
        pace.count = 0;
        pace.check = step;
    }
    while (now < due) {
        if (int e = pcnap(std::min<int64_t>(due - now, napus), false)) return e;
        now = nowus();
    }
    return pcserviceifdue();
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
