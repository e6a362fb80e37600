// Graphics GET and PUT: a screen box stored in a numeric array (two size
// words, then the pixels in bit planes), and drawn back with a raster
// operation. The image never runs past the array: a box that does not fit
// in the rest of the array, or an array whose size words ask for more data
// than it holds, is a trappable error.
#include "console.h"
#include "core/core.h"
#include "pc/graph.h"

// PUT's action byte to the library's raster operation.
static int putop(int action)
{
    switch (action) {
        case 0:
            return PUT_COPY;
        case 1:
            return PUT_NOT;
        case 2:
            return PUT_AND;
        case 3:
            return PUT_OR;
        default:
            return PUT_XOR;
    }
}

void rtgetg(int step1, int x1, int y1, int step2, int x2, int y2, std::span<uint8_t> image,
            bool isarray)
{
    if (screenmode == 0) {
        displayrterror(E_TEXTMODE);
        return;
    }
    if (!isarray) {
        displayrterror(E_GETARRAY);
        return;
    }
    y1 += menuoffsetybits;
    y2 += menuoffsetybits;
    if (step1 == 1) {
        moverel(x1, y1);
        x1 = getx();
        y1 = gety();
    }
    if (step2 == 1) {
        x2 += x1;
        y2 += y1;
    }
    dcursoroff();
    const bool stored = getimage(x1, y1, x2, y2, image);
    dcursoron();
    if (!stored) displayrterror(E_IMAGEROOM);
}

void rtputg(int step, int x, int y, std::span<const uint8_t> image, bool isarray, int action)
{
    if (screenmode == 0) {
        displayrterror(E_TEXTMODE);
        return;
    }
    if (!isarray) {
        displayrterror(E_PUTARRAY);
        return;
    }
    y += menuoffsetybits;
    if (step == 1) {
        moverel(x, y);
        x = getx();
        y = gety();
    }
    dcursoroff();
    const bool drawn = putimage(x, y, image, putop(action));
    dcursoron();
    if (!drawn) displayrterror(E_IMAGEDATA);
}
