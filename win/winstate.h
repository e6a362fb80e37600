// The Windows personality's shared records: the console's character memory
// and cursor, the key ring, the client surface the console and the drawing
// routines write, and the host routines they call. The host (window.cpp,
// host.cpp) owns the window and the message check; the console
// (console.cpp) owns the character memory; the other files only use them.
#pragma once
#include <cstdint>
#include <string_view>

#include "gfx/raster.h"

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
// The palette entry a colour reference stands for: a palette index (top
// byte 1) through the static colours (0-9 and 10-19 as entries 0-9 and
// 246-255) or, with a program palette, as the entry itself; an explicit RGB
// as the nearest static colour.
uint8_t colourentry(uint32_t ref);
// Palette entry of white, the window background: what a newly shown or
// erased client area holds.
constexpr uint8_t whiteentry = 255;
// Drawing is ready (set once the window and the console exist): until then
// a paint request does nothing.
extern int16_t bitready;
// The client area's last size and the window's last position, as the move
// and size messages report them.
extern int totalxbits, totalybits, windowleft, windowtop;
// The mouse as the window last saw it: client pixels and button bits (1
// left, 2 right).
extern int mousex, mousey, mousebstate;

// Redraws rows first..last, columns first..last of the character memory
// into winsurface (the console's; the paint handler calls it in text mode).
void redraw(int firstrow, int lastrow, int firstcol, int lastcol);

// ---- keyboard ----
// The 20-byte key ring: a character one byte, a key without one 0 + scan.
constexpr int keyringsize = 20;
int keyringcount();
bool keyringput(uint8_t b);      // false (dropped) when full
int keyringget();                // -1 when empty
int keyringpeek(int i);          // byte i from the oldest, -1 past the end
extern int32_t menupendingchar;  // a menu choice or button key waiting, 0 for none

// ---- caret ----
// Caret shown, caret wanted, the window has the focus.
extern int16_t icaretonoff, iwantcaretyesno, focus;
// The caret's rectangle in client pixels, kept by caretmove; the window
// draws it over winsurface while icaretonoff is set (never in --screenshot).
struct caretbox {
    int x = 0, y = 0, w = 8, h = 16;
};
extern caretbox wincaret;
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
// then does messagecheck(); returns its result. This is the key wait's
// pump: it hands the program the key script's next item when the ring is
// empty, and ends the run (status 0) once no key can come any more.
int messagewait(int waitms);
// A wait inside a statement (SOUND waiting for its note): hands over the
// key script's next item as a key wait does, waits up to waitms, runs no
// handlers (they run at the next statement) and never ends the run because
// no input can come any more. Returns what messagecheckquiet returns.
int messagewaitquiet(int waitms);
// INKEY$ (or a mouse function) found nothing new: hands over the key
// script's next item, naps when the program does nothing but poll, and
// ends the run after 2 seconds of only polling once no input can come.
// Returns what messagecheck returns.
int messagepoll();

// ---- message boxes ----
// A modal box owned by the main window (or none), also written to standard
// error as `wkkl150: message box "CAPTION": TEXT`.
// Returns once the box is answered (a key of the script, the user, or at
// once when no answer can come).
void winmessagebox(std::string_view caption, std::string_view text, bool owned);

// ---- sound ----
// BEEP (procbeep) and the console's code 7: a short tone, played over a
// SOUND note; nothing without a sound device (headless never has one).
void winbeep();
