// The string store: 6-byte descriptors, values of up to 3 bytes inline, longer
// values as ascending chains of 8-byte heap blocks (2-byte link, 6 bytes of
// text). No compaction: a chain is freed when its owner gets a new value.
// The heap's bytes are kept exactly as following the links would leave them;
// the block-use map and chain records of strmap.h only find things faster.
//
// Block numbers and lengths come from tables a program can scribble on (an
// array slot reused with another element type), so every walk checks that a
// block lies inside the heap and that chains ascend; a broken chain ends the
// walk instead of running off the heap.
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core.h"
#include "personality.h"
#include "strmap.h"

// The heap as one operation sees it: svdata never changes size while a
// string operation runs, so the limit is worked out once per operation
// (and the compiler need not reload it after every byte it copies).
namespace {
struct heapview {
    uint8_t* p;
    uint32_t nblocks;  // blocks 0 .. nblocks - 1 are usable

    // A usable block: its first byte lies at or below svdatamax - 16 and
    // the block lies inside svdata.
    bool ok(uint32_t b) const { return b < nblocks; }
    // The link is big-endian; one 16-bit access instead of two byte accesses.
    uint16_t raw(uint32_t b) const
    {
        uint16_t r;
        std::memcpy(&r, p + 8 * b, 2);
        return r;
    }
    uint16_t link(uint32_t b) const
    {
        uint16_t r = raw(b);
        if constexpr (std::endian::native == std::endian::little)
            r = static_cast<uint16_t>(r << 8 | r >> 8);
        return r;
    }
    void setlink(uint32_t b, uint16_t l) const
    {
        if constexpr (std::endian::native == std::endian::little)
            l = static_cast<uint16_t>(l << 8 | l >> 8);
        std::memcpy(p + 8 * b, &l, 2);
    }
    bool isfree(uint32_t b) const { return raw(b) == 0; }
    uint8_t* text(uint32_t b) const { return p + 8 * b + 2; }
};

// Copies the 0 to 6 bytes of one block's share: a library call per block
// costs more than the copy itself. Two overlapping moves cover any length
// in 2 to 6, so the length a value ends with (which changes from one value
// to the next) costs the processor few wrong guesses.
inline void copyshare(uint8_t* d, const uint8_t* s, int32_t n)
{
    if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        std::memcpy(d, &a, 4);
        std::memcpy(d + n - 4, &b, 4);
    } else if (n >= 2) {
        uint16_t a, b;
        std::memcpy(&a, s, 2);
        std::memcpy(&b, s + n - 2, 2);
        std::memcpy(d, &a, 2);
        std::memcpy(d + n - 2, &b, 2);
    } else if (n == 1) {
        d[0] = s[0];
    }
}

// The heap as the map last saw it (callers sync first).
inline heapview heap()
{
    return {svdata.data(), strmap::mapn};
}
using namespace strmap;

// Link writes outside a recorded chain's own operations keep the map in step
// and kill the record that owns the block.
inline void setlinkm(const heapview& h, uint32_t b, uint16_t l)
{
    h.setlink(b, l);
    if (l)
        markused(b);
    else
        markfree(b);
}
inline void setlinkslow(const heapview& h, uint32_t b, uint16_t l)
{
    touch(b);
    setlinkm(h, b, l);
}

// Copies the first len bytes of the live record's value into buf.
inline int32_t gather(const chainrec& r, int32_t len, uint8_t* buf)
{
    copytext(buf, r.text, static_cast<uint32_t>(len));
    return len;
}

