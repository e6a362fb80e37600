// Handlers whose modules are not in the tree yet. Each is replaced by the
// real one when its module lands.
#include <cstdio>

#include "core.h"
#include "functions.h"
#include "personality.h"

void rtprint(int code, int type, double value, const uint8_t* text, int32_t len, int number)
{
    if (isstringtype(type, number)) printstring(text, len);
    else {
        char b[32];
        int n = std::snprintf(b, sizeof b, "%g", value);
        printstring(reinterpret_cast<const uint8_t*>(b), n);
    }
    if (code == 200) docrlf(bottomrow);
}
void procinput(int code) { skipoperands(code); }
void rtfprint(int, int, double, const uint8_t*, int32_t, int) {}
void rtfwrite(int, int, double, const uint8_t*, int32_t, int) {}
void closeallfiles() {}
void initfcbs() {}
void putsbuffer(int type, int number, const uint8_t* text, int32_t len, int32_t)
{
    storestring(type, number, text, len);
}
// Printer column of PRINT (its module keeps it).
int16_t pcurrentcol = 1;
