// The PC character set (code page 437) and its Unicode form, with the glyphs
// the PC shows for codes 1 to 31 and 127; code 0 is shown as a blank.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Unicode code point shown for PC character `ch`.
uint32_t pctounicode(uint8_t ch);
// Appends the UTF-8 form of PC character `ch` to `out`.
void appendpcutf8(std::string& out, uint8_t ch);
// Decodes one UTF-8 character at the start of `s` into a PC character code.
// ASCII (control codes included) maps to itself. *used receives the bytes
// consumed; -1 when the character has no PC code (a malformed byte counts one).
int utf8topc(std::string_view s, size_t* used);
