// Keyboard buffer, key script and the PC key code tables.
#include "keyboard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <deque>

#include "cp437.h"
#include "frontend.h"
#include "host/clock.h"
#include "host/keyscript.h"
#include "mouse.h"

static std::deque<uint16_t> kbbuffer;
static std::deque<scriptitem> kbscript;
static bool kbwaiting = false;    // the pause at the head of the script has started
static uint32_t kbwaitstart = 0;  // and when, in clock ticks

// Takes a pause at the head of the script off once its ticks have passed
// (counted from when it reached the head); true while one still holds.
static bool kbpaused()
{
    while (!kbscript.empty() && kbscript.front().kind == SI_WAIT) {
        const uint32_t now = biosticks();
        if (!kbwaiting) {
            kbwaiting = true;
            kbwaitstart = now;
        }
        // The tick count starts again at midnight.
        const uint32_t passed = now >= kbwaitstart ? now - kbwaitstart : now;
        if (passed < kbscript.front().code) return true;
        kbwaiting = false;
        kbscript.pop_front();
    }
    return false;
}

// The item at the head of the script once any pause that has run out is
// taken off; nullptr while a pause holds or when the script is used up (a
// pause can be its last item, so the script may be empty after it).
static const scriptitem* kbhead()
{
    if (kbpaused() || kbscript.empty()) return nullptr;
    return &kbscript.front();
}

// Moves the next scripted key into an empty buffer. A scripted Ctrl-Break
// takes its turn like a key but raises the break instead, so the run ends as
// the real key would end it once the program asks for input there.
static void kbfeed()
{
    // Until a program switches the mouse on nothing reads it, so mouse
    // events in the script are passed over rather than holding back the keys.
    const scriptitem* head;
    while (mouse.resets == 0 && (head = kbhead()) && head->kind != SI_KEY) kbscript.pop_front();
    if (kbbuffer.empty() && (head = kbhead()) && head->kind == SI_KEY) {
        uint16_t k = head->code;
        kbscript.pop_front();
        if (k == KEY_CTRLBREAK)
            pcbreakflag = 1;
        else
            kbbuffer.push_back(k);
    }
}

void kbreset()
{
    kbbuffer.clear();
    kbscript.clear();
    kbwaiting = false;
}

bool kbpush(uint16_t code)
{
    if (static_cast<int>(kbbuffer.size()) >= kbcapacity) return false;
    kbbuffer.push_back(code);
    return true;
}

int kbroom()
{
    return kbcapacity - static_cast<int>(kbbuffer.size());
}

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

void kbsetscript(std::vector<scriptitem> items)
{
    kbscript.assign(items.begin(), items.end());
    kbwaiting = false;
}

void kbsetscript(const std::vector<uint16_t>& keys)
{
    std::vector<scriptitem> items;
    items.reserve(keys.size());
    for (uint16_t k : keys) items.push_back({SI_KEY, k, 0, 0});
    kbsetscript(std::move(items));
}

bool kbscriptpending()
{
    return !kbscript.empty();
}

bool kbscriptmousenext()
{
    const scriptitem* head = kbhead();
    return head && head->kind != SI_KEY;
}

bool kbscriptmouse(scriptitem* event)
{
    if (!kbscriptmousenext()) return false;
    *event = kbscript.front();
    kbscript.pop_front();
    return true;
}

// Scan codes of the US keyboard for ASCII 32..126.
static constexpr uint8_t asciiscan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33,
    0x0C, 0x34, 0x35,                                                              // ' '../
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,                    // 0..9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                                      // :;<=>?@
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
        case 13:
            return KEY_ENTER;
        case 9:
            return KEY_TAB;
        case 27:
            return KEY_ESC;
        case 8:
            return KEY_BACKSPACE;
        default:
            break;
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
    if (ch >= 'a' && ch <= 'z')
        return static_cast<uint16_t>(asciiscan[ch - 32] << 8 | (ch - 'a' + 1));
    switch (ch) {
        case '[':
            return 0x1A1B;
        case '\\':
            return 0x2B1C;
        case ']':
            return 0x1B1D;
        case '6':
            return 0x071E;
        case '-':
            return 0x0C1F;
        case '2':
            return 0x0300;
        default:
            return 0;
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
        if (sameword(mod, "Shift"))
            shift = true;
        else if (sameword(mod, "Ctrl"))
            ctrl = true;
        else if (sameword(mod, "Alt"))
            alt = true;
        else
            return -1;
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
        size_t d = keynamedistance(name, n);
        if (d < bestdistance) {
            bestdistance = d;
            best = n;
        }
    }
    return best;
}

