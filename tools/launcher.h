// The launcher prefix of program files: our shell launcher, built with an
// icon, and what a file's first 19697 bytes turn out to be.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/icon.h"

namespace kkstub {

constexpr size_t prefixsize = 19697;

// Our launcher: the shell script, line feeds up to the icon image at 16384,
// more line feeds and the closing marker line that ends at byte 19697.
std::vector<uint8_t> makeprefix(const std::array<uint8_t, kkicon::size>& iconbytes);

enum launcherkind {
    L_OURS,   // our shell launcher
    L_MZ,     // a DOS and Windows launcher (an MZ executable)
    L_ZEROS,  // zeros, as kkasm writes without a .prefix
    L_OTHER,  // anything else
};
launcherkind kindof(std::span<const uint8_t> file);
const char* kindname(launcherkind k);

// For a file with our launcher: where its closing marker ends, that is the
// real prefix size (prefixsize when sound); 0 when the marker is missing.
size_t ourprefixend(std::span<const uint8_t> file);

// The largest program image the format can describe: the header with 255
// user function entries and every pool and table at its 16-bit count, then
// a statement stream of 65525 bytes. A program file holds no more than the
// launcher and this; bytes after the stream are never read.
constexpr size_t maximagesize = 4 + 4 * 4 + 30 + 5 * 4 + 4 + 255 * 8 + 6 * 4 + 3 * 4 +
                                65535 * (10 + 15 + 13) + 4 + 65535 + 4 + 65535 + 4 + 4 + 65525;
constexpr size_t maxfilesize = prefixsize + maximagesize;

// The length of an image that checks: its header and statement stream,
// without the bytes after the stream.
size_t imageextent(std::span<const uint8_t> image);

// Why an image would not load, or "" when it does: a header that ends early,
// a statement stream over 65525 bytes or shorter than its length says.
std::string checkimage(std::span<const uint8_t> image);

}  // namespace kkstub
