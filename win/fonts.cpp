// The console-font ladder and the font changes of the window menu.
#include "fonts.h"

#include "core/core.h"
#include "window.h"
#include "winstate.h"

namespace {
constexpr fontcell ladder[] = {{8, 8}, {8, 14}, {8, 16}, {16, 28}, {16, 32}, {24, 42}, {24, 48}};
}  // namespace

fontcell consolefontcell(int h)
{
    fontcell c = ladder[0];
    for (const fontcell& f : ladder)
        if (f.h <= h) c = f;
    return c;
}

fontcell smallerfontcell(int start)
{
    for (int h = start - 1; h > 0; --h) {
        const fontcell c = consolefontcell(h);
        if (c.h < start) return c;
    }
    return consolefontcell(start);
}

fontcell largerfontcell(int start)
{
    for (int h = start + 1; h <= start + 16; ++h) {
        const fontcell c = consolefontcell(h);
        if (c.h > start) return c;
    }
    return consolefontcell(start);
}

void winsetconsolefont(fontcell c)
{
    charxsize = c.w;
    charysize = c.h;
    // The native buttons are taken down and put up again around the new
    // size once the controls exist; the window and the console follow now.
    winsetwindowsize();
    if (backflag == 0 || backflag == 10) {
        redraw(toprow, bottomrow, leftcol, rightcol);
    } else if (backflag == 2 && paintflag == 0) {
        paintflag = 1;  // the program's ON PAINT draws the new size
    }
    caretmove();
    wininvalidate();
}
