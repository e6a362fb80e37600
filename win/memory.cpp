// The Windows answers about memory and text, in their least form until the
// heap growth of the Windows personality replaces this file.
#include "core/core.h"
#include "core/personality.h"

double ostype()
{
    return 2;
}

double freememory()
{
    return 16777216.0 - static_cast<double>(svdata.size()) - static_cast<double>(freespace.size());
}

double textwidth(const uint8_t*, int32_t len)
{
    return static_cast<double>(len) * charxsize;
}

bool heapsgrow = false;

bool moresvdata(uint32_t)
{
    return false;
}

bool morefreedata(uint32_t)
{
    return false;
}
