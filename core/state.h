// Run-time state of the running program: plain global tables and counters,
// created by the loader and read and written by the statement loop and every
// handler. Local views are entry offsets into the same tables, so a bad
// offset can never name memory outside a table.
#pragma once
#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

// Bytes whose storage comes from calloc and whose value-initialisation
// writes nothing, calloc's memory being zero already: the two 64 KB heaps are
// then mapped page by page as a program uses them, instead of all at start-up.
// (Value-initialisation is only ever applied to fresh storage here: the heaps
// are created whole and never grown in place.)
template <class T>
struct zeroedalloc {
    using value_type = T;
    zeroedalloc() = default;
    template <class U>
    zeroedalloc(const zeroedalloc<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        void* p = std::calloc(n, sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <class U>
    void construct(U*) noexcept
    {
    }
    template <class U, class... A>
    void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    template <class U>
    bool operator==(const zeroedalloc<U>&) const noexcept
    {
        return true;
    }
};
using heapbytes = std::vector<uint8_t, zeroedalloc<uint8_t>>;

// ---- statement stream ----
extern std::vector<uint8_t> runtime;  // the stream, two zero bytes, then padding
extern uint16_t runpoint;             // index of the next byte to read
extern uint16_t runpointmax;          // stream length + 10
extern int16_t done;                  // 1 ends the statement loop

// ---- scalar variable tables (globals, then 250 entries for frames) ----
constexpr int subvariablespace = 250;
extern std::vector<int16_t> runtimeintvars;
extern std::vector<int32_t> runtimelongvars;
extern std::vector<float> runtimedvars;
extern std::vector<uint8_t> svindex;  // 6-byte descriptors, svindexmax * 8 bytes
extern uint32_t lruntimeintvars;      // first entry of the running frame's locals
extern uint32_t lruntimelongvars;
extern uint32_t lruntimedvars;
extern uint32_t lsvindex;  // byte offset of local string 0 in svindex
extern int32_t numruntimeintvars;
extern int32_t maxruntimeintvars;
extern int32_t maxruntimedvars;
extern int32_t maxruntimelongvars;
extern int32_t svindexmax;

// ---- constants and literals ----
extern std::vector<int16_t> runtimeintc;
extern std::vector<int32_t> runtimelongc;
extern std::vector<float> runtimefloatc;
extern std::vector<uint8_t> sliteralbuf;   // literal bytes
extern int32_t sliteralbufp;               // their count
extern std::vector<uint8_t> sliteralpbuf;  // 6-byte literal entries
extern int32_t sliteralpbufp, sliteralpbufmax;

// ---- expression temporaries ----
constexpr int maxtemps = 99;
extern std::array<double, maxtemps> statementarea;
extern std::array<int16_t, maxtemps> istatementarea;
constexpr int ssvindexmax = 200;
extern std::vector<uint8_t> ssvindex;  // 6-byte descriptors, ssvindexmax * 8 bytes

// ---- arrays ----
struct arrayheader {
    int16_t atype;        // element type code, 0 = slot unused
    int32_t apointer;     // offset in freespace of the dimension header
    int32_t aend;         // offset one past the last byte
    int16_t adimensions;  // number of dimensions
};
constexpr int maxarrays = 100;
extern std::array<arrayheader, maxarrays> arrayindex;
extern uint32_t larrayindex;  // first array slot of the running frame
extern heapbytes freespace;
extern int32_t freepointer;
extern int32_t maxfreespace;

// ---- SUB and FUNCTION frames ----
struct substuff {
    uint16_t callparmlist;  // stream position of the call's argument list
    int32_t creturn;        // stream position to continue at after the call
    uint16_t parmlist;      // stream position of the callee's parameter count
    uint16_t intold, intnew;
    uint16_t intaold, intanew;
    int32_t freepoint;  // freepointer at the time of the call
    uint16_t strold, strnew;
    uint16_t dold, dnew;
    uint16_t lold, lnew;
};
constexpr int maxsubs = 50;
extern std::array<substuff, maxsubs> runtimesubs;
extern int16_t runtimesubindex;

struct rtfuncheader {
    uint16_t rtfhaddress;  // stream address of the function's header
    int16_t rtfhtype;      // operand type code of the result
};
constexpr int maxuserfuncs = 20;
extern std::array<rtfuncheader, maxuserfuncs> rtuserfuncs;
// Every header address of the loaded image's function table (rtuserfuncs
// keeps the first 20): the error report finds the statements with them.
extern std::vector<uint32_t> imagefuncentries;

// ---- GOSUB and FOR stacks ----
constexpr int maxgosubs = 50;
extern std::array<int32_t, maxgosubs> runtimegosubs;
extern int16_t runtimegosubp;

constexpr int maxfor = 50;  // entries 1..49 hold loops; entry 0 is never used
struct forentry {
    float fortop;
    int16_t fortopi;
    uint16_t fortoptype;  // 1 = integer limit
    float forstep;
    int16_t forstepi;      // integer step, or the sign of a single step
    uint16_t forsteptype;  // 1 = integer step
    int16_t fortype;       // type code of the loop variable
    uint16_t fornumber;    // operand number of the loop variable
    uint32_t forarraypt;   // stream position after the loop variable reference
    uint16_t foryes;       // first statement of the body
    uint16_t forno;        // where to continue when the loop ends
    uint16_t intloop;      // 1: a global integer variable with an integer limit and
                           // step (NEXT's short path)
};
// The eleven fields of a loop are kept together in one record per loop;
// `cfor` is the current copy (the innermost loop).
extern std::array<forentry, maxfor> forstack;
extern forentry cfor;
extern int16_t forindex;

// ---- DATA and COMMON ----
extern int32_t datapointer, firstdatapointer;
extern int32_t endcomint, endcomlong, endcomfloat, endcomarray, endcomstring;

// ---- control and events ----
extern int16_t debuglevel;  // 5 traps errors >= 1000; anything else stops
extern int16_t paintflag, closeflag;
extern int32_t paintaddress, closeaddress;
extern int16_t currentfile;
extern int16_t cprinterflag;
extern std::string commands;  // command-line tail for COMMAND$ (at most 128)
extern std::array<char, 31> windowname;
extern int16_t leftcol, toprow, rightcol, bottomrow;
extern int16_t currentcol, currentrow;
extern int16_t attribute;
extern int16_t charxsize, charysize;

// ---- string store ----
extern heapbytes svdata;  // the string heap
extern uint32_t svdatamax;
extern uint32_t firstemptyblock;
constexpr int32_t maxstringlen = 2048;
constexpr int strbufsize = 2050;  // statement work buffers

// ---- PRINT USING (owned by the formatter) ----
extern int16_t usingp;
extern std::string usingfmt;

// Path of the running program file (for CHAIN relative names and messages).
extern std::string programpath;

// Restores every table and counter to the state before the first load, so
// that one process can load and run several programs (tests, fuzzing).
void resetstate();
