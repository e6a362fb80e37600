// libFuzzer target: the input bytes are a program image (the launcher prefix
// is added here). It is loaded and run for a bounded number of statements
// on the unit-test personality; any crash, sanitizer report or hang is a
// finding.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "core/personality.h"
#include "harness.h"
#include "tests/unit/testpersonality.h"

extern long teststatementbudget;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file = fuzzprogram(data, size);
    resetstate();
    testoutput.clear();
    testkeys = "12\r";
    teststatementbudget = 20000;
    pollrequest = 1;
    try {
        readrtimage(fuzzname, 0, std::move(file));
        execute(0);
    } catch (const rtstop&) {
    }
    fuzzcleanup();
    return 0;
}
