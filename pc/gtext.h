// The BIOS text services in graphics modes (video.cpp hands them over while
// a graphics mode is shown): character cells drawn into the framebuffer.
#pragma once
#include <cstdint>

void gtextscrollup(int lines, uint8_t attr, int top, int left, int bottom, int right);
void gtextwritechar(uint8_t ch, uint8_t attr, int count);
// Teletype output: BEL sounds, BS moves back, CR returns, LF advances
// (scrolling the whole screen), others are written in the default colour.
void gtextteletype(uint8_t ch);
