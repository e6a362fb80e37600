// Mouse reports a terminal sends once asked to (xterm's mouse modes): the
// SGR form CSI < b ; col ; row M (press, motion) or m (release), and the
// older form CSI M followed by three bytes of value + 32, which terminals
// that ignore the SGR request send instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

struct termmouse {
    // 0 left, 1 middle, 2 right, 64/65 wheel; -1 a release of the older
    // form, which does not say of which button.
    int button = 0;
    bool motion = false;       // the pointer moved (with `button` held, or none: 3)
    bool release = false;      // the button went up
    int32_t col = 0, row = 0;  // the cell, from 0
};

enum termmouseparse : uint8_t {
    TM_NOTMOUSE,  // the bytes start no mouse report
    TM_PARTIAL,   // the start of a report: wait for the rest
    TM_REPORT,    // a whole report, in *out, `*used` bytes long
    TM_BAD,       // a broken report: drop `*used` bytes
};
// Reads the mouse report at the start of s (which starts with ESC). Numbers
// too large for any screen are held at termmousemax; a report longer than
// any real one is bad, so a stream of digits cannot hold back the keys.
termmouseparse parsetermmouse(std::string_view s, termmouse* out, size_t* used);
constexpr int32_t termmousemax = 99999;
