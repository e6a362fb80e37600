// Decoded expression blocks and statements, as exprcache.cpp builds them and
// the statement loop runs them (see exprcache.h for the contract). Internal
// to the core: only exprcache.cpp and execute.cpp include it.
//
// A block (centry) is keyed by the stream position of its start byte and
// holds its instructions (cinstr), each with a handler specialised for its
// operator and operand kinds, and the reference that follows the block. A
// statement (cstmt) of the kinds the loop runs without its dispatch
// (assignment, IF, NEXT, PRINT to the screen) is keyed by the position of its
// code and names its blocks and the statements that follow it.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "core.h"
#include "exprcache.h"
#include "funcargs.h"

namespace decoded {

// Operand kinds. Constants are copied into the instruction and read
// through the same pointers as variables.
enum : uint8_t {
    K_F32,   // single: a global single variable
    K_I16,   // 16-bit integer: global integer variable, integer temporary, constant
    K_F64,   // double: floating temporary, constant
    K_ELEM,  // element of a global integer array with one index
    K_LEN,   // LEN of a global string variable (slot: the variable)
};
constexpr int nkinds = 5;

struct cref {
    uint8_t kind = 0;
    uint16_t slot = 0;            // K_ELEM: the array slot
    const void* p = nullptr;      // K_F32, K_I16, K_F64: the value
    const int16_t* ip = nullptr;  // K_ELEM: the index (a variable, temporary or constant)
    int16_t ci = 0;               // integer constant
    double c = 0;                 // floating constant
    // K_ELEM: the array's checks as of `stamp` (see elementoffset).
    mutable uint64_t stamp = 0;
    mutable uint32_t estart = 0;  // offset of element 0
    mutable uint32_t ecount = 0;  // indexes 0 .. ecount - 1 are in order
    mutable uint32_t eend = 0;    // the array's end
};

// A handler runs its instruction and goes on to the next (see exprcache.cpp).
struct cinstr;
using handler = void (*)(const cinstr&);

struct cinstr {
    handler fn;
    uint8_t op, mode, d;
    uint8_t intres;      // floating instruction: the result goes to the integer temporary
    uint16_t start;      // stream position of the instruction
    uint8_t dneg = 0;    // integer division by a constant: the divisor is negative
    uint8_t rtype = 0;   // concatenation: the right operand's type (T_STR, T_LIT, or T_FUNC
                         // for CHR$ of r)
    uint64_t magic = 0;  // and 2^32 / |divisor| + 1
    cref l, r;
};

struct centry {
    std::vector<cinstr> code;  // never resized after decoding: the references point into it;
                               // the last is the end marker
    uint16_t end = 0;          // stream position after the end byte, or of the first
                               // instruction left to the byte-level evaluator (tail)
    uint8_t tail = 0;          // the block goes on with instructions that are not decoded
    uint16_t refend = 0;       // stream position after the reference that follows
    uint8_t refok = 0;         // that reference is a plain number too
    uint8_t reftype = 0;       // its type code
    uint8_t refint = 0;        // that type is fetched as an integer by an assignment
    cref ref;                  // as an integer operand (refint) or a floating one
    cref fref;
    int32_t target = -1;  // IF: the address after the reference, -1 until read, -2 none
};

extern std::vector<uint16_t>
    blockmap;  // per stream position: 0 unknown, 1 not decodable, k + 2 entry k
extern std::vector<centry*> entries;

centry* slowlookup(uint32_t at);

// The decoded block at stream position `at`, or nullptr.
inline centry* lookup(uint32_t at)
{
    if (at < blockmap.size()) [[likely]] {
        uint16_t k = blockmap[at];
        if (k > 1) return entries[k - 2];
        if (k == 1) return nullptr;
    }
    return slowlookup(at);
}

// ---- fetching ----

extern uint64_t arraystamp;  // changed by arrayschanged(); never 0, never wraps

// The offset of an element of a global integer array, located as
// pointtoarrayelement does; -1 when that would raise an error. (With the
// header's start at or above 0 the unsigned comparisons are the signed
// ones of pointtoarrayelement, and a negative index is above any bound.)
// The header's checks are made once and kept in the reference until an
// array slot or header may have changed (arrayschanged); the index is
// checked every time, and the end against the variable area's size.
int32_t elementcheck(const cref& r);

[[gnu::always_inline]] inline int32_t elementoffset(const cref& r)
{
    if (r.stamp != arraystamp) [[unlikely]]
        return elementcheck(r);
    const uint32_t index = static_cast<uint32_t>(static_cast<int32_t>(*r.ip));
    if (index >= r.ecount || r.eend > freespace.size()) return -1;
    return static_cast<int32_t>(index * 2 + r.estart);
}

// LEN(s) of global string variable r.slot, as rtflen delivers it through
// getdata; false when that would raise an error.
inline bool strlength(const cref& r, int32_t& len)
{
    uint32_t d = 6u * r.slot;
    if (d > 8u * static_cast<uint32_t>(svindexmax) || d + 6 > svindex.size()) return false;
    if (funcargdepth() + 1 > maxfuncargdepth) return false;
    len = descriptorlength(svindex, d, false);
    return true;
}

inline bool element(const cref& r, int16_t& v)
{
    int32_t off = elementoffset(r);
    if (off < 0) return false;
    std::memcpy(&v, &freespace[off], 2);
    return true;
}

// A floating instruction's operand as a double (fetchnum's values).
template <int K>
inline bool getf(const cref& r, double& v)
{
    if constexpr (K == K_F32)
        v = *static_cast<const float*>(r.p);
    else if constexpr (K == K_I16)
        v = *static_cast<const int16_t*>(r.p);
    else if constexpr (K == K_F64)
        v = *static_cast<const double*>(r.p);
    else if constexpr (K == K_ELEM) {
        int16_t x;
        if (!element(r, x)) return false;
        v = x;
    } else {
        int32_t len;
        if (!strlength(r, len)) return false;
        v = static_cast<float>(len);
    }
    return true;
}

// An integer instruction's operand (fetchint's values).
template <int K>
inline bool geti(const cref& r, int16_t& v)
{
    if constexpr (K == K_F32)
        v = toint16(*static_cast<const float*>(r.p));
    else if constexpr (K == K_I16)
        v = *static_cast<const int16_t*>(r.p);
    else if constexpr (K == K_F64)
        v = toint16(*static_cast<const double*>(r.p));
    else if constexpr (K == K_ELEM)
        return element(r, v);
    else {
        int32_t len;
        if (!strlength(r, len)) return false;
        v = toint16(static_cast<float>(len));
    }
    return true;
}

inline bool getfany(const cref& r, double& v)
{
    switch (r.kind) {
        case K_F32:
            return getf<K_F32>(r, v);
        case K_I16:
            return getf<K_I16>(r, v);
        case K_F64:
            return getf<K_F64>(r, v);
        case K_ELEM:
            return getf<K_ELEM>(r, v);
        default:
            return getf<K_LEN>(r, v);
    }
}

inline bool getiany(const cref& r, int16_t& v)
{
    switch (r.kind) {
        case K_F32:
            return geti<K_F32>(r, v);
        case K_I16:
            return geti<K_I16>(r, v);
        case K_F64:
            return geti<K_F64>(r, v);
        case K_ELEM:
            return geti<K_ELEM>(r, v);
        default:
            return geti<K_LEN>(r, v);
    }
}

// Runs the block's instructions and leaves runpoint after its end byte.
[[gnu::always_inline]] inline void runinstrs(const centry& e)
{
    const cinstr& first = e.code.front();
    first.fn(first);
}

// ---- statements ----

// What a decoded statement is. A decoded assignment's kind is
// S_ASSIGN + 3 * (how its value is fetched, A_*) + (where it goes, D_*).
enum : uint8_t {
    S_OTHER,        // any other statement: the statement loop's dispatch runs it
    S_ASSIGNBYTES,  // assignment whose operands are not both plain numbers
    S_IFBYTES,      // IF whose condition is not decoded
    S_IF,           // IF of a decoded condition
    S_NEXT,
    S_PRINTBYTES,  // PRINT to the screen of anything else: the statement loop's dispatch runs it
    S_PRINTLIT,    // PRINT to the screen of a string literal
    S_PRINTNUM,    // PRINT to the screen of a decoded global single or integer variable
    S_ASSIGNSTR,   // a string temporary (num) to a global string variable (target)
    S_ASSIGN,
};
enum : uint8_t {
    A_I16,   // integer variable, temporary or constant
    A_ELEM,  // integer array element
    A_F64,   // floating temporary or constant
    A_F32,   // single variable
    A_NUM,   // anything else fetched as a number (LEN)
};
enum : uint8_t { D_SNG, D_INT, D_ELEM };
// Kinds after the assignments: statements of the chain that are no
// assignment (their numbers stay clear of S_ASSIGN's 15).
enum : uint8_t {
    S_GOSUB = S_ASSIGN + 16,  // target: the routine
    S_RETURN,
    S_PSET,  // PSET and PRESET (code), opnd: x, y, colour
    S_LINE,  // opnd: x1, y1, x2, y2, colour, style; bytes: the two steps, the box
};

// A statement's runner (execute.cpp) runs it and goes on to the next
// statement's runner itself; `depth` bounds how many run before the chain
// returns to its loop. A fresh statement's runner picks its own first.
struct cstmt;
using srunner = void (*)(cstmt*, uint32_t depth);
void firstrun(cstmt* s, uint32_t depth);

struct cstmt {
    uint8_t kind = S_OTHER;
    uint8_t dstcode = 0;          // assignment: the destination block has instructions
    uint16_t pos = 0xffff;        // stream position of the statement code
    uint16_t after = 0;           // stream position after the statement
    uint16_t target = 0;          // IF: the jump address; PRINT of a literal: its number;
                                  // string assignment: the variable
    uint16_t num = 0;             // string assignment: the temporary
    uint8_t code = 0;             // PRINT: the statement code (200, 206 or 209)
    const centry* src = nullptr;  // assignment: the value's block; IF: the condition's
    const centry* dst = nullptr;  // assignment: the destination's block
    cstmt* next = nullptr;        // the statement at `after`, once looked up
    cstmt* jump = nullptr;        // IF: the statement at `target`, once looked up;
                                  // NEXT: the statement last gone on to
    uint16_t jumppos = 0xffff;    // NEXT: the position of `jump` (it may be otherstmt)
    // Superinstructions: the operands' values, read straight (set by the runner's pick).
    const void* pa = nullptr;
    const void* pb = nullptr;
    void* pv = nullptr;
    const cinstr* ins = nullptr;  // the one instruction of the value's or condition's block
    const centry* opnd[6] = {};   // PSET, LINE: the operands' blocks
    uint8_t bytes[3] = {};        // LINE: the steps and the box
    srunner run = firstrun;
};

extern std::vector<uint16_t> stmtmap;  // per stream position: 0 unknown, 1 other, k + 2 entry k
extern std::vector<cstmt*> stmts;
extern cstmt otherstmt;  // every position that holds no decoded statement

cstmt* slowstmtat(uint32_t at);

// The statement whose code is at stream position `at`: never nullptr (kind
// S_OTHER for anything the loop dispatches itself, and past the stream).
inline cstmt* stmtat(uint32_t at)
{
    if (at < stmtmap.size()) [[likely]] {
        uint16_t k = stmtmap[at];
        if (k > 1) return stmts[k - 2];
        if (k == 1) return &otherstmt;
    }
    return slowstmtat(at);
}

}  // namespace decoded
