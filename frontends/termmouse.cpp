#include "termmouse.h"

#include <algorithm>

namespace {
constexpr size_t longest = 32;  // ESC [ < and three 5-digit numbers with room to spare

// The button byte's fields: buttons 0-3 with wheel (64) and extra (128)
// groups; 4, 8, 16 are Shift, Meta and Ctrl; 32 is motion.
void button(int b, termmouse* out)
{
    out->button = (b & 3) | (b & (64 | 128));
    out->motion = (b & 32) != 0;
}

termmouseparse sgrform(std::string_view s, termmouse* out, size_t* used)
{
    int32_t params[3] = {0, 0, 0};
    int n = 0;
    bool digits = false;
    for (size_t i = 3; i < s.size(); ++i) {
        if (i >= longest) {
            *used = i;
            return TM_BAD;
        }
        char c = s[i];
        if (c >= '0' && c <= '9') {
            params[n] = std::min(params[n] * 10 + (c - '0'), termmousemax);
            digits = true;
        } else if (c == ';' && digits && n < 2) {
            ++n;
            digits = false;
        } else if ((c == 'M' || c == 'm') && digits && n == 2 && params[1] > 0 && params[2] > 0) {
            button(params[0], out);
            out->release = c == 'm';
            out->col = params[1] - 1;
            out->row = params[2] - 1;
            *used = i + 1;
            return TM_REPORT;
        } else {
            // An ESC starts whatever comes next; any other byte ends the
            // broken report with it.
            *used = c == 27 ? i : i + 1;
            return TM_BAD;
        }
    }
    return TM_PARTIAL;
}
}  // namespace

termmouseparse parsetermmouse(std::string_view s, termmouse* out, size_t* used)
{
    if (s.size() < 2) return s.size() == 1 && s[0] == 27 ? TM_PARTIAL : TM_NOTMOUSE;
    if (s[0] != 27 || s[1] != '[') return TM_NOTMOUSE;
    if (s.size() < 3) return TM_PARTIAL;
    if (s[2] == '<') return sgrform(s, out, used);
    if (s[2] != 'M') return TM_NOTMOUSE;
    if (s.size() < 6) return TM_PARTIAL;
    int b = static_cast<uint8_t>(s[3]) - 32;
    int col = static_cast<uint8_t>(s[4]) - 33, row = static_cast<uint8_t>(s[5]) - 33;
    *used = 6;
    if (b < 0 || col < 0 || row < 0) return TM_BAD;
    button(b, out);
    // Button 3 without motion is a release; this form does not say of which.
    out->release = out->button == 3 && !out->motion;
    if (out->release) out->button = -1;
    out->col = col;
    out->row = row;
    return TM_REPORT;
}
