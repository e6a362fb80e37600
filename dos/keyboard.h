// DOS keyboard helpers shared with buttons, menus and dialogs.
#pragma once
#include <cstdint>

// Non-blocking read: removes and returns the waiting key, 0 when none.
int getch();
// The waiting key without removing it, 0 when none.
int testch();
// A key code in extended-key notation: scan + 1000 without a character, else the scan code.
int extendedkey(int code);
// Reacts to what the platform reported (break, timeout, closed window): ends the run.
void handlepcevent(int event);
