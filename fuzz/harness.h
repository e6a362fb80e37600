// The shared part of the program fuzz targets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The name a fuzzed program file goes by in messages (there is no such file).
inline constexpr const char* fuzzname = "FUZZ.EXE";
// Returns the input as a whole program file (the launcher prefix added), for
// readrtimage, and maps drive C: to an empty scratch folder.
std::vector<uint8_t> fuzzprogram(const uint8_t* data, size_t size);
// After a run: back to the fuzzer's folder, and the scratch folder emptied.
void fuzzcleanup();
