// Shared state of the unit-test personality and helpers to run programs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern std::string testoutput;  // everything the program printed
extern std::string testkeys;    // keys still to be typed

// Requests a host with ON PAINT and ON CLOSE makes: at the call-th call of
// breakcheck since the last run started, flag a repaint (which 0) or a close
// (1); the handler then runs before the next statement.
struct testrequest {
    long call;
    int which;
};
extern std::vector<testrequest> testrequests;
// Requests flagged while INPUT waits, before the line is read; handlers
// then run where the wait allows it.
extern std::vector<int> testinputrequests;
// Heap growth as the Windows runtime grows them (heapsgrow set by the test):
// the number of times each heap grew in the last run.
extern int testsvgrowths, testfreegrowths;

// Writes an image (prefix of zeros + image bytes) to a temporary file and
// returns its path.
std::string writeprogram(const std::vector<uint8_t>& image);

// Loads and runs a program file; returns the exit status (0 for a normal end).
int runprogram(const std::string& path);