// How many leading bytes of a and b (n each) are equal.
inline uint32_t samebytes(const uint8_t* a, const uint8_t* b, int32_t n)
{
    int32_t i = 0;
    auto first = [](uint64_t d) {
        return (std::endian::native == std::endian::little ? std::countr_zero(d)
                                                           : std::countl_zero(d)) /
               8;
    };
    uint64_t x, y;
#if defined(__SSE2__)
    // 16 bytes a round: values usually agree up to their last few bytes.
    for (; i + 16 <= n; i += 16) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        uint32_t eq = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(p, q)));
        if (eq != 0xFFFF) return static_cast<uint32_t>(i + std::countr_one(eq));
    }
    if (i == n) return static_cast<uint32_t>(n);
    if (n >= 16) {
        // The last 16 bytes as one overlapping round (those before are equal).
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n - 16));
        __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n - 16));
        uint32_t eq = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(p, q)));
        return static_cast<uint32_t>(eq == 0xFFFF ? n : n - 16 + std::countr_one(eq));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return static_cast<uint32_t>(i + first(x ^ y));
    }
    if (i == n) return static_cast<uint32_t>(n);
    if (n < 8) {
        while (i < n && a[i] == b[i]) ++i;
        return static_cast<uint32_t>(i);
    }
    // The last bytes as one overlapping word (those before it are equal).
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return static_cast<uint32_t>(x == y ? n : n - 8 + first(x ^ y));
}

// Frees a live record's chain: every link to 0, 0 and the map in step.
inline void freerec(const heapview& h, chainrec& r)
{
    uint64_t* u = used.data();
    const uint32_t nb = r.nb;
    uint32_t w = r.blk[0] >> 6;
    uint64_t m = 0;
    for (uint32_t i = 0; i < nb; ++i) {
        uint32_t b = r.blk[i];
        h.setlink(b, 0);
        if (b >> 6 != w) {
            u[w] &= ~m;
            w = b >> 6;
            m = 0;
        }
        m |= 1ull << (b & 63);
    }
    u[w] &= ~m;
    r.key = 0;
}

// A full heap: the operation's own error, or 501 for a heap that grows
// (it has been asked to grow and could not).
[[noreturn]] void heapfull(int err)
{
    rtfatal(heapsgrow ? E_HEAPLIMIT : err);
}

// For a heap that grows, before an operation writes: at least `blocks`
// free blocks above the highest block in use, which any search of the
// operation reaches whatever it frees or where it starts; the heap grows
// first when they are missing. svdata may move here, so no operation holds
// a pointer into it across this call (the map follows it at sync).
void makeroom(uint32_t blocks)
{
    strmap::sync();
    uint32_t n = mapn, b = n;
    while (b > 0 && n - b < blocks && !isused(b - 1)) --b;
    if (n - b >= blocks) return;
    if (moresvdata(8 * (blocks - (n - b)))) strmap::sync();
}

// Blocks a value of len bytes takes (a temporary takes one even when empty).
inline uint32_t blocksfor(int64_t len)
{
    return len <= 6 ? 1 : static_cast<uint32_t>((len + 5) / 6);
}

// erasestring's walk: `len` bytes' worth of blocks from `block`.
void erasewalk(const heapview& h, uint32_t block, int32_t len)
{
    if (block < firstemptyblock) firstemptyblock = block;
    while (len > 0 && h.ok(block)) {
        uint16_t next = h.link(block);
        setlinkslow(h, block, 0);
        len = len > 6 ? len - 6 : 0;
        if (next <= block) break;
        block = next;
    }
}
}  // namespace

int32_t readdescriptor(std::span<const uint8_t> tab, uint32_t d, bool temporary, uint8_t* buf)
{
    if (d + 6 > tab.size()) rtfatal(E_STRVAR);
    const uint8_t* desc = &tab[d];
    int32_t len = desc[1] << 8 | desc[2];
    if (len > maxstringlen) len = maxstringlen;
    if (len <= 3 && !temporary) {
        std::memcpy(buf, desc + 3, len);
        buf[len] = 0;
        return len;
    }
    strmap::sync();
    const heapview h = heap();
    if (const chainrec* r = findrec(keyof(tab.data(), d), desc, h.nblocks)) {
        int32_t got = gather(*r, len, buf);
        buf[got] = 0;
        return got;
    }
    uint32_t b = desc[4] << 8 | desc[5];
    int32_t got = 0;
    // Whole blocks first, then the last block's share.
    while (len - got > 6 && h.ok(b)) {
        std::memcpy(buf + got, h.text(b), 6);
        got += 6;
        uint16_t next = h.link(b);
        if (next <= b) {  // end of chain (0xFFFF is caught by ok)
            buf[got] = 0;
            return got;
        }
        b = next;
    }
    if (got < len && h.ok(b)) {
        copyshare(buf + got, h.text(b), len - got);
        got = len;
    }
    buf[got] = 0;
    return got;
}

