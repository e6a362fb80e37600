// The key script of wkkl150: kkl150's syntax and key names, mapped to the
// Windows key table, plus the items of the window itself
// ({Close}, {Expose}, {Resize W,H}, ...) and of the controls.
#include <cctype>
#include <cstdio>
#include <string>

#include "host.h"
#include "pc/keyboard.h"

namespace {
char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool sameword(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool startsword(std::string_view a, std::string_view word)
{
    return a.size() >= word.size() && sameword(a.substr(0, word.size()), word) &&
           (a.size() == word.size() || a[word.size()] == ' ');
}

// Characters from the start of s to byte i, counted from 1.
size_t charposition(std::string_view s, size_t i)
{
    size_t pos = 1;
    for (size_t k = 0; k < i && k < s.size(); ++k) {
        if ((static_cast<uint8_t>(s[k]) & 0xC0) != 0x80) ++pos;
    }
    return pos;
}

// kkl150's parser reports positions within the piece it was given; the
// message is made to name the position in the whole script.
std::string shiftposition(const std::string& err, size_t base)
{
    const std::string key = "at position ";
    size_t p = err.find(key);
    if (p == std::string::npos) return err;
    size_t d = p + key.size(), e = d;
    while (e < err.size() && std::isdigit(static_cast<unsigned char>(err[e]))) ++e;
    const size_t n = std::stoul(err.substr(d, e - d));
    return err.substr(0, d) + std::to_string(n + base - 1) + err.substr(e);
}

// Reads "x,y" (blanks allowed); false when malformed.
bool twonumbers(std::string_view t, int32_t* x, int32_t* y)
{
    std::string s(t);
    int a = 0, b = 0, used = 0;
    if (std::sscanf(s.c_str(), " %d , %d %n", &a, &b, &used) != 2 ||
        static_cast<size_t>(used) != s.size())
        return false;
    if (a < -100000 || a > 100000 || b < -100000 || b > 100000) return false;
    *x = a;
    *y = b;
    return true;
}

// The movement keys with Ctrl and with Shift (as without).
struct movename {
    const char* name;
    uint8_t code, ctrlcode;
};
constexpr movename movenames[] = {
    {"Home", 71, 119},  {"Up", 72, 72},        {"PgUp", 73, 132},  {"PageUp", 73, 132},
    {"Left", 75, 115},  {"Right", 77, 116},    {"End", 79, 117},   {"Down", 80, 80},
    {"PgDn", 81, 118},  {"PageDown", 81, 118}, {"Insert", 82, 82}, {"Ins", 82, 82},
    {"Delete", 83, 83}, {"Del", 83, 83},
};

// Items only wkkl150 has; false when name is none of them. A malformed one
// sets *err.
bool windowitem(std::string_view name, winitem* it, std::string* err)
{
    struct plain {
        const char* name;
        winitemkind kind;
    };
    static constexpr plain plains[] = {
        {"Close", WI_CLOSE},     {"Expose", WI_EXPOSE},         {"Minimize", WI_MINIMIZE},
        {"Restore", WI_RESTORE}, {"Deactivate", WI_DEACTIVATE}, {"Activate", WI_ACTIVATE},
        {"Alt+F4", WI_CLOSE},
    };
    for (const plain& p : plains) {
        if (sameword(name, p.name)) {
            it->kind = p.kind;
            return true;
        }
    }
    for (const char* word : {"Resize", "MoveWindow"}) {
        if (!startsword(name, word)) continue;
        const size_t len = std::string_view(word).size();
        if (!twonumbers(name.substr(std::min(name.size(), len + 1)), &it->x, &it->y) ||
            name.size() <= len) {
            *err = std::string("{") + word + (len == 6 ? " W,H}" : " X,Y}") +
                   " needs two whole numbers";
            return true;
        }
        if (len == 6 && (it->x < 0 || it->y < 0)) {
            *err = "{Resize W,H} needs a width and a height of 0 or more";
            return true;
        }
        it->kind = len == 6 ? WI_RESIZE : WI_MOVEWINDOW;
        return true;
    }
    // Items of the controls, menus, dialogs and choosers: kept whole.
    static constexpr const char* controlwords[] = {"SysMenu", "Menu", "Select",
                                                   "Focus",   "File", "Cancel"};
    for (const char* word : controlwords) {
        if (startsword(name, word)) {
            it->kind = WI_CONTROL;
            return true;
        }
    }
    // {Click #N}, {Click "LABEL"}, {DoubleClick #N}: a control, not a point.
    for (const char* word : {"Click", "DoubleClick"}) {
        const size_t len = std::string_view(word).size();
        if (startsword(name, word) && name.size() > len + 1 &&
            (name[len + 1] == '#' || name[len + 1] == '"')) {
            it->kind = WI_CONTROL;
            return true;
        }
    }
    if (sameword(name, "Alt+Space")) {
        // Opens the window menu: nothing reaches the program.
        it->kind = WI_NOTHING;
        return true;
    }
    if (sameword(name, "Ctrl+Backspace") || sameword(name, "Ctrl+BS")) {
        it->kind = WI_KEY;
        it->bytes[0] = 127;
        it->nbytes = 1;
        return true;
    }
    // Ctrl+ and Shift+ with the movement keys.
    for (const char* mod : {"Ctrl+", "Shift+"}) {
        const size_t ml = std::string_view(mod).size();
        if (name.size() <= ml || !sameword(name.substr(0, ml), mod)) continue;
        for (const movename& m : movenames) {
            if (sameword(name.substr(ml), m.name)) {
                it->kind = WI_KEY;
                it->bytes[0] = 0;
                it->bytes[1] = ml == 5 ? m.ctrlcode : m.code;
                it->nbytes = 2;
                return true;
            }
        }
    }
    return false;
}
}  // namespace

int winkeybytes(uint16_t pc, uint8_t out[2])
{
    const uint8_t ch = pc & 0xFF, scan = pc >> 8;
    if (ch != 0) {
        out[0] = ch;
        return 1;
    }
    if (pc == KEY_SHIFTTAB) {
        out[0] = 9;
        return 1;
    }
    // The Windows key table: the movement keys, their Ctrl forms, F1-F10
    // plain, with Shift and with Ctrl. Everything else (F11, F12, Alt keys)
    // reaches no program.
    static constexpr uint8_t table[] = {71, 72, 73,  75,  77,  79,  80,  81,
                                        82, 83, 119, 132, 115, 116, 117, 118};
    bool ok = (scan >= 59 && scan <= 68) || (scan >= 84 && scan <= 103);
    for (uint8_t t : table) ok = ok || scan == t;
    if (!ok) return 0;
    out[0] = 0;
    out[1] = scan;
    return 2;
}

bool parsewinscript(std::string_view s, std::vector<winitem>* items, std::string* err)
{
    // Hands a piece of plain script to kkl150's parser and maps its items.
    auto piece = [&](size_t from, size_t to) {
        std::vector<scriptitem> got;
        if (!parsekeyscript(s.substr(from, to - from), &got, err)) {
            *err = shiftposition(*err, charposition(s, from));
            return false;
        }
        for (const scriptitem& g : got) {
            winitem it;
            it.pos = charposition(s, from);
            it.code = g.code;
            it.text = std::string(s.substr(from, to - from));
            if (g.kind == SI_WAIT) {
                it.kind = WI_WAIT;
                it.x = g.code;
            } else if (g.kind != SI_KEY) {
                it.kind = WI_MOUSE;
                it.code = g.kind;
                it.x = g.x;
                it.y = g.y;
            } else if (g.code == KEY_CTRLBREAK) {
                it.kind = WI_BREAK;
            } else {
                it.nbytes = winkeybytes(g.code, it.bytes);
                it.kind = it.nbytes ? WI_KEY : WI_NOTHING;
            }
            items->push_back(it);
        }
        return true;
    };
    size_t i = 0, run = 0;
    while (i < s.size()) {
        if (s[i] != '{' || s.substr(i, 3) == "{{}") {
            i += s[i] == '{' ? 3 : 1;
            continue;
        }
        const size_t close = s.find_first_of("{}\r\n", i + 1);
        if (close == std::string_view::npos || s[close] != '}') {
            // kkl150's parser gives the message.
            return piece(run, s.size());
        }
        const std::string_view name = s.substr(i + 1, close - i - 1);
        winitem it;
        std::string itemerr;
        if (windowitem(name, &it, &itemerr)) {
            if (!itemerr.empty()) {
                *err = itemerr + " at position " + std::to_string(charposition(s, i)) +
                       " of the key script";
                return false;
            }
            if (run < i && !piece(run, i)) return false;
            it.pos = charposition(s, i);
            it.text = std::string(name);
            items->push_back(it);
            run = close + 1;
        }
        i = close + 1;
    }
    return run >= s.size() || piece(run, s.size());
}
