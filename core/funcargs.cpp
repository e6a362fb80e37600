// Argument references of the built-in functions.
#include "funcargs.h"

#include "core.h"

namespace {
// A function reference may be the argument of another; the nesting comes
// from the program file, so it is bounded to keep the native stack safe.
constexpr int maxargnesting = maxfuncargdepth;
int argnesting = 0;
struct nestingguard {
    nestingguard() { ++argnesting; }
    ~nestingguard() { --argnesting; }
};
}  // namespace

void readfuncarg(funcarg& a)
{
    a.type = readbyte();
    a.number = readword();
    a.value = 0;
    a.len = 0;
    a.offset = 0;
    a.text[0] = 0;
    nestingguard g;
    if (argnesting > maxargnesting) {
        displayrterror(E_FUNCNEST);
        return;
    }
    getdata(a.type, a.number, &a.value, a.text, &a.len, &a.offset);
}

double readfuncnumber()
{
    funcarg a;
    readfuncarg(a);
    return a.value;
}

int funcargdepth()
{
    return argnesting;
}
