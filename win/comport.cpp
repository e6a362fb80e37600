// The serial ports of the Windows personality, until the driver rules
// replace this file: every port is refused as the driver refuses one (1021).
#include "core/core.h"
#include "core/personality.h"

int startcom(int, int)
{
    return 1021;
}
void stopcom(int) {}
int writecom(uint8_t, int)
{
    return 0;
}
int comloc(int)
{
    return 0;
}
int cominput(double, int, uint8_t* dest)
{
    dest[0] = 0;
    return 0;
}
int getcomstat(int)
{
    return 0;
}
