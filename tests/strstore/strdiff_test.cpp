// The string store agrees with its reference model on generated programs:
// every value, error and heap byte after every statement.
#include "tests/strstore/strdiff.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(StringStoreDiff, GeneratedProgramsAgreeWithTheReference)
{
    // From fixed seeds: the first 25 programs always (however busy or slow
    // the machine), then as many more as about ten seconds allow.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int seed = 1; seed <= 20000 && (seed <= 25 || std::chrono::steady_clock::now() < until);
         ++seed) {
        strchooser c = seededchooser(static_cast<uint64_t>(seed));
        std::string diff = strdiffrun(c, 300);
        ASSERT_EQ("", diff) << "seed " << seed;
    }
}

}  // namespace
