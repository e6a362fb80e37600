// The string store's block-use map and chain records (see strmap.h).
#include "strmap.h"

#include <algorithm>
#include <iterator>

namespace strmap {

const uint8_t* mapbase = nullptr;
size_t mapsize = 0;
uint32_t mapmax = 0xFFFFFFFFu, mapn = 0;
std::vector<uint64_t> used;
std::vector<uint16_t> owner;
std::vector<chainrec, zeroedalloc<chainrec>> recs;
uint8_t livened[nslots];

// Forgets every record. Only the slots that went live are cleared: the
// table's untouched pages stay unmapped, and a reset (every run, every
// fuzz input) does not allocate and clear megabytes again.
static void forgetall()
{
    if (recs.size() != nslots) {
        recs.resize(nslots);
        std::fill(std::begin(livened), std::end(livened), 0);
        return;
    }
    for (uint32_t s = 0; s < nslots; ++s) {
        if (livened[s]) recs[s].key = 0;
        livened[s] = 0;
    }
}

void setlimit()
{
    // A lower limit can cut a recorded chain off: those are walked again.
    uint32_t oldn = mapn;
    mapmax = svdatamax;
    mapn = 0;
    if (svdatamax >= 16) {
        mapn = (svdatamax - 16) / 8 + 1;
        uint32_t fit = static_cast<uint32_t>(mapsize / 8);
        if (fit < mapn) mapn = fit;
    }
    if (mapn < oldn) forgetall();
}

void rebuild()
{
    mapbase = svdata.data();
    mapsize = svdata.size();
    const uint32_t count = static_cast<uint32_t>(mapsize / 8);
    // Bits past the last block read as used, so a search never stops there.
    used.assign(count / 64 + 1, 0);
    for (uint32_t b = 0; b < count; ++b)
        if (svdata[8 * b] | svdata[8 * b + 1]) markused(b);
    for (uint32_t b = count; b < (count / 64 + 1) * 64; ++b) markused(b);
    owner.assign(count, 0);
    // Zeroed storage: a slot's memory is mapped when a record first uses it.
    forgetall();
    mapn = 0;
    setlimit();
}

}  // namespace strmap

void strstorereset()
{
    strmap::mapbase = nullptr;
    strmap::mapsize = 0;
    strmap::sync();
}
