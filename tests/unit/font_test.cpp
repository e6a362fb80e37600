// The PC character set tables built from the console fonts: blanks, the
// block and shade characters, and box drawing that joins across cells.
#include "pc/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

namespace {

using Glyph = std::span<const uint8_t>;

int ink(Glyph g)
{
    int n = 0;
    for (uint8_t row : g) n += __builtin_popcount(row);
    return n;
}

bool has_full_row(Glyph g)
{
    for (uint8_t row : g)
        if (row == 0xFF) return true;
    return false;
}

// The columns set in every row: a line that runs through the whole cell.
uint8_t through_columns(Glyph g)
{
    uint8_t all = 0xFF;
    for (uint8_t row : g) all &= row;
    return all;
}

TEST(Font, EverySizeIsAPcCharacterSet)
{
    struct {
        const char* name;
        const uint8_t* rows;
        size_t height;
    } sizes[] = {
        {"8x8", &pcfont8x8[0][0], 8},
        {"8x14", &pcfont8x14[0][0], 14},
        {"8x16", &pcfont8x16[0][0], 16},
    };
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.name);
        auto glyph = [&](int code) { return Glyph(s.rows + code * s.height, s.height); };
        // Only code 0, the space and the no-break space are blank.
        for (int code = 0; code < 256; ++code)
            EXPECT_EQ(ink(glyph(code)) == 0, code == 0 || code == 0x20 || code == 0xFF) << code;
        EXPECT_EQ(ink(glyph(0xDB)), 8 * static_cast<int>(s.height));
        EXPECT_FALSE(std::ranges::equal(glyph('A'), glyph('B')));
        EXPECT_LT(ink(glyph(0xB0)), ink(glyph(0xB1)));
        EXPECT_LT(ink(glyph(0xB1)), ink(glyph(0xB2)));
        EXPECT_EQ(glyph(0xDC).front(), 0);  // lower half block
        EXPECT_EQ(glyph(0xDC).back(), 0xFF);
        for (int code : {0xC4, 0xCD, 0xC5}) EXPECT_TRUE(has_full_row(glyph(code))) << code;
        for (int code : {0xB3, 0xBA, 0xC5}) EXPECT_NE(through_columns(glyph(code)), 0) << code;
        // The cross runs its vertical stroke in the line's columns, so the two join.
        EXPECT_EQ(through_columns(glyph(0xC5)), through_columns(glyph(0xB3)));
    }
}

}  // namespace
