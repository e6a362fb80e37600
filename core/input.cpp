// INPUT from the keyboard (statements 210 and 237): one item per statement,
// read with the personality's line editor and stored into the target.
#include "core.h"
#include "personality.h"
#include "print.h"
#include "strconv.h"

static bool isnumerictarget(int t)
{
    switch (t) {
        case T_SNG:
        case T_SNGA:
        case T_INT:
        case T_INTA:
        case T_LNG:
        case T_LNGA:
        case T_LSNG:
        case T_LSNGA:
        case T_LINT:
        case T_LINTA:
        case T_LLNG:
        case T_LLNGA:
            return true;
        default:
            return false;
    }
}

namespace {
// Handlers may run while INPUT waits for its line (its target is located by
// then); the count is dropped however the statement ends.
struct handlerwaitscope {
    handlerwaitscope() { ++handlerwait; }
    ~handlerwaitscope() { --handlerwait; }
};
}  // namespace

static int32_t readline(uint8_t* line, int stype)
{
    handlerwaitscope scope;
    return rtinputstring(line, stype);
}

void procinput(int code)
{
    breakcheck();  // the DOS version call: a pending Ctrl-Break takes effect here
    evaluate();
    int type = readbyte();
    int number = readword();
    // The element is located before the wait: a handler running meanwhile
    // shares the temporaries its indexes are in. An error in them is still
    // raised after the line is read, where it always was.
    const bool element =
        isarraytype(type) && (isnumerictarget(type) || type == T_STRA || type == T_LSTRA);
    int err = 0;
    int32_t offset = element ? locateelement(type, number, &err) : -1;
    const uint16_t after = runpoint;
    uint8_t line[256];
    if (type == T_STR || type == T_LSTR || type == T_STRA || type == T_LSTRA) {
        int32_t n = readline(line, 1);
        if (code == 210)
            pendingscroll = static_cast<int16_t>(cprint2(attribute, 13, pendingscroll));
        runpoint = after;
        if (err) rtfatal(err);
        if (element)
            putastring(type, number, line, n, offset);
        else
            putstringa(type, number, line, n);
    } else if (isnumerictarget(type)) {
        readline(line, 0);
        if (code == 210)
            pendingscroll = static_cast<int16_t>(cprint2(attribute, 13, pendingscroll));
        runpoint = after;
        if (err) rtfatal(err);
        float v = singleof(dosatof(reinterpret_cast<const char*>(line)));
        if (element)
            putelement(type, offset, v);
        else
            putdata(type, number, v);
    }
}
