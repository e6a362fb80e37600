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

// ---- repaint and resize (called by the host) ----
// (redraw, in winstate.h, draws a block of the memory into winsurface,
// clipped to the part the window shows and to the memory.)
// Brings winsurface up to date with the memory: cells written since the last
// call are drawn now. The window calls it before it presents winsurface and
// before --screenshot; drawing is deferred to here so that a program that
// prints and scrolls fast pays for its pixels at most once a frame.
void consolesync();
// The cell size or the surface changed (a font step, SCREEN): everything
// shown is drawn again at the next consolesync.
void consoleresized();

// ---- console routines shared with the keyboard ----
// cprint2 at the pending state the console keeps (the line editor's echo).
void cprint(int ch);
// Hides the caret while text is drawn in text mode; returns whether it was shown.
bool caretoff();
// Shows it again at the cursor after caretoff returned true.
void careton(bool wasshown);
// Colour number -> colour reference (palette index, top byte 1).
uint32_t setrgbcolor(int n);
