// PRINT USING fields and their numeric output.
#include "core/usingfmt.h"

#include <gtest/gtest.h>

namespace {

// Scans the field from offset 0 and formats x with it, so each case's field is the whole format
// text.
std::string fmtone(const char* field, float x)
{
    return printuinteger(x, scanfield(field, 0));
}

TEST(Usingfield, Scan)
{
    // Scanning from offset 2 skips the literal "ab", and the field stops at 'x'.
    usingfield f = scanfield("ab##.#,#x", 2);
    EXPECT_EQ(f.bytes, "##.#,#");
    EXPECT_EQ(f.l, 5);
    EXPECT_EQ(f.d, 3);
    EXPECT_EQ(f.commas, 1);
    f = scanfield(",,,", 0);
    EXPECT_EQ(f.l, 3);  // commas only: every byte counts
    // A field that starts at the newline end marker is empty, with length 0.
    f = scanfield("#\n", 1);
    EXPECT_EQ(f.bytes, "");
    EXPECT_EQ(f.l, 0);
}

TEST(Usingfield, LiteralEnd)
{
    std::string fmt = usingformat(reinterpret_cast<const uint8_t*>("Total: $###.##"), 14);
    EXPECT_EQ(fmt, "Total: $###.##\n");
    EXPECT_EQ(literalend(fmt, 0), 8u);
    EXPECT_EQ(literalend(fmt, 14), 14u);      // stops at the end marker
    // Outside a field, "." and "," are plain text, so the literal runs up to the end marker at
    // offset 5.
    EXPECT_EQ(literalend("a.b,c\n", 0), 5u);  // "." and "," are literal here
}

TEST(Usingfield, FormatCutAt254)
{
    std::string longfmt(300, 'x');
    std::string fmt = usingformat(reinterpret_cast<const uint8_t*>(longfmt.data()), 300);
    // The 300 bytes are cut to 254, plus the newline marker, which makes 255. A null text with
    // length 0 gives just the marker.
    EXPECT_EQ(fmt.size(), 255u);
    EXPECT_EQ(fmt.back(), '\n');
    EXPECT_EQ(usingformat(nullptr, 0), "\n");
}

// The cases show several rules. Rounding can add a digit (9.96 becomes "10.0"). A result too long
// for its field is cut on the right. A single keeps six decimals and pads the rest with zeros. A
// minus sign takes a digit place.
TEST(Printuinteger, Examples)
{
    struct {
        const char* field;
        float x;
        const char* out;
    } cases[] = {
        {"##.##", 3.14159f, " 3.14"},
        {"##.##", 2.999f, " 3.00"},
        {"#,###", 1234, "1,234"},
        {"#,###", 12, "   12"},
        {"###", -5, " -5"},
        {"##", 2.7f, " 2"},
        {"###.##", 12.5f, " 12.50"},
        {"##.#", 9.96f, "10.0"},
        {"###.#", -9.96f, "-10.0"},
        {"##.#", -9.96f, "-10."},  // too long: cut on the right
        {"##", 1234, "12"},
        {"#,###", -1234, "- 123"},
        {"#.#########", 1.5f, "1.500000000"},  // six decimals, then zeros
        {"#.######", 0.25f, "0.250000"},
        {"#.#", 0.96f, "1.0"},
        {"#.##", 0.995f, "1.00"},  // 0.995 as single is 0.995000
        {"###.##", 99.999f, "100.00"},
        {"#.##", 0.004f, "0.00"},
        {"#.##", 0.005f, "0.01"},
        {"#,#", 5, "  5"},  // no digit before the comma
        {",,", 7, "  "},
        {"", 5, ""},
        {"####", -0.4f, "  -0"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmtone(c.field, c.x), c.out) << c.field << " " << c.x;
}

}  // namespace