namespace {
// Mouse events and the pause: a name, a space and numbers.
struct namedevent {
    const char* name;
    int numbers;  // 2 for x,y; 1 for a tick count
};
constexpr namedevent namedevents[] = {
    {"Move", 2},        {"Press", 2},      {"Release", 2}, {"Click", 2},
    {"DoubleClick", 2}, {"RightClick", 2}, {"Wait", 1},
};

// Reads "x,y" or "n" (spaces allowed around the numbers); false when malformed.
bool eventnumbers(std::string_view text, int count, int32_t* v)
{
    size_t i = 0;
    for (int k = 0; k < count; ++k) {
        while (i < text.size() && text[i] == ' ') ++i;
        bool minus = count == 2 && i < text.size() && text[i] == '-';
        if (minus) ++i;
        int64_t n = 0;
        size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 7) {
            n = n * 10 + (text[i++] - '0');
            ++digits;
        }
        if (digits == 0 || (i < text.size() && text[i] >= '0' && text[i] <= '9')) return false;
        v[k] = static_cast<int32_t>(minus ? -n : n);
        while (i < text.size() && text[i] == ' ') ++i;
        if (k + 1 < count) {
            if (i >= text.size() || text[i] != ',') return false;
            ++i;
        }
    }
    return i == text.size();
}

// Appends the items of a mouse event or pause named in braces; 0 when name
// is no such event, -1 (with *err) when its numbers are wrong.
int parseevent(std::string_view name, std::vector<scriptitem>* items, std::string* err)
{
    size_t space = name.find(' ');
    std::string_view word = name.substr(0, space);
    for (const namedevent& e : namedevents) {
        if (!sameword(word, e.name)) continue;
        int32_t v[2] = {0, 0};
        std::string_view rest =
            space == std::string_view::npos ? std::string_view() : name.substr(space + 1);
        if (!eventnumbers(rest, e.numbers, v) || (e.numbers == 1 && v[0] > 65535)) {
            *err = std::string("{") + e.name + (e.numbers == 2 ? " x,y}" : " n}") +
                   (e.numbers == 2 ? " needs two whole numbers"
                                   : " needs a whole number of ticks from 0 to 65535");
            return -1;
        }
        const int32_t x = v[0], y = v[1];
        auto add = [&](uint8_t kind) { items->push_back({kind, 0, x, y}); };
        if (sameword(word, "Move"))
            add(SI_MOVE);
        else if (sameword(word, "Press"))
            add(SI_PRESS);
        else if (sameword(word, "Release"))
            add(SI_RELEASE);
        else if (sameword(word, "Click"))
            add(SI_PRESS), add(SI_RELEASE);
        else if (sameword(word, "DoubleClick"))
            add(SI_PRESS), add(SI_RELEASE), add(SI_PRESS), add(SI_RELEASE);
        else if (sameword(word, "RightClick"))
            add(SI_RIGHTPRESS), add(SI_RIGHTRELEASE);
        else
            items->push_back({SI_WAIT, static_cast<uint16_t>(v[0]), 0, 0});
        return 1;
    }
    return 0;
}
}  // namespace

bool parsekeyscript(std::string_view s, std::vector<uint16_t>* keys, std::string* err)
{
    std::vector<scriptitem> items;
    if (!parsekeyscript(s, &items, err)) return false;
    for (const scriptitem& it : items) {
        if (it.kind != SI_KEY) {
            *err = "mouse events and pauses have no key code";
            return false;
        }
        keys->push_back(it.code);
    }
    return true;
}

bool parsekeyscript(std::string_view s, std::vector<scriptitem>* items, std::string* err)
{
    std::vector<keyscriptitem> parts;
    if (!splitkeyscript(s, &parts, err)) return false;
    auto key = [&](uint16_t code) { items->push_back({SI_KEY, code, 0, 0}); };
    for (const keyscriptitem& it : parts) {
        if (it.kind == KS_ENTER) {
            key(KEY_ENTER);
        } else if (it.kind == KS_CHAR) {
            size_t used = 0;
            int pc = utf8topc(it.text, &used);
            // Code 0 would read as Ctrl-Break, which has its own name.
            if (pc <= 0 || used != it.text.size()) {
                *err = "the character" + keyscriptat(it.position) + " has no PC code";
                return false;
            }
            key(kbcodeforchar(static_cast<uint8_t>(pc)));
        } else {
            const std::string_view name = it.text;
            int event = parseevent(name, items, err);
            if (event < 0) {
                *err += keyscriptat(it.position);
                return false;
            }
            if (event > 0) continue;
            int code = keybyname(name);
            if (code < 0 && name.find(' ') != std::string_view::npos) {
                // A word and numbers: the nearest mouse event or pause.
                const namedevent* best = &namedevents[0];
                for (const namedevent& e : namedevents)
                    if (keynamedistance(it.word, e.name) < keynamedistance(it.word, best->name))
                        best = &e;
                *err = "unknown key name {" + it.text + "}" + keyscriptat(it.position) +
                       " (did you mean {" + best->name + (best->numbers == 2 ? " x,y" : " n") +
                       "}?)";
                return false;
            }
            if (code < 0) {
                *err = "unknown key name {" + it.text + "}" + keyscriptat(it.position) +
                       " (did you mean {" + nearestkeyname(name) + "}?)";
                return false;
            }
            key(static_cast<uint16_t>(code));
        }
    }
    return true;
}
