// SHELL of the Windows personality, until starting without waiting
// replaces this file: the operand is read and run-time error 1070 reported.
#include "core/core.h"
#include "core/personality.h"

void rtshell(int)
{
    uint8_t buf[strbufsize];
    int32_t len = 0;
    stroperand(buf, &len);
    displayrterror(1070);
}
