// Keyboard buffer, key script and the PC key code tables.
#include "keyboard.h"

#include <array>
#include <cctype>
#include <deque>

#include "cp437.h"

static std::deque<uint16_t> kbbuffer;
static std::deque<uint16_t> kbscript;

// Moves the next scripted key into an empty buffer.
static void kbfeed()
{
    if (kbbuffer.empty() && !kbscript.empty()) {
        kbbuffer.push_back(kbscript.front());
        kbscript.pop_front();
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
constexpr namedkey namedkeys[] = {
    {"Enter", KEY_ENTER}, {"Tab", KEY_TAB},   {"Esc", KEY_ESC},     {"Backspace", KEY_BACKSPACE},
    {"Delete", KEY_DELETE}, {"Del", KEY_DELETE}, {"Insert", KEY_INSERT}, {"Ins", KEY_INSERT},
    {"Home", KEY_HOME},   {"End", KEY_END},   {"PgUp", KEY_PGUP},   {"PgDn", KEY_PGDN},
    {"Left", KEY_LEFT},   {"Right", KEY_RIGHT}, {"Up", KEY_UP},     {"Down", KEY_DOWN},
};

bool sameword(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// One name inside braces; 0 when unknown.
uint16_t keybyname(std::string_view name)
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
        else return 0;
        rest = rest.substr(plus + 1);
    }
    if (rest.size() >= 2 && (rest[0] == 'F' || rest[0] == 'f')) {
        int n = 0;
        for (char c : rest.substr(1)) {
            if (c < '0' || c > '9') return 0;
            n = n * 10 + (c - '0');
        }
        return kbfunctionkey(n, shift, ctrl, alt);
    }
    if (rest.size() == 1 && !shift) {
        uint8_t c = static_cast<uint8_t>(rest[0]);
        if (alt && !ctrl) return kbaltcode(c);
        if (ctrl && !alt) return kbctrlcode(c);
    }
    if (rest.size() > 1 && (alt || ctrl) && !shift) {
        // Ctrl with a named key: only the ones the PC keyboard reports.
        uint16_t base = keybyname(rest);
        if (ctrl) {
            switch (base) {
            case KEY_LEFT: return 0x7300;
            case KEY_RIGHT: return 0x7400;
            case KEY_END: return 0x7500;
            case KEY_PGDN: return 0x7600;
            case KEY_HOME: return 0x7700;
            case KEY_PGUP: return 0x8400;
            case KEY_ENTER: return 0x1C0A;
            default: return 0;
            }
        }
    }
    return 0;
}
}  // namespace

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
            size_t close = s.find('}', i + 1);
            if (close == std::string_view::npos) {
                *err = "unclosed brace in key script at offset " + std::to_string(i);
                return false;
            }
            std::string_view name = s.substr(i + 1, close - i - 1);
            uint16_t code = keybyname(name);
            if (code == 0) {
                *err = "unknown key {" + std::string(name) + "} in key script";
                return false;
            }
            keys->push_back(code);
            i = close + 1;
        } else if (c == '\r' || c == '\n') {
            // A line end in a script (typically a keys file) is Enter; CR LF is one Enter.
            keys->push_back(KEY_ENTER);
            i += (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
        } else {
            size_t used = 0;
            int pc = utf8topc(s.substr(i), &used);
            if (pc < 0) {
                *err = "character at offset " + std::to_string(i) + " of the key script has no PC code";
                return false;
            }
            keys->push_back(kbcodeforchar(static_cast<uint8_t>(pc)));
            i += used;
        }
    }
    return true;
}
