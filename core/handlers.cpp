// The program's ON PAINT and ON CLOSE handlers, run nested for a host that
// has them (the Windows host asks for them from its message check). A
// handler runs only where the interrupted statement needs nothing it can
// change: between statements, or in a key wait whose target is already
// located. It shares the temporaries with the statement it interrupts.
#include "core.h"
#include "personality.h"

int handlerwait = 0;

// Runs the handler at `address` with `flag` (paintflag or closeflag) at 2
// while it runs, -1 on the GOSUB stack as its return marker.
static void runhandler(int which, int32_t address, int16_t& flag)
{
    if (runtimegosubp >= maxgosubs) rtfatal(E_GOSUBDEPTH);
    const uint16_t savepoint = runpoint;
    const int16_t savex = charxsize, savey = charysize;
    flag = 2;
    beginhandler(which);
    runtimegosubs[runtimegosubp++] = -1;
    runpoint = checkaddress(static_cast<uint32_t>(address));
    execute(1);
    endhandler(which);
    charxsize = savex;
    charysize = savey;
    runpoint = savepoint;
    flag = 0;
}

void runpendinghandlers()
{
    if (runpoint == 0) return;
    if (paintflag == 1 && paintaddress > 0) runhandler(0, paintaddress, paintflag);
    if (done) return;
    if (closeflag == 1 && closeaddress > 0) runhandler(1, closeaddress, closeflag);
}
