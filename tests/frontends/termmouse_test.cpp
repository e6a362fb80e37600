// The terminal's mouse reports: whole, split across reads, broken, and with
// numbers no screen has.
#include "frontends/termmouse.h"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(TermMouse, ReportsOfEachForm)
{
    struct kase {
        std::string bytes;
        termmouseparse want;
        size_t used = 0;  // for TM_REPORT and TM_BAD
        int button = 0;
        bool motion = false, release = false;
        int32_t col = 0, row = 0;
    } cases[] = {
        {"\x1b[<0;1;1M", TM_REPORT, 9, 0, false, false, 0, 0},
        {"\x1b[<0;12;5mabc", TM_REPORT, 10, 0, false, true, 11, 4},  // keys after it stay
        {"\x1b[<2;80;25M", TM_REPORT, 11, 2, false, false, 79, 24},
        {"\x1b[<32;3;4M", TM_REPORT, 10, 0, true, false, 2, 3},    // drag with the left button
        {"\x1b[<35;3;4M", TM_REPORT, 10, 3, true, false, 2, 3},    // motion, no button
        {"\x1b[<20;3;4M", TM_REPORT, 10, 0, false, false, 2, 3},   // Shift and Ctrl dropped
        {"\x1b[<64;3;4M", TM_REPORT, 10, 64, false, false, 2, 3},  // wheel
        {"\x1b[<65;3;4M", TM_REPORT, 10, 65, false, false, 2, 3},
        {"\x1b[<0;123456789;99999999M", TM_REPORT, 24, 0, false, false, termmousemax - 1,
         termmousemax - 1},
        // The older form: value + 32 in a byte each; button 3 releases.
        {"\x1b[M !!", TM_REPORT, 6, 0, false, false, 0, 0},
        {"\x1b[M\"+*", TM_REPORT, 6, 2, false, false, 10, 9},
        {"\x1b[M#+*", TM_REPORT, 6, -1, false, true, 10, 9},
        {"\x1b[M@+*", TM_REPORT, 6, 0, true, false, 10, 9},
        {"\x1b[M\xff\xff\xff", TM_REPORT, 6, 3 | 64 | 128, false, false, 222, 222},
        {"\x1b[M\x01!!", TM_BAD, 6},
        // Not all here yet.
        {"\x1b", TM_PARTIAL},
        {"\x1b[", TM_PARTIAL},
        {"\x1b[<", TM_PARTIAL},
        {"\x1b[<0;12", TM_PARTIAL},
        {"\x1b[<0;12;5", TM_PARTIAL},
        {"\x1b[M !", TM_PARTIAL},
        // Broken: dropped up to the byte that broke it, or before an ESC.
        {"\x1b[<0;1M", TM_BAD, 7},
        {"\x1b[<0;0;1M", TM_BAD, 9},  // cells count from 1
        {"\x1b[<;1;1M", TM_BAD, 4},
        {"\x1b[<0;1;;1M", TM_BAD, 8},
        {"\x1b[<0;1;1;1M", TM_BAD, 9},
        {"\x1b[<0;1;1x", TM_BAD, 9},
        {"\x1b[<0;1\x1b[A", TM_BAD, 6},  // the arrow key after it is kept
        {"\x1b[<" + std::string(40, '1'), TM_BAD, 32},
        // Keys.
        {"\x1b[A", TM_NOTMOUSE},
        {"\x1b[1;5A", TM_NOTMOUSE},
        {"\x1bx", TM_NOTMOUSE},
        {"a", TM_NOTMOUSE},
        {"", TM_NOTMOUSE},
    };
    for (const kase& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.bytes));
        termmouse got;
        size_t used = 0;
        ASSERT_EQ(parsetermmouse(k.bytes, &got, &used), k.want);
        if (k.want == TM_BAD) {
            EXPECT_EQ(used, k.used);
        }
        if (k.want != TM_REPORT) continue;
        EXPECT_EQ(used, k.used);
        EXPECT_EQ(got.button, k.button);
        EXPECT_EQ(got.motion, k.motion);
        EXPECT_EQ(got.release, k.release);
        EXPECT_EQ(got.col, k.col);
        EXPECT_EQ(got.row, k.row);
    }
}
}  // namespace
