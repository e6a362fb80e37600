// The string store agrees with its reference model on generated programs:
// every value, error and heap byte after every statement.
#include "tests/strstore/strdiff.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(StringStoreDiff, GeneratedProgramsAgreeWithTheReference)
{
    // As many programs as about ten seconds allow, from fixed seeds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int seed = 1;
    for (; seed <= 20000 && std::chrono::steady_clock::now() < until; ++seed) {
        strchooser c = seededchooser(static_cast<uint64_t>(seed));
        std::string diff = strdiffrun(c, 300);
        ASSERT_EQ("", diff) << "seed " << seed;
    }
    EXPECT_GT(seed, 20);  // the time allowed covered more than a handful of programs
}

}  // namespace
