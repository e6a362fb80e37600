// The number formats of PRINT, PRINT # and WRITE #, and the text-to-number
// conversion of INPUT.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/print.h"

namespace {

std::string single(float v)
{
    char b[numtextsize];
    int n = formatsingle(b, v);
    EXPECT_EQ(static_cast<size_t>(n), std::string(b).size());
    return b;
}

TEST(NumberFormat, SinglePrecisionTexts)
{
    struct { float v; const char* want; } cases[] = {
        {0.5f, "0.5"}, {100.0f, "100"}, {1234567.0f, "1234567"}, {12345678.0f, "1.234568e+07"},
        {0.00001f, "1e-05"}, {-2.5f, "-2.5"}, {0.0f, "0"}, {123456789.0f, "1.234568e+08"},
        {0.0001f, "0.0001"}, {1.0f / 3.0f, "0.3333333"}, {-1e-20f, "-1e-20"}, {3e38f, "3e+38"},
        {1e6f, "1000000"}, {1e7f, "1e+07"},
    };
    for (auto& c : cases) EXPECT_EQ(c.want, single(c.v)) << c.v;
}

TEST(NumberFormat, IntegerKeepsSixteenBitsUnlessLong)
{
    char b[numtextsize];
    formatinteger(b, 7, false);
    EXPECT_STREQ("7", b);
    formatinteger(b, -32768, false);
    EXPECT_STREQ("-32768", b);
    formatinteger(b, 65535, false);  // low 16 bits read as signed
    EXPECT_STREQ("-1", b);
    formatinteger(b, 123456789, true);
    EXPECT_STREQ("123456789", b);
    formatinteger(b, -2147483647 - 1, true);
    EXPECT_STREQ("-2147483648", b);
}

TEST(NumberFormat, BlanksAroundPrintedNumbers)
{
    char b[numtextsize];
    struct { int32_t v; bool islong; const char* want; } ints[] = {
        {5, false, " 5 "}, {-5, false, "-5 "}, {0, false, " 0 "}, {65535, false, "-1 "},
        {123456789, true, " 123456789 "},
    };
    for (auto& c : ints) {
        formatintegerblanks(b, c.v, c.islong);
        EXPECT_STREQ(c.want, b) << c.v;
    }
    struct { float v; const char* want; } singles[] = {
        {5.0f, " 5 "}, {-0.5f, "-0.5 "}, {0.0f, " 0 "}, {-0.0f, " -0 "}, {123456789.0f, " 1.234568e+08 "},
    };
    for (auto& c : singles) {
        formatsingleblanks(b, c.v);
        EXPECT_STREQ(c.want, b) << c.v;
    }
}

TEST(NumberFormat, DosAtofStopsAtTheFirstCharacterThatDoesNotFit)
{
    struct { const char* text; double want; } cases[] = {
        {"12", 12},     {"  -3.5", -3.5},  {"+7", 7},       {"1e3", 1000},   {"2.5E-1", 0.25},
        {"12abc", 12},  {"abc", 0},        {"", 0},         {"1e", 1},       {"1e+", 1},
        {"0x10", 0},    {"inf", 0},        {"nan", 0},      {".5", 0.5},     {"5.", 5},
        {"-", 0},       {"34\"", 34},      {" \t9", 9},
    };
    for (auto& c : cases) EXPECT_DOUBLE_EQ(c.want, dosatof(c.text)) << c.text;
}

}  // namespace
