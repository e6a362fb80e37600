// Built-in function handlers, grouped by module. Each takes the function id
// and reads its own argument references (see core.h rtfhandler).
#pragma once
#include "core.h"

// Fills the dispatch table `builtins`; called when the state is reset.
void initbuiltins();

// ---- string functions (strfuncs.cpp) ----
void rtflen(int id, double* value, uint8_t* buf, int32_t* len);     // 5 LEN, 36 text width
void rtfasc(int id, double* value, uint8_t* buf, int32_t* len);     // 1
void rtfval(int id, double* value, uint8_t* buf, int32_t* len);     // 11
void rtfinstr(int id, double* value, uint8_t* buf, int32_t* len);   // 22 with start, 23
void rtfchr(int id, double* value, uint8_t* buf, int32_t* len);     // 101
void rtfright(int id, double* value, uint8_t* buf, int32_t* len);   // 102
void rtfleft(int id, double* value, uint8_t* buf, int32_t* len);    // 103
void rtfmid(int id, double* value, uint8_t* buf, int32_t* len);     // 104
void rtfstr(int id, double* value, uint8_t* buf, int32_t* len);     // 105
void rtfstring(int id, double* value, uint8_t* buf, int32_t* len);  // 106
void rtfspace(int id, double* value, uint8_t* buf, int32_t* len);   // 107
void rtfucase(int id, double* value, uint8_t* buf, int32_t* len);   // 113
// MID$ statement: an assignment whose target is function reference 104;
// reads the target, the start and the count and stores the changed target.
void rtsmid(const uint8_t* text, int32_t len);

// ---- numeric and system functions (numfuncs.cpp) ----
void rtfint(int id, double* value, uint8_t* buf, int32_t* len);         // 3
void rtffix(int id, double* value, uint8_t* buf, int32_t* len);         // 25
void rtfabs(int id, double* value, uint8_t* buf, int32_t* len);         // 24
void rtfsin(int id, double* value, uint8_t* buf, int32_t* len);         // 38
void rtfcos(int id, double* value, uint8_t* buf, int32_t* len);         // 37
void rtftan(int id, double* value, uint8_t* buf, int32_t* len);         // 39
void rtfatn(int id, double* value, uint8_t* buf, int32_t* len);         // 40
void rtfrnd(int id, double* value, uint8_t* buf, int32_t* len);         // 15
void rtftimer(int id, double* value, uint8_t* buf, int32_t* len);       // 20
void rtftime(int id, double* value, uint8_t* buf, int32_t* len);        // 108
void rtfdate(int id, double* value, uint8_t* buf, int32_t* len);        // 109
void rtfcommand(int id, double* value, uint8_t* buf, int32_t* len);     // 118
void rtfgetcurdir(int id, double* value, uint8_t* buf, int32_t* len);   // 120
void rtfgetcurdir1(int id, double* value, uint8_t* buf, int32_t* len);  // 121
void rtffreemem(int id, double* value, uint8_t* buf, int32_t* len);     // 19
void rtfostype(int id, double* value, uint8_t* buf, int32_t* len);      // 21
void rtfpos(int id, double* value, uint8_t* buf, int32_t* len);         // 13
void rtfcsrlin(int id, double* value, uint8_t* buf, int32_t* len);      // 12
// RANDOMIZE (statement 33): reads its operand, seeds from the clock.
void rtrandomize(int code);
// The generator behind RND: 0 to 32767.
void rtsrand(unsigned seed);
int rtrand();

// ---- PRINT USING (printusing.cpp) ----
void rtprintu(int code);   // 226: set the format
void rtprintuc(int code);  // 227, 230: one item

// Padded assignment to a field string (statement 252).
void putsbuffer(int type, int number, const uint8_t* text, int32_t len, int32_t offset);

// Files (EOF, LOC, INPUT$ and the directory listing).
void rtfeof(int id, double* value, uint8_t* buf, int32_t* len);     // 18, 26
void rtfinputd(int id, double* value, uint8_t* buf, int32_t* len);  // 115, 116
void rtfdir(int id, double* value, uint8_t* buf, int32_t* len);     // 110, 111, 112

// ---- graphics statements and functions (graphics.cpp) ----
void screenstmt(int code);     // 20 SCREEN
void linestmt(int code);       // 21 LINE
void circlestmt(int code);     // 23 CIRCLE
void positionstmt(int code);   // 29 window position
void selfontstmt(int code);    // 34 select a font
void mkbitmapstmt(int code);   // 39 create an off-screen bitmap
void selbitmapstmt(int code);  // 40 select a bitmap
void copybitsstmt(int code);   // 41 copy bitmap bits
// A numeric operand read the way every operand may be (a string gives 0).
int anyintoperand();
void paintstmt(int code);                                           // 24 PAINT
void psetstmt(int code);                                            // 25 PSET, 26 PRESET
void getgstmt(int code);                                            // 27 graphics GET
void putgstmt(int code);                                            // 28 graphics PUT
void createfontstmt(int code);                                      // 30 create a font
void palettestmt(int code);                                         // 32 PALETTE
void rtfpoint(int id, double* value, uint8_t* buf, int32_t* len);   // 32 POINT(x, y)
void rtfpoint1(int id, double* value, uint8_t* buf, int32_t* len);  // 33 POINT(n)
void rtffont(int id, double* value, uint8_t* buf, int32_t* len);    // 34 font metric
void rtfsystem(int id, double* value, uint8_t* buf, int32_t* len);  // 35 system value
void rtffontd(int id, double* value, uint8_t* buf, int32_t* len);   // 117 font name

// ---- file dialogs (filedlgstmt.cpp) ----
void filedlgstmt(int code);  // 45 open-file, 46 save-file dialog

// ---- bitmap statements and BMP queries (bitmaps.cpp) ----
void loadbmpstmt(int code);                                          // 35 LOADBITMAP
void storebmpstmt(int code);                                         // 36 STOREBITMAP
void rtfbitmaph(int id, double* value, uint8_t* buf, int32_t* len);  // 41 header query
void rtfbitmapc(int id, double* value, uint8_t* buf, int32_t* len);  // 42 colour-table query

// ---- dialogs (dialogstmt.cpp) ----
void dialogstmt(int code);                                             // 42 dialog
void rtfdlgresult(int id, double* value, uint8_t* buf, int32_t* len);  // 119 dialog result
