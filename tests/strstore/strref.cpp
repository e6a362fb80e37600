// The string store as it was before the block-use map and chain records:
// every search walks block by block and every read, free and append follows
// the links. Kept as the reference the differential test compares the store
// with; it works on its own copy of the tables (namespace strref).
#include "tests/strstore/strref.h"

#include <bit>
#include <cstring>

namespace strref {

heapbytes svdata, freespace;
uint32_t svdatamax, firstemptyblock;
std::vector<uint8_t> svindex, ssvindex, sliteralbuf, sliteralpbuf;
uint32_t lsvindex;
int32_t svindexmax;

[[noreturn]] void fail(int n)
{
    throw stop{n};
}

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

inline heapview heap()
{
    uint32_t n = 0;
    if (svdatamax >= 16) {
        n = (svdatamax - 16) / 8 + 1;
        uint32_t fit = static_cast<uint32_t>(svdata.size() / 8);
        if (fit < n) n = fit;
    }
    return {svdata.data(), n};
}
}  // namespace

int32_t readdescriptor(std::span<const uint8_t> tab, uint32_t d, bool temporary, uint8_t* buf)
{
    if (d + 6 > tab.size()) fail(E_STRVAR);
    int32_t len = tab[d + 1] << 8 | tab[d + 2];
    if (len > maxstringlen) len = maxstringlen;
    if (len <= 3 && !temporary) {
        std::memcpy(buf, &tab[d + 3], len);
        buf[len] = 0;
        return len;
    }
    const heapview h = heap();
    uint32_t b = tab[d + 4] << 8 | tab[d + 5];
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

int32_t descriptorlength(std::span<const uint8_t> tab, uint32_t d, bool temporary)
{
    if (d + 6 > tab.size()) fail(E_STRVAR);
    int32_t len = tab[d + 1] << 8 | tab[d + 2];
    if (len > maxstringlen) len = maxstringlen;
    if (len <= 3 && !temporary) return len;
    const heapview h = heap();
    uint32_t b = tab[d + 4] << 8 | tab[d + 5];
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
    if (block < firstemptyblock) firstemptyblock = block;
    const heapview h = heap();
    while (len > 0 && h.ok(block)) {
        uint16_t next = h.link(block);
        h.setlink(block, 0);
        len = len > 6 ? len - 6 : 0;
        if (next <= block) break;
        block = next;
    }
}

// Frees the old value of the descriptor at d (putstringa's rule: follow the
// links until the end mark, whatever the length says).
static void freechain(uint8_t* desc)
{
    int32_t len = desc[1] << 8 | desc[2];
    if (len < 4) return;
    uint32_t b = desc[4] << 8 | desc[5];
    if (b < firstemptyblock) firstemptyblock = b;
    const heapview h = heap();
    while (h.ok(b)) {
        uint16_t next = h.link(b);
        h.setlink(b, 0);
        if (next == 0xFFFF || next <= b) break;
        b = next;
    }
}

// Allocates a chain for a value longer than 3 bytes and records its first
// block in the descriptor. searcherr/nexterr are the caller's error numbers.
static void allocchain(uint8_t* desc, const uint8_t* data, int32_t len, int searcherr, int nexterr)
{
    const heapview h = heap();
    uint32_t block = firstemptyblock;
    bool first = true;
    uint32_t prev = 0;
    int32_t placed = 0;
    if (!h.ok(block)) fail(searcherr);
    for (;;) {
        if (!h.isfree(block)) {
            ++block;
            if (!h.ok(block)) fail(searcherr);
            continue;
        }
        if (first) {
            desc[3] = 0;
            desc[4] = static_cast<uint8_t>(block >> 8);
            desc[5] = static_cast<uint8_t>(block);
            first = false;
        } else {
            h.setlink(prev, static_cast<uint16_t>(block));
        }
        if (len - placed >= 6) {
            std::memcpy(h.text(block), data + placed, 6);
            placed += 6;
        } else {
            copyshare(h.text(block), data + placed, len - placed);
            placed = len;
        }
        // Mark the block used at once so the search below skips it.
        h.setlink(block, 0xFFFF);
        if (placed >= len) {
            firstemptyblock = block + 1;
            return;
        }
        prev = block;
        ++block;
        if (!h.ok(block)) fail(nexterr);
    }
}

static void assign(uint8_t* desc, bool array, const uint8_t* data, int32_t len, int searcherr,
                   int nexterr)
{
    if (array) {
        int32_t old = desc[1] << 8 | desc[2];
        if (old >= 1 && old <= 3)
            std::memset(desc, 0, 6);
        else if (old >= 4)
            erasestring(desc[4] << 8 | desc[5], old);
    } else {
        freechain(desc);
    }
    len &= 0xFFFF;
    desc[0] = 0;
    desc[1] = static_cast<uint8_t>(len >> 8);
    desc[2] = static_cast<uint8_t>(len);
    if (len > 3)
        allocchain(desc, data, len, searcherr, nexterr);
    else if (len > 0)
        std::memcpy(desc + 3, data, len);  // an empty text may come with no buffer
}

void putstringa(int type, int number, const uint8_t* data, int32_t len)
{
    uint32_t d =
        (type == T_LSTR || type == T_LSTRA ? lsvindex : 0) + 6u * static_cast<uint32_t>(number);
    if (6u * number > 8u * static_cast<uint32_t>(svindexmax) || d + 6 > svindex.size())
        fail(E_STRVARNUM);
    // A value longer than the heap could ever hold cannot be stored; the
    // length field keeps only 16 bits, so cut to that first.
    assign(&svindex[d], false, data, len, E_HEAPSEARCH_STRA, E_HEAPNEXT_STRA);
}

void putastring(int, int, const uint8_t* data, int32_t len, int32_t offset)
{
    if (offset < 0 || static_cast<size_t>(offset) + 6 > freespace.size()) fail(E_BADOPERAND);
    if (8 * firstemptyblock > svdatamax - 16) {
        // A nearly full heap is no error by itself: the search below fails
        // with 241 or 525 if the heap really is full.
    }
    assign(&freespace[offset], true, data, len, E_HEAPSEARCH_ASTR, E_HEAPNEXT_ASTR);
}

// Finds a free block from block `from` upward for a temporary (error 244).
static uint32_t findfree(const heapview& h, uint32_t from)
{
    uint32_t b = from;
    while (h.ok(b) && !h.isfree(b)) ++b;
    if (!h.ok(b)) fail(E_HEAPSEARCH_TEMP);
    return b;
}

void stringtosv(int append, int fromtype, int fromnum, int, int tonum, int, int32_t arrayoffset,
                const uint8_t* data, int32_t len)
{
    if (6u * tonum + 6 > ssvindex.size()) fail(E_TEMPDEST);
    uint8_t* dest = &ssvindex[6 * tonum];
    int32_t curlen = dest[1] << 8 | dest[2];
    if (!append && curlen > 0) erasestring(dest[4] << 8 | dest[5], curlen);

    // Gather the source bytes (a temporary never builds from itself, and the
    // source is at most 65535 bytes).
    static uint8_t src[65536 + 8];
    int32_t srclen = 0;
    switch (fromtype) {
        case T_STR:
        case T_LSTR: {
            uint32_t d = (fromtype == T_LSTR ? lsvindex : 0) + 6u * static_cast<uint32_t>(fromnum);
            if (6u * fromnum + 1 > 8u * static_cast<uint32_t>(svindexmax) || d + 6 > svindex.size())
                fail(E_TEMPSRC);
            srclen = strref::readdescriptor(svindex, d, false, src);
            break;
        }
        case T_STRA:
        case T_LSTRA:
            if (arrayoffset < 0 || static_cast<size_t>(arrayoffset) + 6 > freespace.size())
                fail(E_BADOPERAND);
            srclen =
                strref::readdescriptor(freespace, static_cast<uint32_t>(arrayoffset), false, src);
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
            if (srclen > 0) std::memcpy(src, data, srclen);
            break;
        case T_SCONST:
            fail(E_NUMASSTRING);
            return;
        default:
            if (6u * fromnum + 6 > ssvindex.size()) fail(E_TEMPSRC);
            srclen = strref::readdescriptor(ssvindex, 6u * fromnum, true, src);
            break;
    }
    // Reads above are cut to maxstringlen; a temporary keeps at most that.
    int32_t newlen = srclen + (append ? curlen : 0);
    if (newlen > 65535) newlen = 65535;
    dest[0] = 0;
    dest[1] = static_cast<uint8_t>(newlen >> 8);
    dest[2] = static_cast<uint8_t>(newlen);

    const heapview h = heap();
    uint32_t block;
    int pos;  // next byte within the block's 6 data bytes
    if (!append || curlen == 0) {
        if (!append) {
            block = findfree(h, 0);
            dest[3] = 0;
            dest[4] = static_cast<uint8_t>(block >> 8);
            dest[5] = static_cast<uint8_t>(block);
        } else {
            block = dest[4] << 8 | dest[5];
            if (!h.ok(block)) block = findfree(h, 0);
        }
        pos = 0;
    } else {
        // Walk to the end of the current value.
        block = dest[4] << 8 | dest[5];
        int32_t left = curlen;
        while (left > 6) {
            uint16_t next = h.ok(block) ? h.link(block) : 0;
            if (next <= block || !h.ok(next)) break;
            block = next;
            left -= 6;
        }
        pos = left > 6 ? 6 : left;
        if (!h.ok(block)) fail(E_HEAPSEARCH_TEMP);
    }
    int32_t written = 0;
    int32_t towrite = newlen - (append ? curlen : 0);
    while (written < towrite) {
        if (pos == 6) {
            uint32_t next = block + 1;
            if (!h.ok(next)) fail(E_HEAPNEXT_TEMP);
            next = findfree(h, next);
            h.setlink(block, static_cast<uint16_t>(next));
            block = next;
            pos = 0;
        }
        // As much as fits in this block; the block is kept marked used
        // while it fills so the search skips it.
        int32_t n;
        if (pos == 0 && towrite - written >= 6) {
            std::memcpy(h.text(block), src + written, 6);
            n = 6;
        } else {
            n = towrite - written < 6 - pos ? towrite - written : 6 - pos;
            copyshare(h.text(block) + pos, src + written, n);
        }
        pos += n;
        written += n;
        if (h.isfree(block)) h.setlink(block, 0xFFFF);
    }
    if (newlen > 0) h.setlink(block, 0xFFFF);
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
    if (e + 6 > sliteralpbuf.size()) fail(E_LITNUM);
    *offset = sliteralpbuf[e + 1] << 8 | sliteralpbuf[e + 2];
    *len = sliteralpbuf[e + 4] << 8 | sliteralpbuf[e + 5];
    if (*offset + *len > sliteralbuf.size()) fail(E_LITNUM);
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

}  // namespace strref
