// Number texts of PRINT, PRINT # and WRITE #.
#include "numfmt.h"

#include <cstdio>

std::string fmtinteger(long v, bool blanks)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", v);
    if (!blanks) return buf;
    return (v < 0 ? "" : " ") + std::string(buf) + " ";
}

std::string fmtsingle(double v, bool blanks)
{
    // The value is rounded to float before printing, so only the digits a single can hold reach
    // the seven-digit %g.
    double s = static_cast<float>(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%10.7g", s);
    std::string t;
    // Drops the left padding that the width of 10 adds.
    for (const char* p = buf; *p; ++p)
        if (*p != ' ') t += *p;
    if (!blanks) return t;
    return (s < 0 ? "" : " ") + t + " ";
}
