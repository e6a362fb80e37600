// The reset between runs: a second run in the same process sees what a
// fresh process would.
#include <gtest/gtest.h>

#include "core/core.h"
#include "image.h"
#include "testpersonality.h"

TEST(Reset, RndStartsOverWithEachRun)
{
    // PRINT RND: an empty expression block, then function 15 (no arguments).
    testimage a;
    a.stream = {200, 255, 254, 253, 0, 15, 214};
    std::string first, second;
    ASSERT_EQ(runprogram(writeprogram(a.bytes())), 0);
    first = testoutput;
    ASSERT_EQ(runprogram(writeprogram(a.bytes())), 0);
    second = testoutput;
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}
