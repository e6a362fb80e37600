// The DOS heaps keep the size the loader gave them: a full string heap or
// variable area is the operation's own error (241 to 245, 525, 524).
#include "core/core.h"
#include "core/personality.h"

bool heapsgrow = false;

bool moresvdata(uint32_t)
{
    return false;
}

bool morefreedata(uint32_t)
{
    return false;
}

// What the two heaps can still take.
double freememory()
{
    return heapfreebytes();
}
