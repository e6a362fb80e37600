// The string store's own bookkeeping beside the heap, used only by
// core/strings.cpp. svdata itself stays exactly as the linked-block rules
// leave it (links, text, the stale text of freed blocks); this is a faster
// way to find things in it:
// - the block-use map, a bit per block that mirrors "link not 0, 0", so a
//   search for a free block tests 64 blocks at a time;
// - chain records: per descriptor location (a string variable, temporary or
//   array element) the blocks of the chain it last stored, as runs of
//   consecutive blocks, so reads, LEN and frees need not follow the links.
//
// With decoding off (exprcache.h) no record goes live, so every read, free
// and search follows the links.
//
// A record is live only while its chain is intact. Each block remembers the
// record that placed it (`owner`); any write to a block outside the record's
// own operations (a free or write that follows links from a descriptor with
// no live record, as a damaged or copied descriptor would) kills the owner
// first. So a live record whose first block and length equal a descriptor's
// says exactly what following the links from that descriptor would find.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "exprcache.h"
#include "state.h"

namespace strmap {

// Location keys: table (0 svindex, 1 ssvindex, 2 freespace, 3 any other)
// in bits 20 and up, the descriptor's byte offset below.
constexpr uint32_t othertable = 3u << 20;
constexpr uint32_t maxblocks = 64;  // longer chains go unrecorded

struct chainrec {
    uint32_t key;    // descriptor location (keyof) + 1; 0 when empty or dead
    uint32_t desc;   // the descriptor's bytes 1, 2, 4, 5 (length, first block) as stored
    uint16_t first;  // the same as numbers
    uint16_t len;
    uint16_t nb;  // blocks placed; more than maxblocks: not recordable
    uint16_t blk[maxblocks];
    uint8_t text[6 * maxblocks];  // the value, as the blocks hold it (bytes past len: scratch)
};

extern const uint8_t* mapbase;  // the svdata the map was built for
extern size_t mapsize;
extern uint32_t mapmax;  // the svdatamax mapn is worked out for
extern uint32_t mapn;    // usable blocks: first byte at or below svdatamax - 16, inside svdata
extern std::vector<uint64_t> used;   // bit b set: block b's link is not 0, 0
extern std::vector<uint16_t> owner;  // per block: record slot + 1 that placed it, or 0
extern std::vector<chainrec, zeroedalloc<chainrec>> recs;
// Per slot: 1 when its record may have gone live since all were last forgotten.
extern uint8_t livened[];

// Slots: each table has a region of 1024, so a variable and the temporary
// built from it never collide; descriptors 6 bytes apart get slots 3 apart.
constexpr uint32_t nslots = 4 * 1024;

// Builds the map from svdata's links and forgets every record.
void rebuild();
void setlimit();
// Brings the map up to date with svdata and svdatamax.
inline void sync()
{
    if (svdata.data() != mapbase || svdata.size() != mapsize) rebuild();
    if (svdatamax != mapmax) setlimit();
}

inline uint32_t keyof(const uint8_t* tab, uint32_t d)
{
    d &= (1u << 20) - 1;  // tables are smaller than this
    if (tab == svindex.data()) return d;
    if (tab == ssvindex.data()) return 1u << 20 | d;
    if (tab == freespace.data()) return 2u << 20 | d;
    return othertable | d;
}
inline uint32_t slotof(uint32_t key)
{
    return (key >> 20 << 10) | ((key >> 1) & 1023);
}
// The 16-bit word whose bytes in memory are v high byte first.
inline uint16_t rawbe16(uint16_t v)
{
    if constexpr (std::endian::native == std::endian::little)
        v = static_cast<uint16_t>(v << 8 | v >> 8);
    return v;
}

// Copies n bytes (values are short: a library call or a string move
// costs more than the copy).
inline void copytext(uint8_t* d, const uint8_t* s, uint32_t n)
{
    if (n >= 16) {
        uint32_t i = 0;
        for (; i + 16 < n; i += 16) std::memcpy(d + i, s + i, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + n - 8, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        std::memcpy(d, &a, 4);
        std::memcpy(d + n - 4, &b, 4);
    } else {
        for (uint32_t i = 0; i < n; ++i) d[i] = s[i];
    }
}

// Writes v high byte first at p as one 16-bit store (a descriptor's fields
// are read back as words soon after).
inline void putbe16(uint8_t* p, uint32_t v)
{
    uint16_t w = rawbe16(static_cast<uint16_t>(v));
    std::memcpy(p, &w, 2);
}

// A descriptor's length and first block bytes, for comparing with a record.
inline uint32_t descbytes(const uint8_t* desc)
{
    uint16_t a, b;
    std::memcpy(&a, desc + 1, 2);
    std::memcpy(&b, desc + 4, 2);
    return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 16;
}

// The live record for the descriptor at location key, or nullptr. (Records
// whose chains reach past the limit are dropped when the limit falls.)
inline chainrec* findrec(uint32_t key, const uint8_t* desc, uint32_t)
{
    chainrec& r = recs[slotof(key)];
    if (r.key != key + 1 || r.desc != descbytes(desc)) return nullptr;
    return &r;
}

// Starts recording the chain about to be written for location key; the
// record stays dead until endrec.
inline chainrec& beginrec(uint32_t key)
{
    chainrec& r = recs[slotof(key)];
    r.key = 0;
    r.nb = 0;
    return r;
}
// Adds block b, which this operation has just placed, to the record.
inline void addblock(chainrec& r, uint32_t b)
{
    if (r.nb < maxblocks) r.blk[r.nb] = static_cast<uint16_t>(b);
    if (r.nb <= maxblocks) ++r.nb;
    owner[b] = static_cast<uint16_t>(&r - recs.data() + 1);
}
// The chain is complete: the record goes live if it could hold every block.
// data holds the value's bytes from byte `from` on (those before are in the
// record's text already).
inline void endrec(chainrec& r, uint32_t key, uint16_t first, uint16_t len, const uint8_t* data,
                   uint32_t from = 0)
{
    if (key >= othertable || r.nb == 0 || r.nb > maxblocks || nodecode) return;
    copytext(r.text + from, data, len - from);
    r.first = first;
    r.len = len;
    r.desc = static_cast<uint32_t>(rawbe16(len)) | static_cast<uint32_t>(rawbe16(first)) << 16;
    r.key = key + 1;
    livened[slotof(key)] = 1;
}

// A block is about to change outside its record's own operations.
inline void touch(uint32_t b)
{
    if (uint16_t o = owner[b]) recs[o - 1].key = 0;
}

inline void markused(uint32_t b)
{
    used[b >> 6] |= 1ull << (b & 63);
}
inline void markfree(uint32_t b)
{
    used[b >> 6] &= ~(1ull << (b & 63));
}
inline void markrange(uint32_t b, uint32_t count, bool on)
{
    while (count > 0) {
        uint32_t bit = b & 63, k = 64 - bit < count ? 64 - bit : count;
        uint64_t m = (k == 64 ? ~0ull : ((1ull << k) - 1)) << bit;
        if (on)
            used[b >> 6] |= m;
        else
            used[b >> 6] &= ~m;
        b += k;
        count -= k;
    }
}
inline bool isused(uint32_t b)
{
    return used[b >> 6] >> (b & 63) & 1;
}
// True when every block from s to e (both included) is in use.
inline bool allused(uint32_t s, uint32_t e)
{
    uint32_t ws = s >> 6, we = e >> 6;
    uint64_t lo = ~0ull << (s & 63), hi = ~0ull >> (63 - (e & 63));
    if (ws == we) return (~used[ws] & lo & hi) == 0;
    if (~used[ws] & lo) return false;
    for (uint32_t w = ws + 1; w < we; ++w)
        if (~used[w]) return false;
    return (~used[we] & hi) == 0;
}

// The first free block at or above b, or n when there is none below n.
inline uint32_t nextfree(uint32_t b, uint32_t n)
{
    if (b >= n) return n;
    uint32_t w = b >> 6;
    const uint32_t wend = (n - 1) >> 6;
    uint64_t x = ~used[w] & (~0ull << (b & 63));
    while (x == 0) {
        if (++w > wend) return n;
        x = ~used[w];
    }
    uint32_t r = w << 6 | static_cast<uint32_t>(std::countr_zero(x));
    return r < n ? r : n;
}
// The first used block at or above b, or n when there is none below n.
inline uint32_t nextused(uint32_t b, uint32_t n)
{
    if (b >= n) return n;
    uint32_t w = b >> 6;
    const uint32_t wend = (n - 1) >> 6;
    uint64_t x = used[w] & (~0ull << (b & 63));
    while (x == 0) {
        if (++w > wend) return n;
        x = used[w];
    }
    uint32_t r = w << 6 | static_cast<uint32_t>(std::countr_zero(x));
    return r < n ? r : n;
}

// Hands out the free blocks from a starting block up in ascending order, a
// map word at a time. Blocks handed out count as used for the rest of the
// search; flush() writes them into the map (before anything else reads it).
struct freescan {
    uint64_t* u;
    uint32_t w;
    uint32_t n;
    uint64_t x;      // free blocks of word w not yet handed out
    uint64_t taken;  // blocks of word w handed out

    freescan(uint32_t b, uint32_t limit) : u(used.data()), w(b >> 6), n(limit), x(0), taken(0)
    {
        if (b < n)
            x = ~u[w] & (~0ull << (b & 63));
        else
            w = (n + 63) >> 6;
    }
    // The next free block, or n when there is none below n.
    uint32_t next()
    {
        while (x == 0) {
            u[w] |= taken;
            taken = 0;
            if ((++w << 6) >= n) return n;
            x = ~u[w];
        }
        uint32_t r = w << 6 | static_cast<uint32_t>(std::countr_zero(x));
        if (r >= n) return n;
        uint64_t bit = x & (0 - x);
        x ^= bit;
        taken |= bit;
        return r;
    }
    void flush()
    {
        if (taken) u[w] |= taken;
        taken = 0;
    }
};

}  // namespace strmap
