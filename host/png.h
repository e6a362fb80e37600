// A small PNG writer for screenshots: 8-bit RGB, no interlace.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// pixels: width * height values of 0xRRGGBB. Returns false when the file
// cannot be written.
bool writepng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels);
