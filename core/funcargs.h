// Reading the argument references of a built-in function.
#pragma once
#include <cstdint>

#include "state.h"

// One argument as fetched: a number, or text with a closing zero byte.
struct funcarg {
    int type = 0;
    int number = 0;
    double value = 0;
    int32_t len = 0;
    int32_t offset = 0;  // freespace offset of an array element
    uint8_t text[strbufsize];
};

// Reads one bare operand reference (type byte, 16-bit number, an element's
// indices, a nested function's arguments) and fetches it.
void readfuncarg(funcarg& a);

// Reads one argument reference and delivers it as a number.
double readfuncnumber();

// How deeply function arguments are being read right now, and the limit
// past which readfuncarg refuses a further level (error 533).
int funcargdepth();
constexpr int maxfuncargdepth = 64;
