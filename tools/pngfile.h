// PNG pictures for the icon tool: a reader for the common forms and an RGBA
// writer. Pixels are 0xRRGGBBAA, row 0 at the top.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kkpng {

struct picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgba;
};

// Decodes a PNG file's bytes: grey, grey+alpha, RGB, RGBA (8 or 16 bits) and
// palette pictures (1 to 8 bits, with tRNS alpha); not interlaced. On failure
// returns false and says why in *err.
bool read(const std::vector<uint8_t>& data, picture* out, std::string* err);

// Encodes a picture as an 8-bit RGBA PNG file.
std::vector<uint8_t> write(const picture& pic);

}  // namespace kkpng
