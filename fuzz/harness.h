// The shared part of the program fuzz targets.
#pragma once
#include <cstddef>
#include <cstdint>

// Writes the input as a program file and maps drive C: to an empty scratch
// folder; returns the file's path (nullptr when it cannot be written).
const char* fuzzprogram(const uint8_t* data, size_t size);
// After a run: back to the fuzzer's folder, and the scratch folder emptied.
void fuzzcleanup();
