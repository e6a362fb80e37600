// PRINT USING formatting without the console: the format text, its fields
// and the text of one numeric field.
#pragma once
#include <cstdint>
#include <string>

// Longest format string kept; longer formats are cut to this many bytes.
constexpr int32_t maxusinglen = 254;

// The stored format: at most maxusinglen bytes of the format string and the
// end marker, a line feed.
std::string usingformat(const uint8_t* data, int32_t len);

// A numeric field as scanned at a format position: a run of "#", "." and ",".
struct usingfield {
    std::string bytes;  // the field's bytes in order
    int l = 0;          // "#" and "." bytes; all bytes when the field is commas only
    int d = 0;          // field bytes after the first "." (the decimals)
    int commas = 0;     // "," bytes
};

// True for the bytes a field is made of.
constexpr bool isfieldbyte(uint8_t c)
{
    return c == '#' || c == '.' || c == ',';
}

// Scans the field that starts at `pos` (empty at the end marker or at any
// byte that is not a field byte).
usingfield scanfield(const std::string& fmt, size_t pos);

// Index of the first "#" or end marker at or after `pos`: the literal text
// that PRINT USING copies ends there.
size_t literalend(const std::string& fmt, size_t pos);

// The output of a numeric field: one character per field byte, x as "%f"
// rounded half up to the field's decimals, right-aligned, and cut on the
// right when too long.
std::string printuinteger(float x, const usingfield& f);
