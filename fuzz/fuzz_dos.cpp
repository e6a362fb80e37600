// libFuzzer target: a program image run by the DOS personality itself, on
// the virtual PC with its console, graphics screen and sound, and with a
// front end that shows nothing. The run ends when the program waits for a
// key beyond the few it is given, or after a few front-end polls (the
// statement loop polls every 4096 statements and in every wait).
#include <cstdint>
#include <utility>
#include <vector>

#include "core/core.h"
#include "core/personality.h"
#include "dos/console.h"
#include "harness.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace {
int polls = 0;
constexpr int maxpolls = 3;

void present() {}
void poll(int)
{
    if (++polls >= maxpolls) pcwindowclosed = true;
}
void beep() {}
void tone(int) {}
void finish() {}
void title(const char*) {}
const pcfrontend fuzzfront = {"fuzz", present, poll, beep, tone, finish, title};
}  // namespace

// Host commands are never run from here.
void rtshell(int code)
{
    skipoperands(code);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file = fuzzprogram(data, size);
    resetstate();
    consolereset();
    videoreset();
    kbreset();
    kbsetscript({'1', '2', 13});
    polls = 0;
    pcwindowclosed = false;
    pcinputended = true;
    pcbreakflag = 0;
    frontend = &fuzzfront;
    pollrequest = 1;
    try {
        readrtimage(fuzzname, 0, std::move(file));
        execute(0);
        cleanup();
    } catch (const rtstop&) {
    }
    fuzzcleanup();
    return 0;
}
