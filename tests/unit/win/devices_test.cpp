// The Windows serial driver's receive queue and status bits, and the timing
// of SOUND's notes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "win/comport.h"
#include "win/host.h"
#include "win/sound.h"

// wkkl150's options, which main.cpp defines and the personality reads.
winoptions winopts;

namespace {

TEST(ComQueue, KeepsOrderAcrossTheWrapAndMarksWhatItLoses)
{
    std::vector<uint8_t> storage(4);
    comqueue q{storage.data(), 4, 0, 0, false};
    for (uint8_t b : {1, 2, 3}) EXPECT_TRUE(comqueueput(q, b));
    EXPECT_EQ(comqueueget(q), 1);
    EXPECT_EQ(comqueueget(q), 2);
    for (uint8_t b : {4, 5, 6}) EXPECT_TRUE(comqueueput(q, b));  // wraps
    EXPECT_FALSE(q.overflow);
    EXPECT_FALSE(comqueueput(q, 7));  // full: lost, and marked
    EXPECT_TRUE(q.overflow);
    std::vector<int> got;
    for (int b; (b = comqueueget(q)) >= 0;) got.push_back(b);
    EXPECT_EQ(got, (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(q.count, 0);
}

TEST(ComStatus, WindowsBitsFromTheLineStatusAndTheQueue)
{
    // Line status register bits (0x02 overrun, 0x04 parity, 0x08 framing,
    // 0x10 break); the modem bits (CTS, DSR, ring, carrier) never show.
    struct row {
        bool overflow;
        int line;
        int want;
    };
    const row rows[] = {
        {false, 0x00, 0},
        {true, 0x00, 1},
        {false, 0x02, 1},
        {true, 0x02, 1},
        {false, 0x04, 2},
        {false, 0x08, 4},
        {false, 0x10, 8},
        {false, 0x1E, 15},
        {false, 0x01, 0},
        {false, 0x60, 0},
        {false, 0xF0 | 0x04, 2 | 8},
    };
    for (const row& r : rows)
        EXPECT_EQ(comwinstatus(r.overflow, r.line), r.want)
            << "overflow " << r.overflow << " line status " << r.line;
}

TEST(SoundNotes, ANoteEndsOnTheFirstTickPastItsDuration)
{
    EXPECT_FALSE(noteover(1000, 18, 1000));
    EXPECT_FALSE(noteover(1000, 18, 1018));
    EXPECT_TRUE(noteover(1000, 18, 1019));
    // Across midnight the count starts again from 0.
    constexpr int32_t lasttick = 1573040 - 1;
    EXPECT_FALSE(noteover(lasttick - 2, 5, 2));
    EXPECT_TRUE(noteover(lasttick - 2, 5, 3));
}

TEST(SoundNotes, ANoteLastsItsTicksAt18Point2ASecond)
{
    EXPECT_EQ(notesamples(0, 22050), 0);
    EXPECT_EQ(notesamples(-5, 22050), 0);
    EXPECT_EQ(notesamples(182, 22050), 220421);  // 182 ticks: 9.9966 seconds
    EXPECT_EQ(notesamples(32767, 22050), int64_t{32767} * 22050 * 65536 / 1193180);
}

}  // namespace
