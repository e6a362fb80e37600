// What the console leaves behind for tests and scripts: the teletype
// transcript (--transcript: the same bytes kkl150's stream front end writes
// for the same output) and the dumps of the character memory
// (--dump-screen, --dump-attributes).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// ---- the transcript ----
// Opens (creates or empties) the transcript file; false with the reason in
// *why when it cannot be written. Before the program starts.
bool transcriptopen(const std::string& path, std::string* why);
// Writes what is still buffered and closes the file (every way out of the
// run; safe to call more than once and without a transcript).
void transcriptclose();

// The console reports each glyph it writes (code page 437, as UTF-8 in the
// file) and each new line it starts, by a line end or by wrapping.
extern std::FILE* transcriptfile;
void transcriptput(const uint8_t* text, int n);
void transcriptputnewline();
inline void transcriptglyph(uint8_t ch)
{
    if (transcriptfile) transcriptput(&ch, 1);
}
inline void transcriptglyphs(const uint8_t* text, int n)
{
    if (transcriptfile) transcriptput(text, n);
}
inline void transcriptnewline()
{
    if (transcriptfile) transcriptputnewline();
}

// ---- the dumps (written when the run ends) ----
// 25 lines of the 80 cells of rows 1 to 25: each byte as UTF-8 by code page
// 437 (0 as a blank), trailing blanks dropped, each line ended by a line feed.
bool dumpscreen(const std::string& path, std::string* why);
// 25 lines of 80 colour words, four upper-case hexadecimal digits each:
// background palette index, then foreground.
bool dumpattributes(const std::string& path, std::string* why);
