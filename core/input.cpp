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

void procinput(int code)
{
    breakcheck();  // the DOS version call: a pending Ctrl-Break takes effect here
    evaluate();
    int type = readbyte();
    int number = readword();
    uint8_t line[256];
    if (type == T_STR || type == T_LSTR || type == T_STRA || type == T_LSTRA) {
        int32_t n = rtinputstring(line, 1);
        if (code == 210)
            pendingscroll = static_cast<int16_t>(cprint2(attribute, 13, pendingscroll));
        if (type == T_STRA || type == T_LSTRA) {
            int32_t offset = pointtoarrayelement(type, number);
            putastring(type, number, line, n, offset);
        } else {
            putstringa(type, number, line, n);
        }
    } else if (isnumerictarget(type)) {
        rtinputstring(line, 0);
        if (code == 210)
            pendingscroll = static_cast<int16_t>(cprint2(attribute, 13, pendingscroll));
        float v = singleof(dosatof(reinterpret_cast<const char*>(line)));
        putdata(type, number, v);
    }
}
