// The program icon: 32x32 pixels in 16 colours, kept in the launcher prefix
// as a Windows icon image (DIB header, palette, 4-bit colour rows, AND mask).
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kkicon {

constexpr size_t offset = 16384;  // file offset of the icon image
constexpr size_t size = 1024;     // bytes kept for it there
constexpr int side = 32;

struct icon {
    uint32_t palette[16] = {};       // 0xRRGGBB
    uint8_t index[side][side] = {};  // palette index, row 0 at the top
    bool clear[side][side] = {};     // transparent (AND mask bit set)
};

// The 1024 bytes at the icon offset: header, palette, colour rows and mask
// bottom row first, zeros after them.
std::array<uint8_t, size> encode(const icon& ic);

// Reads the icon bytes back. Fails (false) when the header is not a 32x32,
// 4-bit icon image.
bool decode(std::span<const uint8_t> bytes, icon* out);

// Pixels as 0xRRGGBBAA, row 0 at the top; transparent pixels are 0.
std::vector<uint32_t> torgba(const icon& ic);

// An icon from w x h pixels (0xRRGGBBAA), scaled to 32x32 by nearest pixel.
// Up to 16 colours (black among them when some pixels are transparent) are
// kept exactly; more are matched to the standard 16 PC colours.
icon fromrgba(int w, int h, const std::vector<uint32_t>& rgba);

// The icon our launcher carries, shown for files without one of their own.
icon defaulticon();

// The icon a program file shows in its window and in file managers: its own
// when the bytes at the icon offset hold a 32x32 4-bit icon image (a file
// whose launcher holds zeros there, as kkasm writes, has none), else the
// default icon. `file` is the file's bytes from its start; fewer than reach
// past the icon give the default. Returns true for the file's own icon.
bool programicon(std::span<const uint8_t> file, icon* out);

// The same for a file on disk, as pixels (0xRRGGBBAA, 32x32, row 0 at the
// top): reads only the icon's bytes. A file that cannot be read gives the
// default icon. Returns true for the file's own icon, false for the default.
bool fileicon(const std::string& path, std::vector<uint32_t>* rgba);

// An icon from a text grid of 32 rows of 32 characters: a hex digit picks a
// standard PC colour, '.' is transparent.
icon fromgrid(std::string_view grid);

}  // namespace kkicon
