// The program's ON PAINT and ON CLOSE handlers, run nested for a host that
// has them (the Windows host flags them from its message check). A handler
// shares the temporaries with the statement it interrupts, so it runs only
// where that statement needs nothing a handler can change: between
// statements, or in a key wait whose target is already located.
#include "core.h"
#include "personality.h"

int handlerwait = 0;
int handlerdepth = 0;

namespace {
// Restores what the interrupted run had, however the handler ends (an
// error or END leaves through here too; a CHAIN is caught at the top).
struct handlerframe {
    int which;
    int16_t& flag;
    uint16_t savepoint = runpoint;
    int16_t savex = charxsize, savey = charysize;
    int savewait = handlerwait;
    bool returned = false;
    handlerframe(int w, int16_t& f) : which(w), flag(f)
    {
        flag = 2;
        handlerwait = 0;  // a wait inside the handler is not the interrupted one
        ++handlerdepth;
    }
    ~handlerframe()
    {
        --handlerdepth;
        handlerwait = savewait;
        if (!returned) return;  // the run is ending: nothing to go back to
        charxsize = savex;
        charysize = savey;
        runpoint = savepoint;
        flag = 0;
    }
};
}  // namespace

// Runs the handler at `address` with -1 on the GOSUB stack as its return
// marker (its RETURN ends the nested run).
static void runhandler(int which, int32_t address, int16_t& flag)
{
    if (runtimegosubp >= maxgosubs) rtfatal(E_GOSUBDEPTH);
    const uint16_t target = checkaddress(static_cast<uint32_t>(address));
    handlerframe frame(which, flag);
    beginhandler(which);
    runtimegosubs[runtimegosubp++] = -1;
    runpoint = target;
    execute(1);
    endhandler(which);
    frame.returned = true;
}

void handlerturn()
{
    if (runpoint == 0 || done) return;
    if (paintflag == 1 && paintaddress > 0) runhandler(0, paintaddress, paintflag);
    if (done) return;
    if (closeflag == 1 && closeaddress > 0) runhandler(1, closeaddress, closeflag);
}

void runpendinghandlers()
{
    if (handlerwait > 0) handlerturn();
}

void handlersunwound()
{
    handlerdepth = 0;
    handlerwait = 0;
    if (paintflag == 2) paintflag = 0;
    if (closeflag == 2) closeflag = 0;
}
