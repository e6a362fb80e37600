// The routines that the core calls and exactly one personality defines
// (dos/ for kkl150). The core knows nothing else of the platform.
#pragma once
#include <atomic>
#include <cstdint>

// Top-level start of the statement loop: resets the console's own counters
// (pending scroll, print column, buttons, mouse) and arms Ctrl-Break.
void startrun();

// Console output.
void cprint2(uint8_t ch);                         // one byte at the cursor, with control codes
void printstring(const uint8_t* text, int32_t len);  // a run of bytes through cprint2
void docrlf(int bottom);                          // new line, scrolling at row `bottom`
int csrlin2();                                    // cursor row, 1-based
int poscol();                                     // cursor column, 1-based
void rtlocate(int row, int col, int cursor);     // LOCATE (statement 215)
void proccls();                                   // CLS (statement 221)
void procbeep();                                  // BEEP (statement 222)
void rtcolor(int code, double fg, bool fgisstring, int bg);  // COLOR (22 and 228)
void rtscrollarea(int left, int top, int right, int bottom);  // statement 15
void printerbyte(uint8_t ch);                     // one byte to the printer sink

// Keyboard.
int getonechar();                                 // waits for a key; 16-bit PC key code
// Line editor: reads a line of at most 255 bytes into buf (NUL-terminated);
// returns its length.
int rtinputstring(uint8_t* buf, int max);
// INKEY$: fills text with 0, 1 or 2 bytes and returns the length.
int rtfinkeytext(uint8_t* text);

// Sound (statement 38); a personality without sound only waits the duration.
void rtsound(int freq, int duration);
bool soundactive();
void soundcheck();

// Set (from a signal handler, a timer or another thread) when the host wants
// the statement loop to call breakcheck(): Ctrl-Break, a timeout, a closed
// window, or simply a due frame refresh. Checked between statements.
extern std::atomic<int> pollrequest;
// Reacts to what set pollrequest (may throw rtstop after cleanup).
void breakcheck();

// DOS: prints "\n Waiting for input... " and reads one key.
void rtwait();

// Personality share of cleanup (screen, sound, cursor); files are closed by the core.
void personalitycleanup();

// Report text of a fatal error and of a loader error (console or message box).
void reporttext(const char* text);
