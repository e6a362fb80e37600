// The seam between the virtual PC and whatever shows it: a front end presents
// the video cells, feeds the keyboard buffer and sounds the speaker. It names
// no host type; exactly one front end is installed per run.
#pragma once
#include <csignal>
#include <cstdint>

struct pcfrontend {
    const char* name;
    void (*present)();  // show the current state of `pcvideo`
    void (*poll)(
        int waitms);       // gather input into the keyboard buffer; wait at most waitms for some
    void (*beep)();        // a short tone (BEL)
    void (*tone)(int hz);  // speaker on at hz, or off for 0
    void (*finish)();      // hand the terminal or display back
    void (*title)(const char* text);  // window or terminal title (PC character set)
};
extern const pcfrontend* frontend;

// What can end a run from outside the program.
extern volatile std::sig_atomic_t pcbreakflag;  // Ctrl-Break (Ctrl+C) pressed
extern volatile std::sig_atomic_t
    pcendsignal;             // a signal to end on as SIGTERM (or SIGPIPE); 0 for none
extern bool pcwindowclosed;  // the user closed the window
extern bool pcinputended;    // no further key can arrive (stream, headless)
extern int64_t pcdeadline;   // monotonic ms of --timeout; 0 for none
extern int64_t pcspeed;      // statements a second at most (--speed); 0 for no limit

// PC_IDLE: input is exhausted and the program has only polled for it for
// a while (stream, headless); the run ends as a blocking read would end it.
enum pcevent { PC_NONE, PC_BREAK, PC_TIMEOUT, PC_CLOSED, PC_SIGNAL, PC_IDLE };

// Asks the run to end as by signal sig (exit status 128 + sig) at its next
// check; async-signal-safe. The first signal asked for is the one reported.
void pcendbysignal(int sig);

// Ends the nap or wait in progress, or the next one if none is (a signal,
// serial input, anything other threads hand the program); async-signal-safe.
void pcwake();
// Becomes readable on pcwake: front ends wait on it beside their own input.
// The platform empties it after each wait.
int pcwakefd();

// Writes the program's buffered file data to the host (set by the host). It
// is called whenever the run waits and at least once a second while it runs,
// so a killed process loses at most about a second of writes.
extern void (*pcsavefiles)();

// Lets the platform run between statements and inside waits: presents a frame
// when one is due (about 60 per second, and always before waiting), saves
// file data when due (see pcsavefiles), gathers input, waiting up to waitms
// when asked. Returns what ended the run, if anything.
int pcservice(int waitms);
// The same, rate-limited for the hot path: does nothing until the frame
// interval has passed.
int pcserviceifdue();
// Presents a frame when one is due and lets the front end wait up to waitus
// microseconds for input (its own wait, so a key or a mouse event ends it
// at once when keywakes is set); a front end that comes back sooner is
// topped up with a wait on pcwakefd. pcwake, a signal and the next change
// of the BIOS tick count (TIMER, SOUND, script pauses) end it at once.
// Returns what ended the run, if anything.
int pcnap(int64_t waitus, bool keywakes);
// The program polled for input (INKEY$, the mouse) and found none. After a
// short run of such polls, close together with nothing drawn in between,
// each further one naps up to a frame (see pcnap). Once input is exhausted and 2 s of wall
// time have passed since the first empty poll with nothing drawn or found
// since (whatever the program did between its polls), returns PC_IDLE.
int pcemptypoll();
// The program's poll found input: the run of empty polls is over.
void pcinputfound();
// For the frame timer: while the program naps between empty polls it
// presents its own frames, so the timer rests here, until the naps stop
// or at most maxms (the program may have gone on to other work without
// an empty poll). Returns at once when no naps are going on.
void pcrestwhilenapping(int maxms);
// With --speed: counts one statement and sleeps, in slices of at most 1 ms,
// while the run is ahead of the rate. Returns what ended the run, if anything.
int pcpace();
// Shows the final screen and hands the display back.
void pcfinish();
