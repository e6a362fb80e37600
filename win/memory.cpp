// The Windows heaps: the string heap and the variable area start small
// (1000 usable bytes in a block of twice that, sized by the loader) and grow
// on demand, each growth by at least 5000 usable bytes, until they have
// reached 60000 bytes: then they stay as they are, and the operation that
// runs out stops with 501 (string heap) or 524 (DIM).
#include <algorithm>
#include <new>

#include "core/core.h"
#include "core/personality.h"

bool heapsgrow = true;

namespace {

constexpr uint32_t heaplimit = 60000;  // no growth from this usable size on
constexpr uint32_t minimumgrowth = 5000;

// Grows a block by twice `need` (at least twice 5000) zero-filled bytes and
// returns how many usable bytes that gives, half the real growth; 0 when
// the block is at its limit or cannot grow (the core then reports 501 or
// 524).
uint32_t growblock(heapbytes& block, uint32_t usable, uint32_t need)
{
    if (usable >= heaplimit) return 0;
    need = std::max(need, minimumgrowth);
    size_t before = block.size();
    try {
        block.resize(before + 2 * static_cast<size_t>(need), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return static_cast<uint32_t>((block.size() - before) / 2);
}

}  // namespace

bool moresvdata(uint32_t need)
{
    uint32_t grown = growblock(svdata, svdatamax, need);
    svdatamax += grown;
    return grown > 0;
}

bool morefreedata(uint32_t need)
{
    uint32_t usable = maxfreespace > 0 ? static_cast<uint32_t>(maxfreespace) : 0;
    uint32_t grown = growblock(freespace, usable, need);
    maxfreespace += static_cast<int32_t>(grown);
    return grown > 0;
}