const uint8_t* descriptortext(std::span<const uint8_t> tab, uint32_t d, bool temporary,
                              uint8_t* buf, int32_t* len)
{
    if (d + 6 <= tab.size()) {
        const uint8_t* desc = &tab[d];
        int32_t l = desc[1] << 8 | desc[2];
        if (l > maxstringlen) l = maxstringlen;
        if (l > 3 || temporary) {
            strmap::sync();
            if (const chainrec* r = findrec(keyof(tab.data(), d), desc, mapn)) {
                *len = l;
                return r->text;
            }
        }
    }
    *len = readdescriptor(tab, d, temporary, buf);
    return buf;
}

int32_t descriptorlength(std::span<const uint8_t> tab, uint32_t d, bool temporary)
{
    if (d + 6 > tab.size()) rtfatal(E_STRVAR);
    const uint8_t* desc = &tab[d];
    int32_t len = desc[1] << 8 | desc[2];
    if (len > maxstringlen) len = maxstringlen;
    if (len <= 3 && !temporary) return len;
    strmap::sync();
    const heapview h = heap();
    if (findrec(keyof(tab.data(), d), desc, h.nblocks)) return len;
    uint32_t b = desc[4] << 8 | desc[5];
    int32_t got = 0;
    while (len - got > 6 && h.ok(b)) {
        got += 6;
        uint16_t next = h.link(b);
        if (next <= b) return got;
        b = next;
    }
    return got < len && h.ok(b) ? len : got;
}

void erasestring(uint32_t block, int32_t len)
{
    strmap::sync();
    erasewalk(heap(), block, len);
}

// Frees the old value of a variable's descriptor (putstringa's rule: follow
// the links until the end mark, whatever the length says).
static void freechain(const heapview& h, uint8_t* desc, uint32_t key)
{
    int32_t len = desc[1] << 8 | desc[2];
    if (len < 4) return;
    uint32_t b = desc[4] << 8 | desc[5];
    if (b < firstemptyblock) firstemptyblock = b;
    if (chainrec* r = findrec(key, desc, h.nblocks)) {
        freerec(h, *r);
        return;
    }
    while (h.ok(b)) {
        uint16_t next = h.link(b);
        setlinkslow(h, b, 0);
        if (next == 0xFFFF || next <= b) break;
        b = next;
    }
}

// Places data[placed..len) in new blocks above block b, whose 6 bytes are
// full: each block found is linked from the one before and written; the
// last one ends the chain. A full heap stops with nexterr (no block above
// b) or searcherr (none free), leaving what a block-by-block search leaves:
// the blocks placed so far linked, the last of them ending the chain, and b
// itself unlinked if it was free. Returns the last block.
static uint32_t extend(const heapview& h, chainrec& r, uint32_t b, const uint8_t* data,
                       int32_t placed, int32_t len, int searcherr, int nexterr)
{
    const uint32_t n = h.nblocks, start = b;
    freescan scan(b + 1, n);
    const uint16_t tag = static_cast<uint16_t>(&r - recs.data() + 1);
    uint16_t* own = owner.data();
    uint32_t nb = r.nb;
    for (;;) {
        uint32_t next = b + 1 < n ? scan.next() : n;
        if (next >= n) {
            if (b != start) h.setlink(b, 0xFFFF);
            scan.flush();
            r.nb = static_cast<uint16_t>(nb > maxblocks ? maxblocks + 1 : nb);
            heapfull(b + 1 >= n ? nexterr : searcherr);
        }
        if (b == start && !isused(b)) markused(b);
        h.setlink(b, static_cast<uint16_t>(next));
        b = next;
        if (nb < maxblocks) r.blk[nb] = static_cast<uint16_t>(b);
        ++nb;
        own[b] = tag;
        if (len - placed <= 6) break;
        std::memcpy(h.text(b), data + placed, 6);
        placed += 6;
    }
    copyshare(h.text(b), data + placed, len - placed);
    h.setlink(b, 0xFFFF);
    scan.flush();
    r.nb = static_cast<uint16_t>(nb > maxblocks ? maxblocks + 1 : nb);
    return b;
}

