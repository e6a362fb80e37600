// Built-in function handlers, grouped by module. Each takes the function id
// and reads its own argument references (see core.h rtfhandler).
#pragma once
#include "core.h"

// Fills the dispatch table `builtins`; called when the state is reset.
void initbuiltins();

// MID$ statement: an assignment whose target is function reference 104.
void rtsmid(const uint8_t* text, int32_t len);
// Padded assignment to a field string (statement 252).
void putsbuffer(int type, int number, const uint8_t* text, int32_t len, int32_t offset);

// Files (EOF, LOC, INPUT$ and the directory listing).
void rtfeof(int id, double* value, uint8_t* buf, int32_t* len);     // 18, 26
void rtfinputd(int id, double* value, uint8_t* buf, int32_t* len);  // 115, 116
void rtfdir(int id, double* value, uint8_t* buf, int32_t* len);     // 110, 111, 112
