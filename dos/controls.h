// Buttons and the menu bar as the keyboard routines see them.
#pragma once
#include <cstdint>

extern int16_t buttoncount;      // buttons in use
extern int16_t dosmenuonoff;     // nonzero while the menu bar is shown
extern int16_t dosmenuchar;      // menu activation key, extended-key notation (1068 = F10)
extern int32_t menupendingchar;  // key of a menu choice made during INPUT, for the next INKEY$

// 9999 when a button in use answers to `code` (extended-key notation), else `code`.
int bcheck(int code);
// mode 0: key code of a button just clicked, 0 if none; mode 1: re-arm the press detection.
int buttoncheck(int mode);
// Looks for a fresh mouse press on the menu bar (openmenu: the open menu's
// index, 99 for none): 0 none, 1 on a title (its index in *menu), 2 on item
// *item of the open menu, -1 elsewhere.
int menumouse(int* menu, int* item, int openmenu);
// Runs menu `menu` from the bar; the chosen item's key code, 0 when closed without a choice.
int domenu(int menu);
// Draws the menu bar again when one is shown (after a screen mode change).
void redrawmenubar();
// Sets the mouse driver up again for the current screen mode.
void mousereset();
// Buttons, menu bar, dialog results and the mouse as at the start of a run
// (the console's reset calls it).
void controlsreset();
// The menu bar's part of it (menus.cpp).
void menureset();