// Allocates a chain for a value longer than 3 bytes from firstemptyblock up
// and records its first block in the descriptor. searcherr/nexterr are the
// caller's error numbers.
static void allocchain(const heapview& h, uint8_t* desc, uint32_t key, const uint8_t* data,
                       int32_t len, int searcherr, int nexterr)
{
    const uint32_t n = h.nblocks;
    if (firstemptyblock >= n) heapfull(searcherr);
    uint32_t b = nextfree(firstemptyblock, n);
    if (b >= n) heapfull(searcherr);
    chainrec& r = beginrec(key);
    desc[3] = 0;
    putbe16(desc + 4, b);
    markused(b);
    addblock(r, b);
    if (len > 6) {
        std::memcpy(h.text(b), data, 6);
        h.setlink(b, 0xFFFF);
        b = extend(h, r, b, data, 6, len, searcherr, nexterr);
    } else {
        copyshare(h.text(b), data, len);
        h.setlink(b, 0xFFFF);
    }
    firstemptyblock = b + 1;
    endrec(r, key, static_cast<uint16_t>(desc[4] << 8 | desc[5]), static_cast<uint16_t>(len), data);
}

// Writes a new value (at least 1 byte) over the live record's chain when a
// search from the first block that the freed chain leaves free would hand
// out its blocks again in the same order: they keep their links and take
// the new text, blocks left over are freed and a longer value goes on from
// the last one. The heap ends as freeing and allocating afresh leaves it.
// Returns the last block and in *same how many leading bytes the record's
// text has already; the record is dead until the caller ends it.
static uint32_t rewrite(const heapview& h, chainrec& r, const uint8_t* data, int32_t len,
                        int searcherr, int nexterr, uint32_t* same)
{
    r.key = 0;
    const uint32_t k = r.nb, kn = static_cast<uint32_t>(len + 5) / 6;
    const uint32_t m = kn < k ? kn : k;
    // Blocks whose six bytes already read as the new ones are left alone (a
    // value rebuilt from itself with a little appended changes only its end).
    *same = samebytes(r.text, data, r.len < len ? r.len : len);
    uint32_t i = *same / 6;
    for (; i + 1 < m; ++i) std::memcpy(h.text(r.blk[i]), data + 6 * i, 6);
    const uint32_t last = r.blk[m - 1];
    if (kn > k) {
        std::memcpy(h.text(last), data + 6 * (m - 1), 6);
        return extend(h, r, last, data, 6 * m, len, searcherr, nexterr);
    }
    copyshare(h.text(last), data + 6 * (m - 1), len - 6 * (m - 1));
    if (kn < k) {
        h.setlink(last, 0xFFFF);
        for (uint32_t i = kn; i < k; ++i) {
            h.setlink(r.blk[i], 0);
            markfree(r.blk[i]);
        }
        r.nb = static_cast<uint16_t>(kn);
    }
    return last;
}

