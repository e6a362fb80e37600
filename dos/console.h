// The DOS text console: state and low-level helpers shared by the console,
// the keyboard and line editor, and (later) buttons, menus and dialogs.
#pragma once
#include <cstdint>

#include "core/personality.h"

// Text window (scroll area), 1-based inclusive screen cells.
extern int16_t iminrow, imincol, imaxrow, imaxcol;
extern int32_t forergb, backrgb;      // colour numbers last set by COLOR
extern int16_t cursorflag;            // 1 while the text cursor is shown
extern int16_t screenmode;            // 0 text; 1000 and above pixel-addressed
extern int16_t fakemode;              // concrete mode behind 1000 (8, 9 or 12)
extern int32_t topcolorf, topcolorb;  // highest COLOR foreground, highest palette value
extern int16_t menuoffsety;           // menu bar height in text rows (0 or 1)
extern int16_t menuoffsetybits;       // and in pixels
extern int16_t mousestate;            // nonzero while the mouse is on

// BIOS position helpers (0-based row and column).
void locate(int row, int col);
int csrlin();  // row in the high byte, column in the low byte
void cls(int attr);
void dcursoroff();
void dcursoron();
void setcursor(double visible);
// Reduces fg and bg in place and composes `attribute`.
void rtcolormax(int* fg, int* bg);
// Sets the console to its start state (window, cursor, colours).
void consolereset();
