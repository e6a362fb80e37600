// Number and text conversions of the built-in functions, kept free of the
// run-time state so they can be checked alone: STR$, INT, FIX, CHR$,
// the count rules of the string functions and the INSTR search.
#pragma once
#include <cstdint>
#include <string>

// Double to single precision, round to nearest; beyond the single range
// infinity with the sign.
float singleof(double d);

// Toward zero to 32 bits; NaN and magnitudes of 2^31 and more give
// INT32_MIN, the "integer indefinite" a PC's coprocessor stores.
int32_t trunc32(double d);

// STR$ text of x fetched through an operand of type code `type`: integer
// kinds as "%d" of the 16-bit value, everything else as "%f" with the
// zero decimals cut; a leading blank unless x is below 0.
std::string strtext(int type, double x);

// INT and FIX on the argument rounded to single precision, 1e-7 added to
// values not below 0, low 16 bits of the truncated result.
int16_t basicint(double x);
int16_t basicfix(double x);

// CHR$ code: rounded to single, truncated, low 8 bits.
uint8_t chrcode(double x);

// Count of LEFT$, RIGHT$, MID$, STRING$ and SPACE$: above 2048 taken as
// 2048 (where `capped`), truncated, low 16 bits read as signed; a negative
// count is taken as 0.
int32_t countof(double c, bool capped);

// INSTR: 1-based position of t (m bytes) in s (n bytes) from `start`, or 0.
// A t whose first byte is 0 (the empty string included) gives the start
// itself. A start below 1 is taken as 1. A match must lie wholly inside s.
double instrpos(double start, const uint8_t* s, int32_t n, const uint8_t* t, int32_t m);

// TIMER from the seconds since midnight: whole clock ticks at 18.2 per
// second, as a single, divided by 18.2.
float timerseconds(double seconds);
