// libFuzzer target: a program image run by the Windows personality, its
// main window and console on Qt's offscreen platform, as wkkl150 runs it
// headless. The application is made once; each input gets a fresh window.
// Without a key script every key wait ends the run and every message box is
// answered at once. A run ends after a statement budget, and after a few
// waits or polls, each cut to a millisecond.
//
// The personality's own routines are reached through the linker's --wrap
// (see CMakeLists.txt): the statement loop's check counts the budget, waits
// are shortened, and SHELL runs nothing.
#include <QApplication>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "core/personality.h"
#include "core/state.h"
#include "harness.h"
#include "host/serial.h"
#include "win/host.h"
#include "win/window.h"
#include "win/winstate.h"

// The wrapped names are the routines' mangled ones: breakcheck(),
// messagewait(int), messagepoll() and rtshell(int).
extern "C" {
void __real__Z10breakcheckv();
int __real__Z11messagewaiti(int waitms);
int __real__Z11messagepollv();
}

// wkkl150's options, as its main() keeps them: the defaults of a headless
// run with no output files.
winoptions winopts;

namespace {
constexpr uint32_t budget = 20000;  // statements a run may take
constexpr int maxwaits = 40;        // key waits, pauses and polls that found nothing
uint32_t base = 0;
int waits = 0;
}  // namespace

extern "C" void __wrap__Z10breakcheckv()
{
    // The loop comes here every 4096 statements and at its break points.
    if (statementsrun() - base >= budget) rtexit(0);
    __real__Z10breakcheckv();
}

extern "C" int __wrap__Z11messagewaiti(int waitms)
{
    if (++waits > maxwaits) rtexit(0);
    return __real__Z11messagewaiti(std::min(waitms, 1));
}

extern "C" int __wrap__Z11messagepollv()
{
    if (++waits > maxwaits * 50) rtexit(0);
    return __real__Z11messagepollv();
}

// Host commands are never run from here.
extern "C" void __wrap__Z7rtshelli(int code)
{
    skipoperands(code);
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Qt's notes on fonts and the missing runtime folder stay quiet.
    setenv("XDG_RUNTIME_DIR", "/tmp", 0);
    std::string err;
    if (!winstartqt(*argc, *argv, "headless", &err)) {
        std::fprintf(stderr, "fuzz_win: %s\n", err.c_str());
        std::abort();
    }
    winopts.frontend = "headless";
    winsetscript({}, false);
    // Serial ports name no device of the machine.
    for (std::string& p : comdevicepaths) p = "/nonexistent/com";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file = fuzzprogram(data, size);
    // The image's cell record, as wkkl150 reads it before loading.
    int cellw = 0, cellh = 0;
    if (size >= 4) {
        cellw = static_cast<int16_t>(data[0] << 8 | data[1]);
        cellh = static_cast<int16_t>(data[2] << 8 | data[3]);
    }
    resetstate();
    winhostreset();
    commands.clear();
    base = statementsrun();
    waits = 0;
    try {
        readrtimage(fuzzname, 0, std::move(file));
        wincreatewindow(cellw, cellh);
        execute(0);
        cleanup();
    } catch (const rtstop&) {
    }
    winclosewindow();
    QApplication::processEvents();
    fuzzcleanup();
    return 0;
}
