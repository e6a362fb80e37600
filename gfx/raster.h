// The drawing library: a surface of pixel values and the primitives every
// graphics screen is drawn with (lines, boxes, elliptical arcs and sectors,
// flood fill, images with raster operations, character cells and glyph
// masks). A surface holds one byte a pixel, an index into a palette (the
// DOS screens: 2 or 16 colours; a palette device: up to 256) that whoever
// shows the surface maps to colours; the primitives only keep each value
// within the surface's mask. Everything is clipped to the surface: no
// primitive reads or writes outside it, whatever the coordinates.
//
// The rasterisation rules (which pixels a line, an arc or a fill takes) are
// written down in docs/graphics.md.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct surface {
    int width = 0, height = 0;    // pixels
    uint8_t mask = 0xF;           // bits a pixel keeps: 0x1 two colours, 0xF 16, 0xFF 256
    std::vector<uint8_t> pixels;  // palette indexes, row by row, width * height values
    uint32_t generation = 0;      // bumped by every primitive that may have changed a pixel
};

// Sizes the surface and sets every pixel to 0. A width or height below 1
// gives an empty surface, on which every primitive draws nothing.
void surfaceinit(surface& s, int width, int height, uint8_t mask);

// Fill settings of filled boxes, sectors and flood fill: an 8x8 pattern
// aligned to the surface's own coordinates (row y & 7, bit 7 - (x & 7)); a
// set bit takes `colour`, a clear bit `back`. Solid is eight bytes 0xFF.
struct fillsettings {
    uint8_t pattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint32_t colour = 0;
    uint32_t back = 0;
};

// Raster operations of rastputimage (the image pixel i combined with the
// surface pixel s): copy i, s ^ i, s | i, s & i, and the inverted image ~i.
enum : int { PUT_COPY = 0, PUT_XOR = 1, PUT_OR = 2, PUT_AND = 3, PUT_NOT = 4 };

// One pixel; nothing outside the surface. The value is masked.
void rastpixel(surface& s, int x, int y, uint32_t colour);
// The pixel's value; 0 outside the surface.
uint32_t rastgetpixel(const surface& s, int x, int y);

// A straight line from (x1, y1) to (x2, y2), both end points included
// (Bresenham). Any int coordinates: the part on the surface is drawn
// exactly as the unclipped line would have drawn it, in time proportional
// to that part, not to the whole line. Without `lastpoint` the end point
// (x2, y2) is left out, as a pen moving on from there leaves it for the
// next line (a line of one point then draws nothing).
void rastline(surface& s, int x1, int y1, int x2, int y2, uint32_t colour, bool lastpoint = true);
// The outline of the box with these corners (in any order), corners included.
void rastrect(surface& s, int x1, int y1, int x2, int y2, uint32_t colour);
// The filled box with these corners (in any order), corners included.
void rastbar(surface& s, int x1, int y1, int x2, int y2, const fillsettings& fill);
// A solid box (corners in any order, included) in one value.
void rastfillrect(surface& s, int x1, int y1, int x2, int y2, uint32_t colour);

// What the last arc drew: its centre, and its first and last point.
struct arcpoints {
    int x = 0, y = 0;
    int xstart = 0, ystart = 0;
    int xend = 0, yend = 0;
};
// An elliptical arc around (cx, cy) with radii xr and yr (negative radii
// count as their absolute value; a zero radius flattens the ellipse to a
// line, both zero to the centre point), from stangle to endangle in whole
// degrees counter-clockwise from 3 o'clock (y grows downwards on the
// surface, so 90 degrees is straight up). Angles are taken modulo 360; an
// end below the start runs on through 360; equal angles after that draw
// the single point at that angle, and an end that is the start plus a
// multiple of 360 (other than 0) draws the whole ellipse. *out (when given)
// receives the centre and the arc's start and end points.
void rastarc(surface& s, int cx, int cy, int stangle, int endangle, int xr, int yr, uint32_t colour,
             arcpoints* out);
// The filled sector of the same ellipse between the same angles (the whole
// ellipse for a full turn), in the fill settings, without an outline.
void rastsector(surface& s, int cx, int cy, int stangle, int endangle, int xr, int yr,
                const fillsettings& fill);

// Flood fill: starting at (x, y), every pixel reachable through 4-connected
// neighbours whose value is not `border` takes the fill settings. Nothing
// happens when (x, y) is outside the surface or is itself of the border
// colour. A fill that never meets the border fills up to the surface's
// edges. Each pixel is visited once (a patterned fill may write values that
// equal the colours around it), so the time is bounded by the surface size.
void rastfloodfill(surface& s, int x, int y, uint32_t border, const fillsettings& fill);

// Stored images: a little-endian 16-bit word width - 1, a 16-bit word
// height - 1, then for each row, for each bit plane p from 0 up,
// (width + 7) / 8 bytes of bit p of the pixels, the leftmost pixel in the
// high bit. `planes` is the number of bits a pixel keeps (1, 4 or 8).
//
// Bytes an image of w x h pixels takes (w, h >= 1).
size_t rastimagesize(int w, int h, int planes);
// Stores the box with corners (x1, y1) and (x2, y2) (any order, both
// included) into `out`; pixels outside the surface are stored as 0. Returns
// false, and writes nothing, when the box is wider or higher than 65536
// pixels or `out` is smaller than its image.
bool rastgetimage(const surface& s, int x1, int y1, int x2, int y2, int planes,
                  std::span<uint8_t> out);
// Bytes the image stored at the start of `img` takes by its size words; 0
// when `img` is too short to hold the two words.
size_t rastimagebytes(std::span<const uint8_t> img, int planes);
// Draws the image stored at the start of `img` with its upper left corner
// at (x, y) and the raster operation `op` (another value counts as
// PUT_XOR); the part outside the surface is left out. Returns false, and
// draws nothing, when `img` is shorter than its size words say.
bool rastputimage(surface& s, int x, int y, std::span<const uint8_t> img, int planes, int op);

// A character cell: `rows` bytes of an 8-pixel-wide glyph (bit 7 leftmost)
// with its upper left corner at (x, y). Set bits take `fg` (or, with `xorfg`,
// are XORed with fg while clear bits stay); clear bits take `bg`.
void rastglyph(surface& s, int x, int y, const uint8_t* glyph, int rows, uint32_t fg, uint32_t bg,
               bool xorfg);
// A glyph mask: w x h bits, rows of `stride` bytes (at least (w + 7) / 8),
// bit 7 of a row's first byte leftmost. Set bits take `colour`; clear bits
// leave the surface as it is.
void rastmask(surface& s, int x, int y, const uint8_t* bits, int w, int h, int stride,
              uint32_t colour);
// Copies the w x h block at (sx, sy) to (dx, dy); the two may overlap. Parts
// of either block outside the surface are left out.
void rastmove(surface& s, int sx, int sy, int w, int h, int dx, int dy);
