// Conversions behind STR$, INT, FIX, CHR$, the string counts and INSTR.
#include "core/strconv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const uint8_t* u(const char* s)
{
    return reinterpret_cast<const uint8_t*>(s);
}
int32_t n(const char* s)
{
    return static_cast<int32_t>(std::strlen(s));
}

TEST(Strtext, KindsAndCuts)
{
    struct {
        int type;
        double x;
        const char* text;
    } cases[] = {
        {3, 3, " 3"},
        {3, -2.25, "-2.25"},
        {3, 100, " 100"},
        {3, 2.5, " 2.5"},
        {3, 1.5, " 1.5"},
        {3, static_cast<float>(0.1), " 0.1"},      // six decimals 0.100000
        {3, static_cast<float>(0.0000001), " 0"},  // no nonzero decimal left
        {3, 0, " 0"},
        {32, 1e20, " 100000000000000000000"},  // 21 digits, no exponent
        {10, 123456789, " 123456789"},         // longs take the "%f" path
        {6, 40000.7, " -25536"},               // integer kinds keep 16 bits
        {8, -7, "-7"},
        {70, 32767, " 32767"},
        {32, -0.5, "-0.5"},
        {32, 1e150, " 1e+150"},  // too long for the fixed form
    };
    for (const auto& c : cases) EXPECT_EQ(strtext(c.type, c.x), c.text) << c.type << " " << c.x;
    // The largest magnitudes that keep the fixed form: the "%f" text itself.
    char buf[200];
    std::snprintf(buf, sizeof buf, "%.0f", 1e119);
    EXPECT_EQ(strtext(32, 1e119), std::string(" ") + buf);
    std::snprintf(buf, sizeof buf, "%.0f", -1e119);
    EXPECT_EQ(strtext(32, -1e119), buf);
}

TEST(Basicint, OneE7RuleAndWrap)
{
    struct {
        double x;
        int i, f;
    } cases[] = {
        {2.7, 2, 2},
        {-2.5, -3, -2},
        {-2, -2, -2},
        {-0.5, -1, 0},
        {0.99999994, 1, 1},
        {32768, -32768, -32768},
        {-32769, 32767, 32767},
        {40000, -25536, -25536},
        {0, 0, 0},
        {1e10, 0, 0},
        {NAN, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(basicint(c.x), c.i) << c.x;
        EXPECT_EQ(basicfix(c.x), c.f) << c.x;
    }
}

TEST(Chrcode, LowByte)
{
    EXPECT_EQ(chrcode(65), 65);
    EXPECT_EQ(chrcode(256), 0);
    EXPECT_EQ(chrcode(-1), 255);
    EXPECT_EQ(chrcode(65.9), 65);
}

TEST(Countof, CapAndNegative)
{
    EXPECT_EQ(countof(5000, true), 2048);
    EXPECT_EQ(countof(5000, false), 5000);
    EXPECT_EQ(countof(2.9, true), 2);
    EXPECT_EQ(countof(-3, true), 0);
    EXPECT_EQ(countof(NAN, true), 0);
}

TEST(Instrpos, Table)
{
    struct {
        double start;
        const char* s;
        const char* t;
        double pos;
    } cases[] = {
        {1, "ABCABC", "BC", 2}, {3, "ABCABC", "BC", 5},  {7, "ABCABC", "BC", 0}, {1, "ABC", "", 1},
        {7, "ABC", "", 7},      {1, "ABC", "ABCD", 0},   {1, "ABC", "C", 3},     {0, "ABC", "A", 1},
        {-5, "ABC", "", 1},     {2.5, "ABCABC", "A", 4}, {1e10, "ABC", "A", 0},  {1, "", "A", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(instrpos(c.start, u(c.s), n(c.s), u(c.t), n(c.t)), c.pos) << c.s << " " << c.t;
    // A sought string that starts with a zero byte gives the start.
    EXPECT_EQ(instrpos(2, u("ABC"), 3, u("\0A"), 2), 2);
}

TEST(Timerseconds, WholeTicks)
{
    EXPECT_EQ(timerseconds(0), 0);
    EXPECT_EQ(timerseconds(0.054), 0);  // the first tick comes after 1/18.2 s
    EXPECT_EQ(timerseconds(0.055), static_cast<float>(1 / 18.2));
    EXPECT_EQ(timerseconds(1), static_cast<float>(18 / 18.2));
    EXPECT_EQ(timerseconds(86399.99), static_cast<float>(1572479 / 18.2));
}

}  // namespace
