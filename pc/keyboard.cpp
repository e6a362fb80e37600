// Keyboard buffer, key script and the PC key code tables.
#include "keyboard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <deque>

#include "cp437.h"
#include "frontend.h"

static std::deque<uint16_t> kbbuffer;
static std::deque<uint16_t> kbscript;

// Moves the next scripted key into an empty buffer. A scripted Ctrl-Break
// takes its turn like a key but raises the break instead, so the run ends as
// the real key would end it once the program asks for input there.
static void kbfeed()
{
    if (kbbuffer.empty() && !kbscript.empty()) {
        uint16_t k = kbscript.front();
        kbscript.pop_front();
        if (k == KEY_CTRLBREAK) pcbreakflag = 1;
        else kbbuffer.push_back(k);
    }
}

void kbreset()
{
    kbbuffer.clear();
    kbscript.clear();
}

bool kbpush(uint16_t code)
{
    if (static_cast<int>(kbbuffer.size()) >= kbcapacity) return false;
    kbbuffer.push_back(code);
    return true;
}

int kbroom() { return kbcapacity - static_cast<int>(kbbuffer.size()); }

bool kbpeek(uint16_t* code)
{
    kbfeed();
    if (kbbuffer.empty()) return false;
    *code = kbbuffer.front();
    return true;
}

uint16_t kbread()
{
    kbfeed();
    if (kbbuffer.empty()) return 0;
    uint16_t k = kbbuffer.front();
    kbbuffer.pop_front();
    return k;
}

void kbsetscript(std::vector<uint16_t> keys) { kbscript.assign(keys.begin(), keys.end()); }
bool kbscriptpending() { return !kbscript.empty(); }

// Scan codes of the US keyboard for ASCII 32..126.
static constexpr uint8_t asciiscan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ' '../
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,  // 0..9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                    // :;<=>?@
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A..M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N..Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                            // [\]^_`
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // a..m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // n..z
    0x1A, 0x2B, 0x1B, 0x29,                                                        // {|}~
};

uint16_t kbcodeforchar(uint8_t ch)
{
    switch (ch) {
    case 13: return KEY_ENTER;
    case 9: return KEY_TAB;
    case 27: return KEY_ESC;
    case 8: return KEY_BACKSPACE;
    default: break;
    }
    if (ch >= 32 && ch <= 126) return static_cast<uint16_t>(asciiscan[ch - 32] << 8 | ch);
    if (ch >= 1 && ch <= 26) return static_cast<uint16_t>(asciiscan['a' + ch - 1 - 32] << 8 | ch);
    return ch;  // characters typed with Alt and the keypad carry scan code 0
}

uint16_t kbfunctionkey(int n, bool shift, bool ctrl, bool alt)
{
    if (n < 1 || n > 12) return 0;
    int scan;
    if (n <= 10) {
        scan = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
        scan += n - 1;
    } else {
        scan = alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85;
        scan += n - 11;
    }
    return static_cast<uint16_t>(scan << 8);
}

uint16_t kbaltcode(uint8_t ch)
{
    ch = static_cast<uint8_t>(std::tolower(ch));
    if (ch >= 'a' && ch <= 'z') return static_cast<uint16_t>(asciiscan[ch - 32] << 8);
    if (ch >= '1' && ch <= '9') return static_cast<uint16_t>((0x78 + ch - '1') << 8);
    if (ch == '0') return 0x8100;
    if (ch == '-') return 0x8200;
    if (ch == '=') return 0x8300;
    return 0;
}

uint16_t kbctrlcode(uint8_t ch)
{
    ch = static_cast<uint8_t>(std::tolower(ch));
    if (ch >= 'a' && ch <= 'z') return static_cast<uint16_t>(asciiscan[ch - 32] << 8 | (ch - 'a' + 1));
    switch (ch) {
    case '[': return 0x1A1B;
    case '\\': return 0x2B1C;
    case ']': return 0x1B1D;
    case '6': return 0x071E;
    case '-': return 0x0C1F;
    case '2': return 0x0300;
    default: return 0;
    }
}