static void assign(uint8_t* desc, uint32_t key, bool array, const uint8_t* data, int32_t len,
                   int searcherr, int nexterr)
{
    if (heapsgrow && (len & 0xFFFF) > 3) [[unlikely]]
        makeroom(blocksfor(len & 0xFFFF));
    strmap::sync();
    const heapview h = heap();
    const int32_t old = desc[1] << 8 | desc[2];
    len &= 0xFFFF;
    if (old >= 4 && len >= 4) {
        // The old chain, when a search from where its freeing leaves the
        // hint would find its blocks first, is written over in place.
        chainrec* r = findrec(key, desc, h.nblocks);
        uint32_t first = desc[4] << 8 | desc[5];
        uint32_t s = first < firstemptyblock ? first : firstemptyblock;
        if (r && allused(s, r->blk[r->nb - 1])) {
            desc[0] = 0;
            putbe16(desc + 1, len);
            desc[3] = 0;
            firstemptyblock = s;
            uint32_t same;
            uint32_t b = rewrite(h, *r, data, len, searcherr, nexterr, &same);
            firstemptyblock = b + 1;
            endrec(*r, key, static_cast<uint16_t>(first), static_cast<uint16_t>(len), data + same,
                   same);
            return;
        }
    }
    if (array) {
        if (old >= 1 && old <= 3) {
            std::memset(desc, 0, 6);
        } else if (old >= 4) {
            uint32_t b = desc[4] << 8 | desc[5];
            if (chainrec* r = findrec(key, desc, h.nblocks)) {
                if (b < firstemptyblock) firstemptyblock = b;
                freerec(h, *r);
            } else {
                erasewalk(h, b, old);
            }
        }
    } else {
        freechain(h, desc, key);
    }
    desc[0] = 0;
    putbe16(desc + 1, len);
    if (len > 3)
        allocchain(h, desc, key, data, len, searcherr, nexterr);
    else if (len > 0)
        std::memcpy(desc + 3, data, len);  // an empty text may come with no buffer
}

void putstringa(int type, int number, const uint8_t* data, int32_t len)
{
    uint32_t d =
        (type == T_LSTR || type == T_LSTRA ? lsvindex : 0) + 6u * static_cast<uint32_t>(number);
    if (6u * number > 8u * static_cast<uint32_t>(svindexmax) || d + 6 > svindex.size())
        rtfatal(E_STRVARNUM);
    assign(&svindex[d], keyof(svindex.data(), d), false, data, len, E_HEAPSEARCH_STRA,
           E_HEAPNEXT_STRA);
}

void putastring(int, int, const uint8_t* data, int32_t len, int32_t offset)
{
    if (offset < 0 || static_cast<size_t>(offset) + 6 > freespace.size()) rtfatal(E_BADOPERAND);
    // A nearly full heap is no error by itself: the search fails with 241 or
    // 525 only if the heap really is full.
    assign(&freespace[offset], keyof(freespace.data(), static_cast<uint32_t>(offset)), true, data,
           len, E_HEAPSEARCH_ASTR, E_HEAPNEXT_ASTR);
}

// True when reading this source for a build of temporary tonum reads the
// heap through a live record (left in *rec) or not at all, and raises no error.
static bool plainsource(int fromtype, int fromnum, int tonum, int32_t arrayoffset, uint32_t n,
                        const chainrec** rec)
{
    const uint8_t* d;
    uint32_t key;
    switch (fromtype) {
        case T_STR:
        case T_LSTR: {
            uint32_t o = (fromtype == T_LSTR ? lsvindex : 0) + 6u * static_cast<uint32_t>(fromnum);
            if (6u * fromnum + 1 > 8u * static_cast<uint32_t>(svindexmax) || o + 6 > svindex.size())
                return false;
            d = &svindex[o];
            key = keyof(svindex.data(), o);
            break;
        }
        case T_STRA:
        case T_LSTRA:
            if (arrayoffset < 0 || static_cast<size_t>(arrayoffset) + 6 > freespace.size())
                return false;
            d = &freespace[arrayoffset];
            key = keyof(freespace.data(), static_cast<uint32_t>(arrayoffset));
            break;
        case T_LIT: {
            size_t e = 6u * static_cast<size_t>(fromnum);
            if (e + 6 > sliteralpbuf.size()) return false;
            uint32_t o = sliteralpbuf[e + 1] << 8 | sliteralpbuf[e + 2];
            uint32_t l = sliteralpbuf[e + 4] << 8 | sliteralpbuf[e + 5];
            return o + l <= sliteralbuf.size();
        }
        case T_FUNC:
            return true;
        case T_SCONST:
            return false;
        default:
            if (6u * fromnum + 6 > ssvindex.size() || fromnum == tonum) return false;
            d = &ssvindex[6 * fromnum];
            if ((d[1] | d[2]) == 0) return true;
            *rec = findrec(keyof(ssvindex.data(), 6u * fromnum), d, n);
            return *rec != nullptr;
    }
    int32_t len = d[1] << 8 | d[2];
    if (len <= 3) return true;
    *rec = findrec(key, d, n);
    return *rec != nullptr;
}

