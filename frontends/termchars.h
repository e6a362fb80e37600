// How the tty front end writes PC characters to a terminal that is not
// necessarily UTF-8: the locale's own character set where it has the
// character, the terminal's line-drawing set for box and a few other
// symbols, and the closest ASCII character for the rest.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct termglyphs {
    bool utf8 = true;                   // the locale is UTF-8: every character as UTF-8
    std::array<std::string, 256> text;  // the bytes written for each PC character
    std::array<bool, 256>
        linedrawing{};                 // text is in the line-drawing set (between smacs and rmacs)
    std::array<int16_t, 256> typed{};  // PC character a typed byte >= 0x80 stands for; -1 none
};

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG) as
// nl_langinfo names it, leaving the process's own locale alone. A locale
// that is not installed is taken at its word: the part of its name after
// the dot ("en_US.ISO-8859-1"); no locale at all is ASCII.
std::string localecodeset();

// The table for a locale with `codeset` on a terminal whose terminfo acsc
// string (pairs of a VT100 line-drawing character and the terminal's own;
// may be empty) is `acsc`. Only single-byte character sets are used as such;
// other non-UTF-8 sets get the line-drawing set and ASCII.
termglyphs maptermglyphs(std::string_view codeset, std::string_view acsc);

// The ASCII character closest in look to PC character ch (ch itself for
// printable ASCII).
char pcascii(uint8_t ch);
