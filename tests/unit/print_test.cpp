// The number formats of PRINT, PRINT # and WRITE #, and the text-to-number
// conversion of INPUT.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/print.h"

namespace {

// Returns formatsingle's text, checking on the way that the count it returns equals the text's
// length.
std::string single(float v)
{
    char b[numtextsize];
    int n = formatsingle(b, v);
    EXPECT_EQ(static_cast<size_t>(n), std::string(b).size());
    return b;
}

// 1e6 keeps its seven digits, while 1e7 needs eight and turns to exponent form; the sign of a tiny
// negative value is kept.
TEST(NumberFormat, SinglePrecisionTexts)
{
    struct {
        float v;
        const char* want;
    } cases[] = {
        {0.5f, "0.5"},
        {100.0f, "100"},
        {1234567.0f, "1234567"},
        {12345678.0f, "1.234568e+07"},
        {0.00001f, "1e-05"},
        {-2.5f, "-2.5"},
        {0.0f, "0"},
        {123456789.0f, "1.234568e+08"},
        {0.0001f, "0.0001"},
        {1.0f / 3.0f, "0.3333333"},
        {-1e-20f, "-1e-20"},
        {3e38f, "3e+38"},
        {1e6f, "1000000"},
        {1e7f, "1e+07"},
    };
    for (auto& c : cases) EXPECT_EQ(c.want, single(c.v)) << c.v;
}

// Values whose digits are written without printf, and their neighbours that
// need printf's rounding or exponent: the text is always printf's.
TEST(NumberFormat, SingleTextsAsPrintfWritesThem)
{
    // The reference is C's %g with seven significant digits, blanks removed; widening a float to
    // double is exact, so printf sees the same value.
    auto printfsingle = [](float v) {
        char wide[64];
        std::snprintf(wide, sizeof wide, "%10.7g", static_cast<double>(v));
        std::string t;
        for (const char* p = wide; *p; ++p)
            if (*p != ' ') t += *p;
        return t;
    };
    const float values[] = {
        0.25f,       -0.25f,     2500.25f,   0.0625f,     0.0001f, 0.00009999f, 0.000125f,
        9999999.0f,  9999999.5f, 1234567.5f, 123456.75f,  0.1f,    -0.1f,       1.0f / 3.0f,
        1e-4f,       1.5e-4f,    8388607.5f, 16777216.0f, -0.0f,   0.0f,        1e7f,
        65535.9375f, 0.5f,       3.0f,       -32768.0f,
    };
    for (float v : values) EXPECT_EQ(printfsingle(v), single(v)) << v;
    // About 200,000 values built from steps that are not exact in binary. The test stops at the
    // first difference, so a broken format reports one value, not thousands.
    for (int i = -20000; i <= 20000; ++i) {
        for (float v : {i * 0.25f, i * 0.1f, i * 1.5f, i / 7.0f, i * 0.001f}) {
            if (printfsingle(v) != single(v)) {
                ADD_FAILURE() << v << ": " << single(v) << " instead of " << printfsingle(v);
                return;
            }
        }
    }
}

// Without the long flag only the low 16 bits count, read as signed, so 65535 is -1; with it the
// whole 32 bits are used, down to -2147483648.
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

TEST(NumberFormat, IntegerTextIsPrintfs)
{
    // Every 16-bit value, and long values around each power of ten and the ends.
    std::vector<int32_t> longs = {0, 1, -1, 2147483647, -2147483647 - 1};
    // For p from 10 to 1e9, takes p - 1, p and p + 1 with both signs, the points where the digit
    // count changes; 1000000001 still fits in 32 bits.
    for (int64_t p = 10; p <= 1000000000; p *= 10) {
        for (int64_t v : {p - 1, p, p + 1}) {
            longs.push_back(static_cast<int32_t>(v));
            longs.push_back(static_cast<int32_t>(-v));
        }
    }
    char b[numtextsize], want[numtextsize];
    // Every 16-bit value in turn; ASSERT stops at the first wrong one.
    for (int32_t v = -32768; v <= 32767; ++v) {
        int n = formatinteger(b, v, false);
        std::snprintf(want, sizeof want, "%d", v);
        ASSERT_STREQ(want, b);
        ASSERT_EQ(static_cast<int>(std::strlen(want)), n) << v;
    }
    for (int32_t v : longs) {
        int n = formatinteger(b, v, true);
        std::snprintf(want, sizeof want, "%ld", static_cast<long>(v));
        ASSERT_STREQ(want, b);
        ASSERT_EQ(static_cast<int>(std::strlen(want)), n) << v;
    }
}

// A blank goes before any number that is not below zero, and one after every number. -0.0 is not
// below zero, so it gets the leading blank while its digits keep the minus.
TEST(NumberFormat, BlanksAroundPrintedNumbers)
{
    char b[numtextsize];
    struct {
        int32_t v;
        bool islong;
        const char* want;
    } ints[] = {
        {5, false, " 5 "},
        {-5, false, "-5 "},
        {0, false, " 0 "},
        {65535, false, "-1 "},
        {123456789, true, " 123456789 "},
    };
    for (auto& c : ints) {
        formatintegerblanks(b, c.v, c.islong);
        EXPECT_STREQ(c.want, b) << c.v;
    }
    struct {
        float v;
        const char* want;
    } singles[] = {
        {5.0f, " 5 "},
        {-0.5f, "-0.5 "},
        {0.0f, " 0 "},
        {-0.0f, " -0 "},
        {123456789.0f, " 1.234568e+08 "},
    };
    for (auto& c : singles) {
        formatsingleblanks(b, c.v);
        EXPECT_STREQ(c.want, b) << c.v;
    }
}

// Leading blanks and tabs are skipped, and the longest prefix that reads as a decimal number is
// taken: "1e" and "1e+" stop before the exponent, "0x10" stops at the x, and inf, nan or a lone
// sign give 0.
TEST(NumberFormat, DosAtofStopsAtTheFirstCharacterThatDoesNotFit)
{
    struct {
        const char* text;
        double want;
    } cases[] = {
        {"12", 12}, {"  -3.5", -3.5}, {"+7", 7}, {"1e3", 1000}, {"2.5E-1", 0.25}, {"12abc", 12},
        {"abc", 0}, {"", 0},          {"1e", 1}, {"1e+", 1},    {"0x10", 0},      {"inf", 0},
        {"nan", 0}, {".5", 0.5},      {"5.", 5}, {"-", 0},      {"34\"", 34},     {" \t9", 9},
    };
    for (auto& c : cases) EXPECT_DOUBLE_EQ(c.want, dosatof(c.text)) << c.text;
}

}  // namespace
