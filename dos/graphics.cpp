// Screen modes and colour, and the drawing statements of the DOS runtime:
// SCREEN, PALETTE, the graphics side of COLOR, LINE, CIRCLE, PAINT, PSET,
// PRESET and POINT, drawn through the graphics library of the virtual PC.
// Every y coordinate a program gives has the menu bar's height added, so
// that the program's row 0 is the first row below the bar.
#include "graphics.h"

#include <cmath>

#include "console.h"
#include "controls.h"
#include "core/core.h"
#include "pc/graph.h"
#include "pc/video.h"

std::array<tagRGBQUAD, 256> mycolors{};
int16_t imybitx = 640, imybity = 200;
float faspect = 0.0f;

constexpr int omitted = 32001;

void graphicsreset()
{
    closegraph();
    mycolors.fill(tagRGBQUAD{});
    imybitx = 640;
    imybity = 200;
    faspect = 0.0f;
}

void graphicsend()
{
    closegraph();
}

// The standard 16 colours of modes 0, 2, 8, 12 and 1000, as red, green, blue.
static constexpr uint8_t standard[16][3] = {
    {0, 0, 0},     {0, 0, 192},     {0, 192, 0},   {0, 192, 192},   {192, 0, 0}, {192, 0, 192},
    {192, 192, 0}, {192, 192, 192}, {96, 96, 96},  {0, 0, 255},     {0, 255, 0}, {0, 255, 255},
    {255, 0, 0},   {255, 0, 255},   {255, 255, 0}, {255, 255, 255},
};
// The base colours of mode 9's 64-colour values (their low four bits).
static constexpr uint8_t ega[16][3] = {
    {0, 0, 0},     {0, 0, 128},     {0, 128, 0},   {0, 128, 128},   {128, 0, 0}, {128, 0, 128},
    {128, 128, 0}, {128, 128, 128}, {96, 96, 96},  {0, 0, 192},     {0, 192, 0}, {0, 192, 192},
    {192, 0, 0},   {192, 0, 192},   {192, 192, 0}, {192, 192, 192},
};

int32_t getrgbcolor(int32_t v, int mode)
{
    // Values outside a table wrap into it: a program can ask PALETTE for any.
    if (mode == 9) {
        const int k = v & 63;
        const int step = k < 16 ? 0 : k < 32 ? 40 : k < 48 ? 16 : 63;
        const uint8_t* c = ega[k & 15];
        auto up = [step](int x) { return x ? x + step : 0; };
        return up(c[0]) | up(c[1]) << 8 | up(c[2]) << 16;
    }
    const uint8_t* c = standard[v & 15];
    return c[0] | c[1] << 8 | c[2] << 16;
}

static void setmycolor(int i, int32_t rgb)
{
    mycolors[i].rgbRed = static_cast<uint8_t>(rgb);
    mycolors[i].rgbGreen = static_cast<uint8_t>(rgb >> 8);
    mycolors[i].rgbBlue = static_cast<uint8_t>(rgb >> 16);
}

// The mode whose colour rules apply: mode 1000 follows the adapter's.
static int colourmode()
{
    return screenmode == 1000 ? fakemode : screenmode;
}

static void textscreen()
{
    if (screenmode != 0) {
        closegraph();
        screenmode = 0;
        mousereset();  // the mouse, when on, counts text cells again
        topcolorf = 15;
        topcolorb = 31;
        imincol = leftcol = 1;
        imaxcol = rightcol = 80;
        iminrow = static_cast<int16_t>(menuoffsety + 1);
        imaxrow = 25;
        toprow = 1;
        bottomrow = 25;
        imybitx = 640;
        imybity = 200;
        charxsize = charysize = 8;
        currentcol = currentrow = 1;
        locate(0, 0);
        return;
    }
    redrawmenubar();
}

