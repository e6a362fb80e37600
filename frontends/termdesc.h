// The terminal as its terminfo description tells it: the control sequences
// the tty front end sends, with the padding dropped. Empty strings are
// capabilities the terminal lacks.
#pragma once
#include <string>

struct termdesc {
    std::string enter;       // start: alternate screen, character sets, no auto margins, cleared
    std::string leave;       // end: attributes off, auto margins, cursor shown, main screen
    bool altscreen = false;  // enter switches to an alternate screen that leave removes
    std::string clear;       // clear the screen
    std::string hidecursor, showcursor;
    std::string sgr0, bold, blink, reverse;
    std::string acson, acsoff;  // into and out of the line-drawing set
    std::string acsc;           // terminfo acsc pairs
    std::string beep;
    std::string titlestart, titleend;  // empty titlestart: no title
    std::string cup, setaf, setab;     // parametrised
    int colours = 0;                   // 0 for a monochrome terminal
    bool lastcellscrolls = false;      // writing the bottom-right cell scrolls the screen
    // Mouse reports asked for (presses, releases, all motion, SGR form) and
    // switched off; empty for a terminal that has no mouse. Part of leave;
    // the front end sends mouseon once the program has switched the mouse on,
    // so until then the terminal's own mouse selection works as usual.
    std::string mouseon, mouseoff;
};

// Reads the description of terminal `term` for output on descriptor fd.
// False, with the reason, when there is none or it cannot place the cursor
// (a dumb or printing terminal). Loads the terminfo database only now.
bool loadtermdesc(const char* term, int fd, termdesc* d, std::string* why);
// The sequence that moves the cursor to row, col (from 0).
std::string termcursor(const termdesc& d, int row, int col);
// The sequence that sets the foreground (or background) to colour n of
// the terminal's palette; empty when it has none.
std::string termcolour(const termdesc& d, bool background, int n);
