// Number formatting shared by PRINT, PRINT # and WRITE #, and the printer column.
#pragma once
#include <cstdint>

// Printer column, 1-based, while printer output is on.
extern int16_t pcurrentcol;

constexpr int numtextsize = 32;  // room for any formatted number and its blanks

// Integer format ("%d" of the low 16 bits read as signed, or "%ld" when
// islong): writes the text and a NUL into out, returns its length.
int formatinteger(char* out, int32_t value, bool islong);
// Single-precision format: "%10.7g" of the value with every blank removed.
int formatsingle(char* out, float value);
// The same with the blanks of PRINT: a leading blank unless the value is
// negative, and one trailing blank.
int formatintegerblanks(char* out, int32_t value, bool islong);
int formatsingleblanks(char* out, float value);

// The standard text-to-number conversion of the DOS library: leading blanks,
// an optional sign, digits, a decimal point and an exponent; it stops at the
// first character that does not fit and gives 0 without digits. (No hex,
// infinity or NaN forms, unlike the host's atof.)
double dosatof(const char* text);

// PRINT helpers: write a number on the screen or the printer.
void printinteger(int32_t value, bool islong);
void printfloat(float value);

// PRINT with no items (statement 211): a new line on the screen or printer.
void rtprintnewline();

// TAB (built-in function id 114).
void rtftab(int id, double* value, uint8_t* buf, int32_t* len);
