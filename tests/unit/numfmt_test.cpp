// The integer and single-precision texts of PRINT and WRITE #.
#include <gtest/gtest.h>

#include "core/numfmt.h"

// With the default second argument, a non-negative number gets a blank in place of a sign and
// every number gets a trailing blank; false gives the bare digits.
TEST(NumFmt, Integer)
{
    EXPECT_EQ(fmtinteger(5), " 5 ");
    EXPECT_EQ(fmtinteger(-5), "-5 ");
    EXPECT_EQ(fmtinteger(0), " 0 ");
    EXPECT_EQ(fmtinteger(123456789), " 123456789 ");
    EXPECT_EQ(fmtinteger(-2, false), "-2");
    EXPECT_EQ(fmtinteger(7, false), "7");
}

// At most seven significant digits are written; an integer of eight digits, or a value below
// 0.0001, goes to exponent form.
TEST(NumFmt, Single)
{
    struct {
        double v;
        const char* bare;
    } cases[] = {
        {0.5, "0.5"},          {100, "100"},       {1234567, "1234567"},
        {12345678, "1.234568e+07"}, {0.00001, "1e-05"}, {-2.5, "-2.5"},
        {123456789, "1.234568e+08"}, {0.1, "0.1"},  {3.5, "3.5"},
        {1.0 / 3, "0.3333333"}, {0, "0"},           {1e-4, "0.0001"},
    };
    for (auto& c : cases) EXPECT_EQ(fmtsingle(c.v, false), c.bare) << c.v;
    EXPECT_EQ(fmtsingle(0.5), " 0.5 ");
    EXPECT_EQ(fmtsingle(-2.5), "-2.5 ");
}
