// The BIOS keyboard buffer: 16-bit PC key codes (character in the low byte,
// scan code in the high byte), first in, first out. Front ends and the key
// script fill it; the personality reads it through the two BIOS services.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kbcapacity = 15;  // the BIOS ring of 16 words holds 15 keys

void kbreset();
// Adds a typed key; false (key dropped) when the buffer is full.
bool kbpush(uint16_t code);
// Free places in the buffer.
int kbroom();
// 01h: is a key waiting? If so *code receives it and it stays in the buffer.
bool kbpeek(uint16_t* code);
// 00h without the wait: removes and returns the waiting key, 0 when none.
uint16_t kbread();

// One item of the key script: a key, a mouse event or a pause.
enum : uint8_t { SI_KEY, SI_MOVE, SI_PRESS, SI_RELEASE, SI_RIGHTPRESS, SI_RIGHTRELEASE, SI_WAIT };
struct scriptitem {
    uint8_t kind = SI_KEY;
    uint16_t code = 0;     // SI_KEY: the key code; SI_WAIT: clock ticks
    int32_t x = 0, y = 0;  // mouse events: the driver's pixel coordinates
};

// The key script (--keys): keys handed to the program one at a time, each
// as soon as the buffer is empty, so a program that asks gets them in order.
// Mouse events wait at the head of the script until the mouse is read
// (kbscriptmouse), or are passed over while no program has switched the
// mouse on; a pause holds back every later item for its ticks.
void kbsetscript(std::vector<scriptitem> items);
void kbsetscript(const std::vector<uint16_t>& keys);
bool kbscriptpending();
// Removes and returns the mouse event at the head of the script, if a mouse
// event is next (and no pause is still running); false otherwise.
bool kbscriptmouse(scriptitem* event);
// A mouse event is the next item of the script.
bool kbscriptmousenext();

// Key codes of the PC keyboard for a character typed on a US layout
// (scan code of its key plus the character; characters without a key get
// scan code 0).
uint16_t kbcodeforchar(uint8_t ch);
// Named keys of the script language and of the front ends.
enum : uint16_t {
    KEY_ENTER = 0x1C0D,
    KEY_TAB = 0x0F09,
    KEY_ESC = 0x011B,
    KEY_BACKSPACE = 0x0E08,
    KEY_HOME = 0x4700,
    KEY_UP = 0x4800,
    KEY_PGUP = 0x4900,
    KEY_LEFT = 0x4B00,
    KEY_RIGHT = 0x4D00,
    KEY_END = 0x4F00,
    KEY_DOWN = 0x5000,
    KEY_PGDN = 0x5100,
    KEY_INSERT = 0x5200,
    KEY_DELETE = 0x5300,
    KEY_SPACE = 0x3920,
    KEY_SHIFTTAB = 0x0F00,
    KEY_ALTENTER = 0x1C00,
    // The zero word the BIOS stores for Ctrl-Break; in a script it stands
    // for the break itself and never reaches the buffer.
    KEY_CTRLBREAK = 0x0000,
};
// F1..F12 (n = 1..12) with no modifier, Shift, Ctrl or Alt.
uint16_t kbfunctionkey(int n, bool shift, bool ctrl, bool alt);
// Alt or Ctrl with a letter, digit or other key of the main block; 0 when the
// combination gives no key code.
uint16_t kbaltcode(uint8_t ch);
uint16_t kbctrlcode(uint8_t ch);

// Parses a key script: plain characters (UTF-8, mapped to the PC character
// set) stand for themselves, named keys in braces (any case); a line end is
// Enter; mouse events and pauses in braces ({Click x,y}, {Wait n}).
// Returns false with a message in *err for a malformed script, naming the
// position (in characters from 1) and, for an unknown name, the nearest.
bool parsekeyscript(std::string_view script, std::vector<scriptitem>* items, std::string* err);
// The same for a script of keys only (mouse events and pauses are refused).
bool parsekeyscript(std::string_view script, std::vector<uint16_t>* keys, std::string* err);
// Every name the script accepts in braces, in the order a suggestion prefers.
std::vector<std::string> keyscriptnames();
// The accepted name nearest to name by edit distance, ignoring case.
std::string nearestkeyname(std::string_view name);
