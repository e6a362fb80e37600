// The naps of a program that only polls: long enough to save wake-ups, yet
// ended at once by a key, pcwake (signals, serial input) and the tick count.
// Every nap asked for here is far longer than the time allowed for it to
// end, so a busy machine cannot make them pass by chance.
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include "host/clock.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"

namespace {

constexpr int64_t longnap = 3000000;  // us

// Seconds pcnap(longnap, keywakes) took, and what it returned.
double nap(bool keywakes, int* result = nullptr)
{
    const auto t0 = std::chrono::steady_clock::now();
    const int e = pcnap(longnap, keywakes);
    if (result) *result = e;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Whether a nap started just after a tick, with `arrange` run first, ends
// before the next tick (55 ms later), that is, by something other than the
// tick. A busy machine may delay it that long now and then, so a few tries
// are allowed; a nap that nothing wakes never passes.
template <typename F>
bool endsbeforethetick(bool keywakes, F arrange)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const uint32_t t = biosticks();
        while (biosticks() == t) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const uint32_t start = biosticks();
        auto done = arrange();
        nap(keywakes);
        const bool early = biosticks() == start && usuntilnexttick() > 5000;
        done();
        if (early) return true;
    }
    return false;
}

struct napfixture : ::testing::Test {
    void SetUp() override
    {
        frontend = nullptr;  // nothing to wait on: the nap is a wait for pcwake
        kbreset();
        pcdeadline = 0;
        nap(false);  // spends any wake-up left from before
    }
    void TearDown() override
    {
        kbreset();
        pcendsignal = 0;
    }
};

TEST_F(napfixture, EndsAtTheNextTick)
{
    // The tick count changes every 55 ms: whatever waits on it (TIMER, a
    // tone's end) sees the change when it comes, not a long nap later.
    const uint32_t before = biosticks();
    EXPECT_LT(nap(false), 1.0);
    EXPECT_NE(biosticks(), before);
}

TEST_F(napfixture, WokenFromAnotherThreadOrByAWakeBefore)
{
    EXPECT_TRUE(endsbeforethetick(false, [] {
        auto waker = std::make_shared<std::thread>([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pcwake();
        });
        return [waker] { waker->join(); };
    }));
    EXPECT_TRUE(endsbeforethetick(false, [] {
        pcwake();
        return [] {};
    }));
}

TEST_F(napfixture, AKeyEndsANapThatKeysWake)
{
    EXPECT_TRUE(endsbeforethetick(true, [] {
        kbpush(kbcodeforchar('x'));
        return [] { kbreset(); };
    }));
    // one that keys do not wake (a --speed wait) goes on
    kbpush(kbcodeforchar('x'));
    EXPECT_FALSE(endsbeforethetick(false, [] { return [] {}; }));
}

void onusr1(int)
{
    pcendbysignal(SIGUSR1);
}

TEST_F(napfixture, ASignalHandledOnAnotherThreadEndsIt)
{
    struct sigaction sa {
    }, old{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onusr1;
    sigaction(SIGUSR1, &sa, &old);
    // The handler runs on another thread, as a process-wide signal may.
    EXPECT_TRUE(endsbeforethetick(false, [] {
        pcendsignal = 0;  // from a try before, which the tick ended
        auto other = std::make_shared<std::thread>([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pthread_kill(pthread_self(), SIGUSR1);
        });
        return [other] { other->join(); };
    }));
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(pcendsignal, SIGUSR1);
    int e = PC_NONE;
    nap(false, &e);
    EXPECT_EQ(e, PC_SIGNAL);
}

}  // namespace

namespace {

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The frame timer rests while the program naps between empty polls, and
// goes on when the polls stop or find input.
TEST_F(napfixture, TheFrameTimerRestsWhileTheProgramNaps)
{
    const auto t0 = std::chrono::steady_clock::now();
    pcrestwhilenapping(300);  // no naps going on: at once
    EXPECT_LT(since(t0), 0.25);

    for (bool byinput : {false, true}) {
        std::atomic<bool> polling{true};
        std::atomic<double> rested{-1};
        const auto start = std::chrono::steady_clock::now();
        std::thread timer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the naps have begun
            pcrestwhilenapping(300);
            rested = since(start);
        });
        while (since(start) < 0.6) pcemptypoll();  // only polls: naps
        if (byinput) pcinputfound();
        const double stopped = since(start);
        timer.join();
        // It rested through the naps, and ended with them: at once after
        // input, within its bound (a nap's length, well under 300 ms,
        // tells it the polls went on) after plain silence.
        EXPECT_GE(rested.load(), 0.55) << byinput;
        EXPECT_LT(rested.load(), stopped + (byinput ? 0.25 : 0.9)) << byinput;
        pcinputfound();
    }
}

}  // namespace