namespace {
struct namedkey {
    const char* name;
    uint16_t code;
};
// Names first, then their other spellings: a suggestion takes the first of
// equally near names.
constexpr namedkey namedkeys[] = {
    {"Enter", KEY_ENTER},
    {"Tab", KEY_TAB},
    {"Esc", KEY_ESC},
    {"Backspace", KEY_BACKSPACE},
    {"Delete", KEY_DELETE},
    {"Insert", KEY_INSERT},
    {"Home", KEY_HOME},
    {"End", KEY_END},
    {"PgUp", KEY_PGUP},
    {"PgDn", KEY_PGDN},
    {"Left", KEY_LEFT},
    {"Right", KEY_RIGHT},
    {"Up", KEY_UP},
    {"Down", KEY_DOWN},
    {"Space", KEY_SPACE},
    {"Shift+Tab", KEY_SHIFTTAB},
    {"Ctrl+Break", KEY_CTRLBREAK},
    {"Alt+Enter", KEY_ALTENTER},
    {"Escape", KEY_ESC},
    {"Return", KEY_ENTER},
    {"PageUp", KEY_PGUP},
    {"PageDown", KEY_PGDN},
    {"BS", KEY_BACKSPACE},
    {"Del", KEY_DELETE},
    {"Ins", KEY_INSERT},
};

// Ctrl with a named key: only the ones the PC keyboard reports.
constexpr namedkey ctrlnamed[] = {
    {"Left", 0x7300}, {"Right", 0x7400}, {"End", 0x7500},   {"PgDn", 0x7600},
    {"Home", 0x7700}, {"PgUp", 0x8400},  {"Enter", 0x1C0A},
};

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool sameword(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// One name inside braces: its key code, -1 when unknown.
int keybyname(std::string_view name)
{
    for (const namedkey& k : namedkeys) {
        if (sameword(name, k.name)) return k.code;
    }
    bool shift = false, ctrl = false, alt = false;
    std::string_view rest = name;
    for (;;) {
        size_t plus = rest.find('+');
        if (plus == std::string_view::npos || plus + 1 >= rest.size()) break;
        std::string_view mod = rest.substr(0, plus);
        if (sameword(mod, "Shift")) shift = true;
        else if (sameword(mod, "Ctrl")) ctrl = true;
        else if (sameword(mod, "Alt")) alt = true;
        else return -1;
        rest = rest.substr(plus + 1);
    }
    if (rest.size() >= 2 && rest.size() <= 3 && lower(rest[0]) == 'f') {
        int n = 0;
        for (char c : rest.substr(1)) {
            if (c < '0' || c > '9') return -1;
            n = n * 10 + (c - '0');
        }
        uint16_t code = kbfunctionkey(n, shift, ctrl, alt);
        return code ? code : -1;
    }
    uint16_t code = 0;
    if (rest.size() == 1 && !shift && alt != ctrl) {
        uint8_t c = static_cast<uint8_t>(rest[0]);
        code = alt ? kbaltcode(c) : kbctrlcode(c);
    }
    if (rest.size() > 1 && ctrl && !shift) {
        int base = keybyname(rest);
        for (const namedkey& k : ctrlnamed) {
            if (base == keybyname(k.name)) code = k.code;
        }
    }
    return code ? code : -1;
}

// Edit distance ignoring case, a swap of two neighbours counting as one edit.
size_t namedistance(std::string_view a, std::string_view b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The script position of byte offset i: characters from the start, counted from 1.
size_t scriptposition(std::string_view s, size_t i)
{
    size_t pos = 1;
    for (size_t k = 0; k < i; ++k) {
        if ((static_cast<uint8_t>(s[k]) & 0xC0) != 0x80) ++pos;
    }
    return pos;
}

std::string at(std::string_view s, size_t i)
{
    return " at position " + std::to_string(scriptposition(s, i)) + " of the key script";
}
}  // namespace

std::vector<std::string> keyscriptnames()
{
    std::vector<std::string> names;
    for (const namedkey& k : namedkeys) names.emplace_back(k.name);
    for (const char* mod : {"", "Shift+", "Ctrl+", "Alt+"}) {
        for (int n = 1; n <= 12; ++n) names.push_back(mod + ("F" + std::to_string(n)));
    }
    for (const namedkey& k : ctrlnamed) names.push_back(std::string("Ctrl+") + k.name);
    for (int c = 33; c < 127; ++c) {
        if (c >= 'a' && c <= 'z') continue;  // the capital stands for both
        if (kbaltcode(static_cast<uint8_t>(c))) names.push_back(std::string("Alt+") + char(c));
        if (kbctrlcode(static_cast<uint8_t>(c))) names.push_back(std::string("Ctrl+") + char(c));
    }
    return names;
}

std::string nearestkeyname(std::string_view name)
{
    std::string best;
    size_t bestdistance = SIZE_MAX;
    for (const std::string& n : keyscriptnames()) {
        size_t d = namedistance(name, n);
        if (d < bestdistance) {
            bestdistance = d;
            best = n;
        }
    }
    return best;
}

bool parsekeyscript(std::string_view s, std::vector<uint16_t>* keys, std::string* err)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '{') {
            if (s.substr(i, 3) == "{{}") {
                keys->push_back(kbcodeforchar('{'));
                i += 3;
                continue;
            }
            // A name ends at its brace on the same line; another opening
            // brace first means this one was left open.
            size_t close = s.find_first_of("{}\r\n", i + 1);
            if (close == std::string_view::npos || s[close] != '}') {
                std::string_view open = s.substr(i, std::min(close, i + 20) - i);
                *err = "key name " + std::string(open) + at(s, i) + " has no closing }";
                return false;
            }
            std::string_view name = s.substr(i + 1, close - i - 1);
            if (name.empty()) {
                *err = "empty key name {}" + at(s, i) + " (a brace itself is written {{})";
                return false;
            }
            int code = keybyname(name);
            if (code < 0) {
                *err = "unknown key name {" + std::string(name) + "}" + at(s, i) +
                       " (did you mean {" + nearestkeyname(name) + "}?)";
                return false;
            }
            keys->push_back(static_cast<uint16_t>(code));
            i = close + 1;
        } else if (c == '\r' || c == '\n') {
            // A line end in a script (typically a keys file) is Enter; CR LF is one Enter.
            keys->push_back(KEY_ENTER);
            i += (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
        } else {
            size_t used = 0;
            int pc = utf8topc(s.substr(i), &used);
            // Code 0 would read as Ctrl-Break, which has its own name.
            if (pc <= 0) {
                *err = "the character" + at(s, i) + " has no PC code";
                return false;
            }
            keys->push_back(kbcodeforchar(static_cast<uint8_t>(pc)));
            i += used;
        }
    }
    return true;
}
