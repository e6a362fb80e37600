// The reference string store (strref.cpp): the same operations as the real
// one in core/strings.cpp, on tables of its own.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "core/core.h"

namespace strref {

extern heapbytes svdata, freespace;
extern uint32_t svdatamax, firstemptyblock;
extern std::vector<uint8_t> svindex, ssvindex, sliteralbuf, sliteralpbuf;
extern uint32_t lsvindex;
extern int32_t svindexmax;

// What the reference raises in place of a run-time error.
struct stop {
    int code;
};

void putstringa(int type, int number, const uint8_t* data, int32_t len);
void putastring(int type, int number, const uint8_t* data, int32_t len, int32_t offset);
void stringtosv(int append, int fromtype, int fromnum, int totype, int tonum, int status,
                int32_t arrayoffset, const uint8_t* data, int32_t len);
void erasestring(uint32_t block, int32_t len);
int32_t readdescriptor(std::span<const uint8_t> tab, uint32_t d, bool temporary, uint8_t* buf);
int32_t descriptorlength(std::span<const uint8_t> tab, uint32_t d, bool temporary);
void literalspan(int number, uint32_t* offset, uint32_t* len);
int comparestring(int t1, int n1, int t2, int n2, const uint8_t* s1, int32_t l1, const uint8_t* s2,
                  int32_t l2);

}  // namespace strref
