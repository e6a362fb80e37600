// libFuzzer target: the input bytes are a program image (the launcher prefix
// is added here). It is loaded and run for a bounded number of statements
// on the unit-test personality, once with the decoded fast paths and once
// with decoding off; any crash, sanitizer report or hang is a finding, and
// so is any difference between the two runs (output, how the run ended,
// the error and its position).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/exprcache.h"
#include "core/personality.h"
#include "harness.h"
#include "tests/unit/testpersonality.h"

extern long teststatementbudget;
extern uint32_t teststatementbase;

namespace {

// TIMER counts ticks as the run goes: both runs see the same frozen value.
void frozentimer(int, double* value, uint8_t*, int32_t*)
{
    *value = 0;
}

struct outcome {
    std::string output;
    int stop = -1;  // rtstop's code, -1 when execute returned
    int error = 0;
    int32_t pos = -1;
    bool operator==(const outcome&) const = default;
};

outcome runonce(const uint8_t* data, size_t size, bool off)
{
    nodecode = off;
    resetstate();
    builtins[20] = frozentimer;
    testoutput.clear();
    testkeys = "12\r";
    lastfailure = {};
    // The decoded chains run until the loop's own checks: nothing asks in
    // between, and the budget is counted in statements.
    pollrequest = 0;
    teststatementbase = statementsrun();
    teststatementbudget = 20000;
    outcome o;
    try {
        readrtimage(fuzzname, 0, fuzzprogram(data, size));
        execute(0);
    } catch (const rtstop& s) {
        o.stop = s.code;
    }
    o.output = testoutput;
    o.error = lastfailure.number;
    o.pos = lastfailure.pos;
    fuzzcleanup();
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::time_t before = std::time(nullptr);
    const outcome fast = runonce(data, size, false);
    const outcome slow = runonce(data, size, true);
    nodecode = false;
    // TIME$, DATE$ and RANDOMIZE read the clock's seconds: runs a second
    // apart may differ by right.
    if (!(fast == slow) && std::time(nullptr) == before) {
        std::fprintf(stderr,
                     "decoded and byte-level runs differ:\n"
                     "  decoded:    stop %d, error %d at %d, output %zu bytes\n"
                     "  byte-level: stop %d, error %d at %d, output %zu bytes\n",
                     fast.stop, fast.error, fast.pos, fast.output.size(), slow.stop, slow.error,
                     slow.pos, slow.output.size());
        size_t i = 0;
        while (i < fast.output.size() && i < slow.output.size() && fast.output[i] == slow.output[i])
            ++i;
        std::fprintf(stderr, "  output differs from byte %zu\n", i);
        std::abort();
    }
    return 0;
}
