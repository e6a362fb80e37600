// The two number formats of PRINT, PRINT # and WRITE #, shared by the
// console and the file writers.
#pragma once
#include <string>

// Integer format: "%ld" of v. With `blanks`, a leading blank when v is not
// negative and one trailing blank (PRINT, PRINT #); without, the bare digits
// (WRITE #). 16-bit callers pass the value already cut to 16 bits.
std::string fmtinteger(long v, bool blanks = true);

// Single-precision format: v rounded to single, "%10.7g", every blank
// removed. Blanks as for fmtinteger (leading one unless v is below 0).
std::string fmtsingle(double v, bool blanks = true);