void rtscreen(int m, int, int, int)
{
    int d, r;
    detectgraph(&d, &r);
    if (m == 1000) {
        switch (d) {
            case GR_CGA:
                fakemode = 8;
                faspect = 0.41667f;
                topcolorf = 15;
                topcolorb = 15;
                break;
            case GR_EGA:
                fakemode = 9;
                faspect = 0.72917f;
                topcolorf = 15;
                topcolorb = 63;
                break;
            case GR_VGA:
                fakemode = 12;
                faspect = 1.0f;
                topcolorf = 15;
                topcolorb = 33554431;
                break;
            default:
                displayrterror(E_SCREENMODE);
                return;
        }
    }
    int driver = d, mode = r;
    switch (m) {
        case 0:
            textscreen();
            return;
        case 2:
            driver = GR_CGA;
            mode = CGAHI;
            break;
        case 8:
            if (d == GR_EGA && r >= 0)
                mode = EGALO;
            else if (d == GR_VGA && r >= 0)
                mode = VGALO;
            else
                driver = -1;
            break;
        case 9:
            if (d == GR_EGA && r >= 1)
                mode = EGAHI;
            else if (d == GR_VGA && r >= 1)
                mode = VGAMED;
            else
                driver = -1;
            break;
        case 12:
            if (d == GR_VGA && r >= 1)
                mode = VGAHI;
            else
                driver = -1;
            break;
        case 1000:
            break;
        default:
            driver = -1;
    }
    if (driver < 0 || d < 0 || !initgraph(driver, mode)) {
        displayrterror(E_SCREENMODE);
        return;
    }
    if (m != 1000) {
        topcolorf = 15;
        topcolorb = m == 9 ? 63 : m == 12 ? 33554431 : 15;
        faspect = m == 9 ? 0.72917f : m == 12 ? 1.0f : 0.41667f;
    }
    // Colour index i shows DAC colour i, so PALETTE can give it any RGB.
    if (m == 12 || (m == 1000 && fakemode == 12))
        for (int i = 0; i < 16; ++i) setpalette(i, i);
    charxsize = static_cast<int16_t>(textwidth(1));
    imybitx = static_cast<int16_t>(getmaxx() + 1);
    imybity = static_cast<int16_t>(getmaxy() + 1);
    charysize = imybity < 340 ? 8 : imybity < 470 ? 14 : 16;
    imincol = 1;
    imaxcol = static_cast<int16_t>((imybitx + 1) / charxsize);
    iminrow = static_cast<int16_t>(menuoffsety + 1);
    imaxrow = static_cast<int16_t>((imybity + 1) / charysize);
    if (m < 1000) {
        leftcol = imincol;
        rightcol = imaxcol;
        toprow = iminrow;
        bottomrow = imaxrow;
        currentcol = currentrow = 1;
    } else {
        // Mode 1000 counts text positions in pixels.
        leftcol = 0;
        rightcol = imybitx;
        toprow = 0;
        bottomrow = imybity;
        currentcol = currentrow = 0;
    }
    locate(0, 0);
    screenmode = static_cast<int16_t>(m);
    for (int i = 0; i < 16; ++i) setmycolor(i, getrgbcolor(i, m));
    redrawmenubar();
    if (mousestate) mousereset();
}

void rtpalette(int i, int32_t v)
{
    if (i < 0 || i > 255) return;  // no such entry: nothing to change
    const int mode = colourmode();
    if (mode == 8 || mode == 9) {
        setpalette(i, v);
        setmycolor(i, getrgbcolor(v, screenmode));
    } else if (mode == 12) {
        setmycolor(i, v);
        setrgbpalette(i, (v & 0xFF) / 4, (v >> 8 & 0xFF) / 4, (v >> 16 & 0xFF) / 4);
    } else {
        setmycolor(i, getrgbcolor(i, screenmode));
    }
}

void graphcolor(int code, int fg, int bg)
{
    const int mode = colourmode();
    if (mode == 8 || mode == 9) {
        forergb = fg;
        if (fg > topcolorf) {
            displayrterror(E_FORECOLOR);
            return;
        }
        backrgb = bg;
        if (code == 228) setbkcolor(bg);
    } else if (mode == 12) {
        forergb = fg;
    } else {
        displayrterror(E_BADCOLOR);
        return;
    }
    setcolor(forergb);
    setfillstyle(1, forergb);
}

// The frame every drawing statement shares: the text screen refuses it,
// the mouse pointer is hidden meanwhile, and a colour the statement was
// given is the drawing colour (and the solid fill) while it draws; the
// previous drawing colour comes back afterwards, the fill stays.
struct drawframe {
    int saved = -1;
    explicit drawframe(int colour)
    {
        if (screenmode == 0) displayrterror(E_TEXTMODE);
        ok = screenmode != 0;
        if (!ok) return;
        dcursoroff();
        if (colour != omitted) {
            saved = getcolor();
            setcolor(colour);
            setfillstyle(1, colour);
        }
    }
    ~drawframe()
    {
        if (!ok) return;
        if (saved >= 0) setcolor(saved);
        dcursoron();
    }
    bool ok;
};

