// The key script (--keys, --keys-file) split into its items, each kept by
// name: a runtime maps them to its own keys and events (kkl150 to PC key
// codes and mouse driver events). Syntax: plain characters (UTF-8) stand
// for themselves, a line end (LF, CR or CR LF) is Enter, braces hold a name
// ({Enter}, {Ctrl+Left}) or a word and its arguments ({Click 10,20},
// {Menu File/Open}), {{} is a brace.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum : unsigned char {
    KS_CHAR,   // a character: `text` holds its UTF-8 bytes
    KS_ENTER,  // a line end of the script
    KS_NAME,   // braces: `text` the whole name, `word` up to the first blank, `args` after it
};
struct keyscriptitem {
    unsigned char kind = KS_CHAR;
    std::string text, word, args;
    size_t position = 1;  // where it starts, in characters from 1
};

// Splits a script; false with a message in *err when a brace is left open
// or empty, naming the position.
bool splitkeyscript(std::string_view script, std::vector<keyscriptitem>* items, std::string* err);
// " at position N of the key script", for a runtime's messages about an item.
std::string keyscriptat(size_t position);
// Edit distance ignoring case, a swap of two neighbours counting as one
// edit: how near a mistyped name is to a known one.
size_t keynamedistance(std::string_view a, std::string_view b);
