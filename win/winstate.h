// The Windows personality's shared records: the console's character memory
// and cursor, the key ring, the client surface the console and the drawing
// routines write, and the host routines they call. The host (window.cpp,
// host.cpp) owns the window and the message check; the console
// (console.cpp) owns the character memory; the other files only use them.
#pragma once
#include <cstdint>
#include <string_view>

#include "pc/raster.h"

// ---- character memory (26 rows by 81 columns, cell c + 81r, 1-based) ----
constexpr int backcols = 81;
constexpr int backrows = 26;
extern uint8_t backdisplay[backrows * backcols];
// Low byte the foreground palette index, high byte the background.
extern uint16_t backcolor[backrows * backcols];

// The text window (scroll area) in cells, or pixels from mode 1000.
extern int16_t imincol, iminrow, imaxcol, imaxrow;
// 0 text to memory and window, 1 to the persistent copy then the window,
// 2 to the window only (ON PAINT registered).
extern int16_t backflag;
// Colour references of the current foreground and background (palette
// indexes with the top byte 1, or explicit RGB).
extern uint32_t forergb, backrgb;

// ---- the client area ----
// Palette indexes of the client area as the runtime last drew it; the
// window presents it, --screenshot writes it. imybitx x imybity pixels.
extern surface winsurface;
extern int imybitx, imybity;
// The palette device's 256 entries as 0xRRGGBB (20 static, 10..245 free).
extern uint32_t winpaletteentries[256];
// Asks the window to show winsurface again (cheap; presented at most 60
// times a second).
void wininvalidate();

// ---- keyboard ----
// The 20-byte key ring: a character one byte, a key without one 0 + scan.
constexpr int keyringsize = 20;
int keyringcount();
bool keyringput(uint8_t b);  // false (dropped) when full
int keyringget();            // -1 when empty
int keyringpeek(int i);      // byte i from the oldest, -1 past the end
extern int32_t menupendingchar;  // a menu choice or button key waiting, 0 for none

// ---- caret ----
// setcursor(nonzero) wants the caret (shown in text mode with the focus);
// zero hides it. The wish survives focus changes.
void setcursor(int visible);
void caretmove();  // the caret follows currentrow/currentcol

// ---- the message check ----
// Gathers what the window recorded (keys, clicks, close, paint requests) and
// acts on it; runs ON PAINT / ON CLOSE handlers when allowed. Returns 1 when
// the run must end (quit). Throttled: cheap when called often.
int messagecheck();
// The same without running handlers (they run at the next statement):
// for waits inside a statement (serial input, SOUND).
int messagecheckquiet();
// Waits up to waitms for something to happen (a key, a click, a close),
// then does messagecheck(); returns its result.
int messagewait(int waitms);

// ---- message boxes ----
// A modal box owned by the main window (or none), also written to standard
// error as `wkkl150: message box "CAPTION": TEXT`.
void winmessagebox(std::string_view caption, std::string_view text, bool owned);

// ---- sound ----
// BEEP (procbeep) and the console's code 7: a short tone, played over a
// SOUND note; nothing without a sound device (headless never has one).
void winbeep();
