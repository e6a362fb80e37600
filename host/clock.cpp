/*
 * Derives the BIOS tick count from the local wall clock, and reads a steady millisecond clock.
 */
#include "clock.h"

#include <chrono>
#include <ctime>

uint32_t biosticks()
{
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm lt{};
    localtime_r(&t, &lt);
    // Local seconds since midnight, plus the current second's milliseconds taken from the epoch
    // count.
    int64_t ms =
        (lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec) * 1000LL +
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000;
    // One second past midnight: 1000 * 1193180 / 65536 = 18206, / 1000 = 18 ticks.
    return static_cast<uint32_t>(ms * 1193180 / 65536 / 1000);
}

int64_t monotonicms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