// The length stringtosv's source has, read from its descriptor alone (0
// where the source is no string or lies outside its table: the build then
// raises its error), for makeroom.
static int32_t sourcelength(int fromtype, int fromnum, int32_t arrayoffset, int32_t len)
{
    auto desclen = [](const auto& tab, size_t d) {
        return d + 6 <= tab.size() ? tab[d + 1] << 8 | tab[d + 2] : 0;
    };
    switch (fromtype) {
        case T_STR:
        case T_LSTR:
            return desclen(
                svindex, (fromtype == T_LSTR ? lsvindex : 0) + 6u * static_cast<uint32_t>(fromnum));
        case T_STRA:
        case T_LSTRA:
            return arrayoffset < 0 ? 0 : desclen(freespace, static_cast<size_t>(arrayoffset));
        case T_LIT: {
            size_t e = 6u * static_cast<size_t>(fromnum);
            return e + 6 <= sliteralpbuf.size() ? sliteralpbuf[e + 4] << 8 | sliteralpbuf[e + 5]
                                                : 0;
        }
        case T_FUNC:
            return len < 0 ? 0 : len > 65535 ? 65535 : len;
        case T_SCONST:
            return 0;
        default:
            return desclen(ssvindex, 6u * static_cast<size_t>(fromnum));
    }
}

