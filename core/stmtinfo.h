// Statement and function tables for the statement loop, the generic operand
// skipper, kkasm and kkdis. The statement codes and expression operators
// themselves are listed once, in stmtlist.h.
#pragma once
#include <array>
#include <cstdint>

// Operand layout letters, in stream order:
//   b  one raw byte            a  address field (2 skipped bytes, BE 16-bit)
//   w  big-endian 16-bit word  i  integer operand (block + reference)
//   n  numeric operand         s  string operand
//   g  general operand         v  variable operand (store target)
//   r  bare reference (no expression block)
// Whole-statement special layouts (the string is a single capital letter):
//   H  loop head test: form byte; forms 1, 2 add an address field and an i
//   F  loop foot test: form byte, address field; forms 1, 2 add an i
//   C  CALL: address field, argument count byte, one g per argument
//   D  DIM: type byte, array number w, dimension count byte, one g each
//   T  DATA: item text, NUL, address field of the next DATA statement
struct stmtinfo {
    const char* name;    // mnemonic used by kkasm and kkdis; nullptr = unused code
    const char* layout;  // operand layout, letters as above
    const char* what;    // one-line description
    uint8_t flags;       // SF_* below
};

// Statement flags (see stmtlist.h).
enum : uint8_t {
    SF_BREAK = 1,    // a Ctrl-Break check point
    SF_DECODED = 2,  // runs from its decoded form unless decoding is off
};

// The statement codes by name: ST_LET, ST_IF, ...
enum stmtcode : uint8_t {
#define KK_STMT(code, name, mnemonic, layout, handler, flags, what) ST_##name = (code),
#include "stmtlist.h"
};

// Indexed by statement code 0..255.
extern const std::array<stmtinfo, 256> stmttable;

struct funcinfo {
    const char* name;  // mnemonic; nullptr = not a built-in (a user function)
    int8_t nargs;      // bare operand references that follow; -1 = not a built-in
};

// Indexed by function id 0..255 (operand type 253).
extern const std::array<funcinfo, 256> functable;

// Operand type codes (a code + 64 names the running frame's locals).
enum : uint8_t {
    T_SCONST = 1,
    T_STR = 2,
    T_SNG = 3,
    T_SNGA = 4,
    T_STRA = 5,
    T_INT = 6,
    T_INTA = 7,
    T_ICONST = 8,
    T_LNG = 10,
    T_LNGA = 11,
    T_LCONST = 12,
    T_LIT = 31,
    T_DTEMP = 32,
    T_STEMP = 33,
    T_ITEMP = 34,
    T_LSTR = 66,
    T_LSNG = 67,
    T_LSNGA = 68,
    T_LSTRA = 69,
    T_LINT = 70,
    T_LINTA = 71,
    T_LLNG = 74,
    T_LLNGA = 75,
    T_FUNC = 253
};

// True for the array-element type codes, which carry index references.
constexpr bool isarraytype(int t)
{
    return t == 4 || t == 5 || t == 7 || t == 11 || t == 68 || t == 69 || t == 71 || t == 75;
}

// True when a reference of this type delivers text.
inline constexpr bool isstringtype(int t, int num)
{
    // Types 2, 5, 31, 33, 66 and 69 as bits of one mask (one test, not six).
    constexpr uint64_t low = 1ull << 2 | 1ull << 5 | 1ull << 31 | 1ull << 33;
    constexpr uint64_t high = 1ull << (66 - 64) | 1ull << (69 - 64);
    if (static_cast<unsigned>(t) < 64) return (low >> t & 1) != 0;
    if (static_cast<unsigned>(t - 64) < 64) return (high >> (t - 64) & 1) != 0;
    return t == 253 && num >= 100;
}

// Expression operator codes by name: OP_ADD, OP_LT, ...
enum exprcode : uint8_t {
#define KK_EXPROP(code, name, mnemonic) OP_##name = (code),
#include "stmtlist.h"
};

// Expression operator codes and their mnemonics.
struct exprop {
    uint8_t code;
    const char* name;
};
extern const exprop exprops[14];
const char* exprname(uint8_t code);  // nullptr for an unknown operator
