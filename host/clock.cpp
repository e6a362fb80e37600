#include "clock.h"

#include <chrono>
#include <ctime>

uint32_t biosticks()
{
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm lt{};
    localtime_r(&t, &lt);
    int64_t ms =
        (lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec) * 1000LL +
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000;
    return static_cast<uint32_t>(ms * 1193180 / 65536 / 1000);
}

int64_t usuntilnexttick()
{
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm lt{};
    localtime_r(&t, &lt);
    const int64_t us =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
        1000000;
    const int64_t ms = (lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec) * 1000LL + us / 1000;
    // biosticks() counts whole milliseconds: the next tick starts at the
    // first millisecond that reaches it.
    const int64_t next = (ms * 1193180 / 65536000 + 1) * 65536000;
    const int64_t nextms = (next + 1193180 - 1) / 1193180;
    return (nextms - ms) * 1000 - us % 1000;
}

int64_t monotonicms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