void stringtosv(int append, int fromtype, int fromnum, int, int tonum, int, int32_t arrayoffset,
                const uint8_t* data, int32_t len)
{
    if (6u * tonum + 6 > ssvindex.size()) rtfatal(E_TEMPDEST);
    if (heapsgrow) [[unlikely]] {
        int32_t l = sourcelength(fromtype, fromnum, arrayoffset, len);
        makeroom(blocksfor(l) + (append ? 1 : 0));
    }
    strmap::sync();
    uint8_t* dest = &ssvindex[6 * tonum];
    const uint32_t dkey = keyof(ssvindex.data(), 6u * tonum);
    const heapview h = heap();
    const uint32_t n = h.nblocks;
    int32_t curlen = dest[1] << 8 | dest[2];
    // A fresh build over a live chain that a search from block 0 would hand
    // out again first is written in place (the source must not read the heap
    // other than through a live record, as freeing first could change it).
    chainrec* reuse = nullptr;
    const chainrec* srcrec = nullptr;  // the source's live record, when reuse found one
    if (!append && curlen > 0) {
        uint32_t b = dest[4] << 8 | dest[5];
        if (b < firstemptyblock) firstemptyblock = b;
        if (chainrec* r = findrec(dkey, dest, n)) {
            if (allused(0, r->blk[r->nb - 1]) &&
                plainsource(fromtype, fromnum, tonum, arrayoffset, n, &srcrec))
                reuse = r;
            else
                freerec(h, *r);
        } else {
            erasewalk(h, b, curlen);
        }
    }

    // Gather the source bytes (a temporary never builds from itself, and the
    // source is at most 65535 bytes).
    static uint8_t src[65536 + 8];
    int32_t srclen = 0;
    if (srcrec) {
        srclen =
            srcrec->len > maxstringlen ? maxstringlen : srcrec->len;  // read from its text below
    } else {
        switch (fromtype) {
            case T_STR:
            case T_LSTR: {
                uint32_t d =
                    (fromtype == T_LSTR ? lsvindex : 0) + 6u * static_cast<uint32_t>(fromnum);
                if (6u * fromnum + 1 > 8u * static_cast<uint32_t>(svindexmax) ||
                    d + 6 > svindex.size())
                    rtfatal(E_TEMPSRC);
                srclen = readdescriptor(svindex, d, false, src);
                break;
            }
            case T_STRA:
            case T_LSTRA:
                if (arrayoffset < 0 || static_cast<size_t>(arrayoffset) + 6 > freespace.size())
                    rtfatal(E_BADOPERAND);
                srclen = readdescriptor(freespace, static_cast<uint32_t>(arrayoffset), false, src);
                break;
            case T_LIT: {
                uint32_t o, l;
                literalspan(fromnum, &o, &l);
                if (l > 0) std::memcpy(src, sliteralbuf.data() + o, l);
                srclen = static_cast<int32_t>(l);
                break;
            }
            case T_FUNC:
                srclen = len < 0 ? 0 : len > 65535 ? 65535 : len;
                copytext(src, data, static_cast<uint32_t>(srclen));
                break;
            case T_SCONST:
                rtfatal(E_NUMASSTRING);
                return;
            default:
                if (6u * fromnum + 6 > ssvindex.size()) rtfatal(E_TEMPSRC);
                srclen = readdescriptor(ssvindex, 6u * fromnum, true, src);
                break;
        }
    }
    if (reuse) {
        int32_t newlen = srclen > 65535 ? 65535 : srclen;
        dest[0] = 0;
        putbe16(dest + 1, newlen);
        dest[3] = 0;
        if (newlen == 0) {
            freerec(h, *reuse);
            return;
        }
        const uint8_t* text = srcrec ? srcrec->text : src;
        uint32_t same;
        rewrite(h, *reuse, text, newlen, E_HEAPSEARCH_TEMP, E_HEAPNEXT_TEMP, &same);
        endrec(*reuse, dkey, static_cast<uint16_t>(dest[4] << 8 | dest[5]),
               static_cast<uint16_t>(newlen), text + same, same);
        return;
    }
    // An append continues the temporary's live record, if it has one.
    chainrec* arec = append && curlen > 0 ? findrec(dkey, dest, n) : nullptr;
    int32_t newlen = srclen + (append ? curlen : 0);
    if (newlen > 65535) newlen = 65535;
    dest[0] = 0;
    putbe16(dest + 1, newlen);

    uint32_t block;
    int pos;            // next byte within the block's 6 data bytes
    bool known = true;  // the record holds the chain's blocks so far
    chainrec* r;
    const int32_t towrite = newlen - (append ? curlen : 0);
    if (arec) {
        r = arec;
        r->key = 0;
        block = r->blk[r->nb - 1];
        pos = curlen - 6 * ((curlen + 5) / 6 - 1);
    } else {
        r = &beginrec(dkey);
        if (!append) {
            block = nextfree(0, n);
            if (block >= n) heapfull(E_HEAPSEARCH_TEMP);
            dest[3] = 0;
            putbe16(dest + 4, block);
            pos = 0;
        } else if (curlen == 0) {
            // The block the empty build recorded; something may have taken it since.
            block = dest[4] << 8 | dest[5];
            if (!h.ok(block)) {
                block = nextfree(0, n);
                if (block >= n) heapfull(E_HEAPSEARCH_TEMP);
                known = false;  // the chain does not start where the descriptor says
            }
            touch(block);
            pos = 0;
        } else {
            // Walk to the end of the current value.
            known = false;
            block = dest[4] << 8 | dest[5];
            int32_t left = curlen;
            while (left > 6) {
                uint16_t next = h.ok(block) ? h.link(block) : 0;
                if (next <= block || !h.ok(next)) break;
                block = next;
                left -= 6;
            }
            pos = left > 6 ? 6 : left;
            if (!h.ok(block)) heapfull(E_HEAPSEARCH_TEMP);
            touch(block);
        }
        if (towrite > 0) addblock(*r, block);
    }
    // The rest of the current block, then new blocks from the one above it.
    int32_t written = 0;
    if (towrite > 0 && pos < 6) {
        int32_t k = towrite < 6 - pos ? towrite : 6 - pos;
        copyshare(h.text(block) + pos, src, k);
        written = k;
        if (h.isfree(block)) setlinkm(h, block, 0xFFFF);
    }
    if (written < towrite)
        block = extend(h, *r, block, src, written, towrite, E_HEAPSEARCH_TEMP, E_HEAPNEXT_TEMP);
    if (newlen > 0) {
        setlinkm(h, block, 0xFFFF);
        if (known)
            endrec(*r, dkey, static_cast<uint16_t>(dest[4] << 8 | dest[5]),
                   static_cast<uint16_t>(newlen), src, static_cast<uint32_t>(newlen - towrite));
    }
}

