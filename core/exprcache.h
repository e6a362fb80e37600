// Decoded expression blocks. The statement stream never changes while a
// program runs, so a block whose operands are all plain numbers (global
// scalars, constants, temporaries, one-index elements of global integer
// arrays) is decoded once into instructions that point straight at their
// values; running it again skips the byte decoding and the table checks.
// Everything else runs through the byte-level evaluator as before.
#pragma once
#include <cstdint>

// Decoding off: no block or statement is decoded, no string chain record
// is kept, and the byte-level evaluator and the plain statement handlers
// run everything. The slow paths are the reference the fast ones must
// match; running the tests both ways checks them. Set from KK_NODECODE=1
// at start; a change takes effect from the next load (resetstate, readrt).
extern bool nodecode;

// Runs the expression block at runpoint from its decoded form and leaves
// runpoint after the block. False when the block is not decodable: the
// caller then evaluates it byte by byte.
bool runcachedblock();

// Whole operands (block and reference) from their decoded form: false when
// not decodable, runpoint unchanged.
bool cachedintoperand(int16_t* v);
bool cachednumoperand(double* v);
// IF (statement 202, runpoint after the code): the condition and the jump
// address, runpoint after the statement. When the condition's reference
// cannot be fetched here it returns false with runpoint after the block:
// the caller then reads the reference and the address itself.
bool cachedif(int16_t* v, uint16_t* target);
// An array slot or header may have changed (DIM, a call's array arguments
// and the end of its frame, a load): decoded elements check theirs afresh.
void arrayschanged();
// Forgets every decoded block and statement (the stream or the tables were
// reloaded).
void exprcachereset();

// The byte-level evaluator from the instruction at runpoint to the end byte.
void evalinstrs();
