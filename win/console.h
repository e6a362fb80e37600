// The Windows console: a 25 x 80 character memory (winstate.h) drawn into
// the client surface with the console font of the cell, and the cursor,
// text window, colours and caret that the console routines of
// core/personality.h work on. Shared by the keyboard and line editor, and
// by the host, which repaints from it and writes the dumps.
#pragma once
#include <cstdint>

#include "core/personality.h"
#include "winstate.h"

// Rows and columns of the memory that hold text (1-based, inclusive).
constexpr int textrows = 25;
constexpr int textcols = 80;

extern int32_t topcolorf, topcolorb;  // highest COLOR foreground, highest palette value
// Set by the screen-mode statement while the program has its own logical
// palette: colour numbers are then palette indexes.
extern int16_t programpalette;

// ---- caret (drawn by the window over the client surface) ----
// iwantcaretyesno: the program wants the caret (setcursor); icaretonoff: it
// is shown now (wanted, text mode, the window has the focus, not hidden
// while text is drawn). The rectangle is in client pixels.
extern int16_t icaretonoff, iwantcaretyesno;
struct caretbox {
    int x = 0, y = 0, w = 8, h = 16;
};
extern caretbox caretrect;
// The window gained (1) or lost (0) the keyboard focus: the caret is made
// again at the cursor cell, or hidden (rules of the host's focus messages).
void caretfocus(int focus);

// ---- start, repaint and resize (called by the host) ----
// The console's start in a fresh window: colours 7 on 0, memory cleared,
// the shown part drawn, cursor 1,1, caret wanted. The cell size
// (charxsize, charysize) and winsurface must be set already.
void consolestart();
// Draws rows firstrow..lastrow, columns firstcol..lastcol of the character
// memory into winsurface (clipped to the part the window shows and to the
// memory), one run of equal colours at a time.
void redraw(int firstrow, int lastrow, int firstcol, int lastcol);
// Brings winsurface up to date with the memory: cells written since the last
// call are drawn now. The window calls it before it presents winsurface and
// before --screenshot; drawing is deferred to here so that a program that
// prints and scrolls fast pays for its pixels at most once a frame.
void consolesync();
// The cell size or the surface changed (a font step, SCREEN): everything
// shown is drawn again at the next consolesync.
void consoleresized();

// ---- console routines shared with the keyboard ----
// cprint2 with pending state 0 as the PRINT path keeps it (the result is
// stored back into pendingscroll).
void cprint(int ch);
// Hides the caret while text is drawn in text mode; returns whether it was shown.
bool caretoff();
// Shows it again at the cursor after caretoff returned true.
void careton(bool wasshown);
// Colour number -> colour reference (palette index, top byte 1).
uint32_t setrgbcolor(int n);
// The console's share of startrun (each top-level start of the statement
// loop): no pending wrap, the printer column at 1.
void consolerunstart();

// The system beep (BEL written to the console, BEEP): a short tone, defined
// by the sound driver (win/sound.cpp).
void winbeep();
