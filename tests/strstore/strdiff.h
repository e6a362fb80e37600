// Differential run of the string store against the reference (strref.cpp):
// a generated string program, as the sequence of store operations the
// statement loop makes for it (assignments, concatenation, MID$, LEFT$,
// RIGHT$, the MID$ statement, INSTR, comparisons, arrays, SUB frames,
// CHAIN with COMMON, FIELD and LSET/RSET, damaged descriptors), runs on
// both; after every statement the values read, the errors raised, the heap
// bytes, the hint and every descriptor table must be the same.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Where the program's choices come from: pick(n) gives 0 .. n-1.
struct strchooser {
    std::function<uint32_t(uint32_t)> pick;
    std::function<bool()> more;  // false ends the program
};

// Runs one program; returns "" when both stores agree throughout, else
// what differed first and after which statement.
std::string strdiffrun(strchooser& c, int maxsteps);

// Choosers from a seed (tests) or from fuzzer bytes.
strchooser seededchooser(uint64_t seed);
strchooser byteschooser(const uint8_t* data, size_t size);
// A seeded chooser that also records in `out` the bytes from which
// byteschooser makes the same choices (a fuzzing seed); it ends the program
// once `cap` bytes are recorded.
strchooser recordingchooser(uint64_t seed, std::vector<uint8_t>& out, size_t cap);
