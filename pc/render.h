// Renders the text screen into pixels with the 8x16 PC font (640x400), as the
// window and the --screenshot picture show it.
#pragma once
#include <cstdint>
#include <vector>

constexpr int textpixelw = 640, textpixelh = 400;

// The 16 colours of the text attribute as 0xRRGGBB.
extern const uint32_t pcpalette[16];
// Fills `pixels` (0xRRGGBB, row by row). `blinkon`: phase of blinking
// characters; `cursoron`: draw the underline cursor when it is visible.
void rendertext(std::vector<uint32_t>& pixels, bool blinkon, bool cursoron);
