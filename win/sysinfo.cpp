// What the functions report about the machine under Windows: the operating
// system type, the free memory and the width of a text.
#include "core/core.h"
#include "core/personality.h"

double ostype()
{
    return 2;
}

// A machine of 16 MB: what the program's two heap blocks do not take.
double freememory()
{
    constexpr double memorysize = 16777216;
    return memorysize - static_cast<double>(svdata.size()) - static_cast<double>(freespace.size());
}

// The width in the window's current font. Every font a program can select
// so far is a console or cell font of fixed cells.
double textwidth(const uint8_t*, int32_t len)
{
    return static_cast<double>(len) * charxsize;
}
