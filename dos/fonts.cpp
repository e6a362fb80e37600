// Fonts, text metrics and system values. The DOS screen has one font, the
// 8-pixel-wide PC character set in the mode's cell: the font statements
// change nothing, and the functions answer from the screen's state.
#include "console.h"
#include "core/core.h"
#include "graphics.h"
#include "pc/graph.h"

// The DOS version the system values report.
constexpr int dosmajor = 6, dosminor = 22;

void rtcreatefont(const int16_t*, const uint8_t*, int32_t)
{
    if (screenmode < 1000) displayrterror(E_TEXTMODE);
}

// One font: there is nothing to select.
void rtselectfont(int, int) {}

double textwidth(const uint8_t*, int32_t len)
{
    return static_cast<double>(len) * charxsize;
}

double fontmetric(int n)
{
    if (n == 1) return charysize;
    if (n == 6 || n == 7) return charxsize;
    return 0;
}

const char* fontname()
{
    return "SYSTEM";
}

double systemvalue(int n)
{
    switch (n) {
        case 1:
            return screenmode == 0 ? rightcol : imybitx;
        case 2:
            return screenmode == 0 ? bottomrow : imybity;
        case 3:
            return getmaxx() + 1;
        case 4:
            return getmaxy() + 1;
        case 5:
            return topcolorf;
        case 6:
            return topcolorb;
        case 7:
            return screenmode < 1000 ? screenmode : fakemode;
        case 10:
            return imybitx;
        case 11:
            return imybity;
        case 13:
            return dosmajor;
        case 14:
            return dosminor;
        case 17:
            return topcolorf + 1;
        default:
            return 0;
    }
}