void rtline(int step1, int x1, int y1, int step2, int x2, int y2, int colour, int box, int)
{
    drawframe f(colour);
    if (!f.ok) return;
    y1 += menuoffsetybits;
    y2 += menuoffsetybits;
    const bool first = x1 != omitted;
    if (box == 0) {
        if (step1 == 0 && step2 == 0) {
            if (first) moveto(x1, y1);
            lineto(x2, y2);
        } else if (step1 == 1 && step2 == 0) {
            moverel(x1, y1);
            lineto(x2, y2);
        } else if (step1 == 1 && step2 == 1) {
            moverel(x1, y1);
            linerel(x2, y2);
        } else if (step1 == 0 && step2 == 1) {
            if (first) moveto(x1, y1);
            linerel(x2, y2);
        }
        return;
    }
    int ax, ay, bx = x2, by = y2;
    if (step1 == 0 && step2 == 0) {
        ax = first ? x1 : getx();
        ay = first ? y1 : gety();
    } else if (step1 == 1 && step2 <= 1) {
        moverel(x1, y1);
        ax = getx();
        ay = gety();
        if (step2 == 1) {
            moverel(x2, y2);
            bx = getx();
            by = gety();
        }
    } else if (step1 == 0 && step2 == 1) {
        if (first) moveto(x1, y1);
        ax = getx();
        ay = gety();
        moverel(x2, y2);
        bx = getx();
        by = gety();
    } else {
        moveto(x2, y2);
        return;
    }
    if (box == 1)
        rectangle(ax, ay, bx, by);
    else
        bar(ax, ay, bx, by);
    moveto(bx, by);
}

// Radians to whole degrees as the runtime rounds them, in 32-bit reals.
static int degrees(double radians, bool roundup)
{
    const float d = static_cast<float>(radians) * 180.0f / 3.1416f;
    int whole = toint32(d);
    if (roundup && d - std::trunc(d) > 0.49f) ++whole;
    return whole;
}

void rtcircle(int step, int x, int y, double radius, int colour, double start, double end,
              double aspect)
{
    drawframe f(colour);
    if (!f.ok) return;
    y += menuoffsetybits;
    const float a = aspect == 32001.0 ? faspect : static_cast<float>(aspect);
    const float r = static_cast<float>(radius);
    int xr, yr;
    if (a < 1) {
        xr = toint16(r);
        yr = toint16(r * a);
    } else {
        xr = toint16(r / a);
        yr = toint16(r);
    }
    int cx = x, cy = y;
    if (step == 1) {
        moverel(x, y);
        cx = getx();
        cy = gety();
    }
    // A negative angle asks for a radius line at that end of the arc.
    const bool startline = start < 0, endline = end < 0;
    start = std::fabs(start);
    end = std::fabs(end);
    if (start == 32001.0) start = 0;
    if (end == 32001.0) end = 6.2832;
    ellipse(cx, cy, degrees(start, false), degrees(end, true), xr, yr);
    arcpoints arc;
    getarccoords(&arc);
    if (startline) line(arc.xstart, arc.ystart, cx, cy);
    if (endline) line(arc.xend, arc.yend, cx, cy);
    moveto(cx, cy);
}

void rtpaint(int x, int y, double paint, int border)
{
    const bool given = paint != 9999.0;
    const int p = toint16(paint);
    drawframe f(given ? p : omitted);
    if (!f.ok) return;
    if (border == omitted) border = given ? p : forergb;
    floodfill(x, y + menuoffsetybits, border);
}

void rtpset(int code, int x, int y, int colour)
{
    if (screenmode == 0) {
        displayrterror(E_TEXTMODE);
        return;
    }
    if (colour == omitted) colour = code == 25 ? forergb : backrgb;
    y += menuoffsetybits;
    dcursoroff();
    putpixel(x, y, colour);
    moveto(x, y);
    dcursoron();
}

int32_t pointcolour(int x, int y)
{
    return getpixel(x, y + menuoffsetybits);
}
int32_t pointposition(int n)
{
    return n == 0 ? getx() : gety() - menuoffsetybits;
}
