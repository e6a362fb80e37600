#include "printer.h"

#include <cstdio>
#include <string>

static std::string printerpath;
static std::string printerbuf;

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
    if (std::FILE* f = std::fopen(printerpath.c_str(), "abe")) {
        std::fwrite(printerbuf.data(), 1, printerbuf.size(), f);
        std::fclose(f);
    }
    printerbuf.clear();
}
