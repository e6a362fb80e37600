// Pictures in a terminal: the picture scaled to the cells that show it, the
// sixel and kitty graphics commands that send real pixels, and the answers
// a terminal gives to the question which of them it understands.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The colour that covers most of the picture: what "stands out" is measured
// against it.
uint32_t commonestcolour(const std::vector<uint32_t>& pixels);

// Scales a w x h picture (0xRRGGBB, row by row) to dw x dh. Growing, each
// pixel takes the nearest source pixel; `shownh` (the rows a monitor shows
// the picture in) places the source rows as a monitor does, so a whole
// factor repeats whole rows. Shrinking, each pixel takes the colour that
// stands out in the source area it covers: the most frequent colour other
// than `background` when any is there, else the background, so one-pixel
// lines and the strokes of text survive where sampling would drop them.
void scalepicture(const std::vector<uint32_t>& src, int w, int h, int shownh, int dw, int dh,
                  uint32_t background, std::vector<uint32_t>& out);

// The sixel command that draws the w x h pixels at `px` (row stride
// `stride`) at the cursor. At most 256 colours are kept exact; a picture with
// more is reduced to 6 levels of red, green and blue.
std::string sixelimage(const uint32_t* px, int stride, int w, int h);

// The kitty graphics commands that show the w x h pixels at `px` at the
// cursor as image `id` (replacing the earlier image of that id and its
// placement), zlib-compressed RGB in chunks, the cursor left where it is and
// no answer asked for.
std::string kittyimage(const uint32_t* px, int stride, int w, int h, int id);
// Removes every kitty image from the screen.
constexpr std::string_view kittyclear = "\x1b_Ga=d,d=A,q=2\x1b\\";

// The question put to a terminal: a kitty graphics query (answered only by
// terminals that have the protocol), then the primary device attributes,
// which every terminal answers, so its answer ends the wait.
constexpr std::string_view graphicsquery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";

struct graphicsanswer {
    bool done = false;   // the device attributes came
    bool kitty = false;  // the kitty query was answered OK
    bool sixel = false;  // the device attributes include 4 (sixel graphics)
};
// Reads a terminal's answers out of `bytes`: what belongs to them is taken
// out, anything else (keys typed meanwhile) is left in `bytes`. Answers
// still arriving stay too, to be read again with the rest.
void readgraphicsanswer(std::string& bytes, graphicsanswer* a);
