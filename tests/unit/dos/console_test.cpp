// The DOS console on the virtual screen: control codes, wrap, the pending
// scroll at the bottom-right cell, scroll areas, LOCATE and COLOR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "core/print.h"
#include "dos/console.h"
#include "pc/video.h"

namespace {

class Console : public ::testing::Test {
protected:
    void SetUp() override
    {
        videoreset();
        consolereset();
    }
    // Writes text through cprint2 as PRINT does, carrying the pending state.
    static void out(const std::string& s)
    {
        for (unsigned char c : s)
            pendingscroll = static_cast<int16_t>(cprint2(attribute, c, pendingscroll));
    }
    static std::string row(int r)  // 1-based screen row, trailing blanks dropped
    {
        std::string t;
        for (int c = 0; c < videocols; ++c)
            t += static_cast<char>(pcvideo.cells[(r - 1) * videocols + c].ch);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }
    static void cursor(int* r, int* c)  // 1-based
    {
        videogetcursor(r, c);
        ++*r;
        ++*c;
    }
};

TEST_F(Console, NewLineCodesBothStartTheNextLine)
{
    out("AB\rCD\nEF");
    EXPECT_EQ("AB", row(1));
    EXPECT_EQ("CD", row(2));
    EXPECT_EQ("EF", row(3));
}

TEST_F(Console, ControlCodesThatAreGlyphs)
{
    out(std::string("\x08\x09\x1c\x01", 4));
    // Backspace and tab are written as glyphs, 28 as a blank.
    EXPECT_EQ(8, pcvideo.cells[0].ch);
    EXPECT_EQ(9, pcvideo.cells[1].ch);
    EXPECT_EQ(32, pcvideo.cells[2].ch);
    EXPECT_EQ(1, pcvideo.cells[3].ch);
    int r, c;
    cursor(&r, &c);
    EXPECT_EQ(5, c);
}

TEST_F(Console, CursorCodesStopAtTheWindowEdges)
{
    rtscrollarea(10, 5, 20, 8);
    rtlocate(5, 10, 1);
    out("\x1d\x1e");  // left and up at the top-left corner: no move
    int r, c;
    cursor(&r, &c);
    EXPECT_EQ(5, r);
    EXPECT_EQ(10, c);
    out("\x1f\x1f\x1f\x1f\x1f");  // down stops on the bottom row
    cursor(&r, &c);
    EXPECT_EQ(8, r);
    out("X\x1d\x1dY");
    EXPECT_EQ("         Y", row(8));
}

TEST_F(Console, HomeAndClearActInsideTheWindow)
{
    out("OUTSIDE");
    rtscrollarea(1, 3, 80, 5);
    rtlocate(4, 5, 1);
    out("IN\x0b"
        "H");
    EXPECT_EQ("H", row(3));
    out("\x0c");
    EXPECT_EQ("OUTSIDE", row(1));
    EXPECT_EQ("", row(3));
    EXPECT_EQ("", row(4));
    int r, c;
    cursor(&r, &c);
    EXPECT_EQ(3, r);
    EXPECT_EQ(1, c);
}

TEST_F(Console, FullBottomLineScrollsOnlyWhenMoreOutputArrives)
{
    rtlocate(25, 1, 1);
    out("top");
    rtlocate(1, 1, 1);
    out("first");
    rtlocate(25, 1, 1);
    out(std::string(80, 'x'));
    int r, c;
    cursor(&r, &c);
    EXPECT_EQ(25, r);
    EXPECT_EQ(80, c);
    EXPECT_EQ(1, pendingscroll);
    EXPECT_EQ("first", row(1));  // nothing scrolled yet
    out("\r");                   // the new line scrolls exactly once
    EXPECT_EQ(std::string(80, 'x'), row(24));
    EXPECT_EQ("", row(25));
    cursor(&r, &c);
    EXPECT_EQ(25, r);
    EXPECT_EQ(1, c);
    EXPECT_EQ(0, pendingscroll);
}

TEST_F(Console, PrintableAfterAFullBottomLineScrollsOnceAndStartsTheLine)
{
    rtlocate(25, 1, 1);
    out(std::string(80, 'x') + "y");
    EXPECT_EQ(std::string(80, 'x'), row(24));
    EXPECT_EQ("y", row(25));
}

TEST_F(Console, LineEndRightAfterAWrapIsAbsorbed)
{
    out(std::string(80, 'a') + "\r" + "b");
    EXPECT_EQ(std::string(80, 'a'), row(1));
    EXPECT_EQ("b", row(2));
    EXPECT_EQ("", row(3));
}

TEST_F(Console, ScrollAreaScrollsOnlyItsRows)
{
    out("keep");
    rtscrollarea(1, 5, 80, 10);
    rtlocate(10, 1, 1);
    out("L10\rL11");
    EXPECT_EQ("keep", row(1));
    EXPECT_EQ("L10", row(9));
    EXPECT_EQ("L11", row(10));
    EXPECT_EQ("", row(11));
}

TEST_F(Console, NarrowWindowWrapsAtItsRightEdge)
{
    rtscrollarea(5, 1, 8, 25);
    rtlocate(1, 5, 1);
    out("ABCDEF");
    EXPECT_EQ("    ABCD", row(1));
    EXPECT_EQ("    EF", row(2));
}

TEST_F(Console, LocateOutsideTheWindowIsIgnoredAndKeepsThePendingState)
{
    rtlocate(25, 80, 1);
    out("z");
    ASSERT_EQ(1, pendingscroll);
    rtlocate(26, 1, 1);
    rtlocate(1, 81, 1);
    rtlocate(-1, 1, 1);
    EXPECT_EQ(1, pendingscroll);
    int r, c;
    cursor(&r, &c);
    EXPECT_EQ(25, r);
    EXPECT_EQ(80, c);
    rtlocate(2, 3, 0);
    EXPECT_EQ(0, pendingscroll);
    EXPECT_FALSE(pcvideo.cursorvisible);
}

TEST_F(Console, LocateRowZeroWritesOffTheScreenAndWrapsBackOn)
{
    rtlocate(0, 79, 1);
    out("abc");  // two cells above the screen, then the wrap reaches row 1
    EXPECT_EQ("c", row(1));
}

TEST_F(Console, ClsClearsBelowTheMenuBarWithTheAttribute)
{
    out("text");
    rtscrollarea(1, 5, 80, 10);
    int fg = 14, bg = 1;
    rtcolormax(&fg, &bg);
    proccls();
    EXPECT_EQ("", row(1));
    EXPECT_EQ(0x1E, pcvideo.cells[0].attr);
    EXPECT_EQ(0x1E, pcvideo.cells[24 * 80 + 79].attr);
    int r, c;
    cursor(&r, &c);
    EXPECT_EQ(1, r);
    EXPECT_EQ(1, c);
}

TEST_F(Console, ColorComposesTheAttribute)
{
    struct {
        int code;
        double fg;
        int bg;
        int attr;
        int fore;
        int back;
    } cases[] = {
        {228, 31, 1, 159, 7, 1},   // blink, background 1, bright, 7
        {22, 40, 0, 0x98, 0, 1},   // 40 -> 24 -> blink, bright, colour 0; keeps background 1
        {228, 4, 12, 0x44, 4, 4},  // background above 7 loses 8
        {228, 15.9, 0, 15, 7, 0},  // the foreground is truncated
    };
    for (auto& c : cases) {
        rtcolor(c.code, c.fg, c.bg);
        EXPECT_EQ(c.attr, attribute & 0xFF) << c.fg;
        EXPECT_EQ(c.fore, forergb) << c.fg;
        EXPECT_EQ(c.back, backrgb) << c.fg;
    }
    rtcolor(228, 2, 3);
    rtcolor(22, 5, 0);  // code 22 keeps the background
    EXPECT_EQ(0x35, attribute);
}

TEST_F(Console, PrinterRoutingCountsColumnsAndSendsLineEnds)
{
    cprinterflag = 1;
    pcurrentcol = 1;
    const uint8_t text[] = {'a', 'b', 'c'};
    printstring(text, 3);
    EXPECT_EQ(4, pcurrentcol);
    EXPECT_EQ("", row(1));  // nothing reaches the screen
    cprinterflag = 0;
}

// printstring and docrlf take shortcuts for runs of ordinary characters and
// for line ends; whatever the text, window and cursor, the screen, the
// cursor and the pending scroll must end as cprint2 leaves them character by
// character. Random cases, the windows including ones wider or lower than
// the screen and ones that do not start at its corner.
TEST_F(Console, TextRunsEndAsCharacterByCharacter)
{
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const uint8_t alphabet[] = {'A', 'b', ' ', '~', 0x80, 0xDB, 0xFF, 1,  8,  9,
                                27,  7,   10,  11,  12,   13,   28,   29, 30, 31};
    struct state {
        std::vector<videocell> cells;
        int row, col, pending;
    };
    auto snap = [] {
        state s;
        for (int i = 0; i < videocols * videorows; ++i) s.cells.push_back(pcvideo.cells[i]);
        videogetcursor(&s.row, &s.col);
        s.pending = pendingscroll;
        return s;
    };
    for (int k = 0; k < 20000; ++k) {
        int left = 1 + static_cast<int>(rnd(4) == 0 ? rnd(80) : 0);
        int top = 1 + static_cast<int>(rnd(4) == 0 ? rnd(25) : 0);
        int right = rnd(3) == 0 ? left + static_cast<int>(rnd(90)) : 80;
        int bottom = rnd(3) == 0 ? top + static_cast<int>(rnd(26)) : 25;
        int srow = rnd(10) == 0 ? -1 : static_cast<int>(rnd(25)), scol = static_cast<int>(rnd(80));
        int spending = rnd(4) == 0 ? static_cast<int>(rnd(3)) : 0;
        int sattr = static_cast<int>(rnd(256));
        std::vector<uint8_t> text(rnd(4) == 0 ? rnd(200) : rnd(12));
        for (uint8_t& c : text)
            c = rnd(3) ? static_cast<uint8_t>('a' + rnd(26)) : alphabet[rnd(sizeof alphabet)];
        bool crlf = rnd(4) == 0;

        auto setup = [&] {
            videoreset();
            for (int i = 0; i < videocols * videorows; ++i)
                pcvideo.cells[i] = {static_cast<uint8_t>('0' + i % 10), 7};
            imincol = static_cast<int16_t>(left);
            iminrow = static_cast<int16_t>(top);
            imaxcol = static_cast<int16_t>(right);
            imaxrow = static_cast<int16_t>(bottom);
            videosetcursor(srow, scol);
            pendingscroll = static_cast<int16_t>(spending);
            attribute = static_cast<int16_t>(sattr);
        };
        setup();
        printstring(text.data(), static_cast<int32_t>(text.size()));
        if (crlf) docrlf(0);
        state fast = snap();
        setup();
        for (uint8_t c : text)
            pendingscroll = static_cast<int16_t>(cprint2(attribute, c, pendingscroll));
        if (crlf) pendingscroll = static_cast<int16_t>(cprint2(attribute, 13, pendingscroll));
        state slow = snap();
        ASSERT_EQ(slow.row, fast.row) << "case " << k;
        ASSERT_EQ(slow.col, fast.col) << "case " << k;
        ASSERT_EQ(slow.pending, fast.pending) << "case " << k;
        for (int i = 0; i < videocols * videorows; ++i) {
            ASSERT_EQ(slow.cells[i].ch, fast.cells[i].ch) << "case " << k << " cell " << i;
            ASSERT_EQ(slow.cells[i].attr, fast.cells[i].attr) << "case " << k << " cell " << i;
        }
    }
    consolereset();
}

}  // namespace
