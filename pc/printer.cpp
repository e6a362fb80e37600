/*
 * Buffers printer bytes in memory and appends them to the host file in batches. A failed open,
 * write or close raises a flag that printerok reports once, then clears.
 */
#include "printer.h"

#include <cstdio>
#include <string>

static std::string printerpath;
static std::string printerbuf;
static bool printerlost = false;

void printersetpath(const std::string& path) { printerpath = path; }

void printerbyte(uint8_t ch)
{
    if (printerpath.empty()) return;
    printerbuf += static_cast<char>(ch);
    if (printerbuf.size() >= 65536) printerflush();
}

void printerflush()
{
    if (printerbuf.empty() || printerpath.empty()) return;
    bool ok = false;
    if (std::FILE* f = std::fopen(printerpath.c_str(), "abe")) {
        ok = std::fwrite(printerbuf.data(), 1, printerbuf.size(), f) == printerbuf.size();
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok) printerlost = true;
    // Cleared even on failure, so a lost batch is never retried.
    printerbuf.clear();
}

bool printerok()
{
    bool ok = !printerlost;
    printerlost = false;
    return ok;
}
