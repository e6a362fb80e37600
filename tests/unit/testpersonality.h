// Shared state of the unit-test personality and helpers to run programs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern std::string testoutput;  // everything the program printed
extern std::string testkeys;    // keys still to be typed

// Writes an image (prefix of zeros + image bytes) to a temporary file and
// returns its path.
std::string writeprogram(const std::vector<uint8_t>& image);

// Loads and runs a program file; returns the exit status (0 for a normal end).
int runprogram(const std::string& path);