bool concattemp(int fromnum, int tonum, const uint8_t* extra, int32_t n)
{
    // A heap that grows makes its room in stringtosv, which the caller then runs.
    if (heapsgrow || n < 1 || n > 6 * static_cast<int32_t>(maxblocks) ||
        6u * tonum + 6 > ssvindex.size())
        return false;
    const uint32_t o = 6u * static_cast<uint32_t>(fromnum);
    if (o + 1 > 8u * static_cast<uint32_t>(svindexmax) || o + 6 > svindex.size()) return false;
    strmap::sync();
    const heapview h = heap();
    uint8_t* dest = &ssvindex[6 * tonum];
    const uint32_t dkey = keyof(ssvindex.data(), 6u * tonum);
    const uint8_t* vdesc = &svindex[o];
    chainrec* r = findrec(dkey, dest, h.nblocks);
    chainrec* src = findrec(keyof(svindex.data(), o), vdesc, h.nblocks);
    // The build writes the variable's value over exactly the temporary's
    // blocks (so it neither frees nor takes any), which the append goes on from.
    if (!r || !src || (dest[1] | dest[2]) == 0 || src->len > maxstringlen ||
        (src->len + 5u) / 6 != r->nb || !allused(0, r->blk[r->nb - 1]))
        return false;
    const uint32_t first = dest[4] << 8 | dest[5];
    if (first < firstemptyblock) firstemptyblock = first;
    // The new value is the variable's text with extra after it: the extra
    // goes after the text in the variable's record, where nothing is kept,
    // when it fits there.
    const int32_t len1 = src->len, len = len1 + n;
    uint8_t buf[12 * maxblocks];
    uint8_t* text = src->text;
    if (len > static_cast<int32_t>(sizeof src->text)) {
        text = buf;
        copytext(text, src->text, static_cast<uint32_t>(len1));
    }
    copytext(text + len1, extra, static_cast<uint32_t>(n));
    dest[0] = 0;
    putbe16(dest + 1, len);
    dest[3] = 0;
    uint32_t same;
    rewrite(h, *r, text, len, E_HEAPSEARCH_TEMP, E_HEAPNEXT_TEMP, &same);
    endrec(*r, dkey, static_cast<uint16_t>(first), static_cast<uint16_t>(len), text + same, same);
    return true;
}

const uint8_t* literaltext(int number, int32_t* len)
{
    uint32_t o, l;
    literalspan(number, &o, &l);
    if (l > static_cast<uint32_t>(maxstringlen)) l = maxstringlen;
    *len = static_cast<int32_t>(l);
    return sliteralbuf.data() + o;
}

void literalspan(int number, uint32_t* offset, uint32_t* len)
{
    size_t e = 6u * static_cast<size_t>(number);
    if (e + 6 > sliteralpbuf.size()) rtfatal(E_LITNUM);
    *offset = sliteralpbuf[e + 1] << 8 | sliteralpbuf[e + 2];
    *len = sliteralpbuf[e + 4] << 8 | sliteralpbuf[e + 5];
    if (*offset + *len > sliteralbuf.size()) rtfatal(E_LITNUM);
}

int comparestring(int, int, int, int, const uint8_t* s1, int32_t l1, const uint8_t* s2, int32_t l2)
{
    if (l1 > l2) return 2;
    if (l1 < l2) return 1;
    for (int32_t i = 0; i < l1; ++i) {
        if (s1[i] > s2[i]) return 2;
        if (s1[i] < s2[i]) return 1;
    }
    return 0;
}
