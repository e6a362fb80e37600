// Handlers whose modules are not in the tree yet. Each is replaced by the
// real one when its module lands.
#include <cstdio>

#include "core.h"
#include "functions.h"
#include "personality.h"

void rtfprint(int, int, double, const uint8_t*, int32_t, int) {}
void rtfwrite(int, int, double, const uint8_t*, int32_t, int) {}
void closeallfiles() {}
void initfcbs() {}
void putsbuffer(int type, int number, const uint8_t* text, int32_t len, int32_t)
{
    storestring(type, number, text, len);
}
