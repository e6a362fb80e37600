/*
 * Collects printer bytes in memory and appends them to the printer file on a flush; a failed open,
 * write or close drops the batch and records a loss and its errno, which printerok reports once.
 */
#include "printer.h"

#include <cerrno>
#include <cstdio>
#include <string>

static std::string printerpath;
static std::string printerbuf;
static bool printerlost = false;
static int printerlosterr = 0;  // errno of the last failed write

void printersetpath(const std::string& path)
{
    printerpath = path;
}

void printerbyte(uint8_t ch)
{
    if (printerpath.empty()) return;
    printerbuf += static_cast<char>(ch);
    // Flushing at 64 KiB keeps the buffer bounded.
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
    if (!ok) {
        printerlost = true;
        printerlosterr = errno;
    }
    // Cleared even after a failure, so lost bytes are never retried.
    printerbuf.clear();
}

int printerlasterror()
{
    return printerlosterr;
}

bool printerok()
{
    bool ok = !printerlost;
    printerlost = false;
    return ok;
}
