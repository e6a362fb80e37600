// Running programs in-process for the unit tests.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "core/core.h"
#include "testpersonality.h"

std::string writeprogram(const std::vector<uint8_t>& image)
{
    // A per-process counter plus the process id gives each call its own path, so test runs never
    // overwrite each other's files.
    static int serial = 0;
    std::string path =
        "/tmp/kkunit-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".exe";
    std::ofstream f(path, std::ios::binary);
    std::vector<uint8_t> prefix(19697, 0);
    f.write(reinterpret_cast<const char*>(prefix.data()), prefix.size());
    f.write(reinterpret_cast<const char*>(image.data()), image.size());
    // Returning destroys f, which flushes and closes the file before the caller reads it.
    return path;
}

int runprogram(const std::string& path)
{
    resetstate();
    testoutput.clear();
    try {
        readrt(path.c_str(), 0);
        execute(0);
        cleanup();
    } catch (const rtstop& s) {
        std::remove(path.c_str());
        return s.code;
    }
    std::remove(path.c_str());
    return 0;
}
