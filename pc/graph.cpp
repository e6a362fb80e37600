// The graphics adapter and library of the virtual PC. Modes and their
// framebuffer, palette registers and DAC, and the library's drawing state;
// the pixels themselves are drawn by gfx/raster.cpp.
#include "graph.h"

#include <algorithm>

#include "font.h"
#include "video.h"

pcgraphstate pcgraph;
int pcadapter = GR_VGA, pcadaptermode = VGAHI;

void setadapter(int driver, int highestmode)
{
    pcadapter = driver;
    pcadaptermode = highestmode;
}

void detectgraph(int* driver, int* mode)
{
    *driver = pcadapter;
    *mode = pcadaptermode;
}

// The palette registers after a mode set: the 16 standard colours as EGA
// 64-colour values (colour 6 is brown, 8 to 15 the bright set).
static constexpr uint8_t defaultpalette[16] = {0,  1,  2,  3,  4,  5,  20, 7,
                                               56, 57, 58, 59, 60, 61, 62, 63};

// A 64-colour value as 6-bit components: bits 0-2 are blue, green and red
// at two thirds, bits 3-5 the same at one third.
static void decode64(int v, uint8_t out[3])
{
    out[0] = static_cast<uint8_t>((v & 4 ? 42 : 0) + (v & 32 ? 21 : 0));
    out[1] = static_cast<uint8_t>((v & 2 ? 42 : 0) + (v & 16 ? 21 : 0));
    out[2] = static_cast<uint8_t>((v & 1 ? 42 : 0) + (v & 8 ? 21 : 0));
}

struct modeinfo {
    int driver, mode;
    int width, height;
    uint8_t mask;  // 0x1 two colours, 0xF 16
    int cellh;     // BIOS character cell height
};
static constexpr modeinfo modes[] = {
    {GR_CGA, CGAHI, 640, 200, 0x1, 8},   {GR_EGA, EGALO, 640, 200, 0xF, 8},
    {GR_EGA, EGAHI, 640, 350, 0xF, 14},  {GR_VGA, VGALO, 640, 200, 0xF, 8},
    {GR_VGA, VGAMED, 640, 350, 0xF, 14}, {GR_VGA, VGAHI, 640, 480, 0xF, 16},
};

// Whether the adapter can show the driver's modes: a VGA also runs the EGA
// and CGA drivers, an EGA the CGA driver.
static bool adapterruns(int driver)
{
    if (pcadapter < 0) return false;
    if (driver == GR_CGA) return pcadapter == GR_CGA || pcadapter == GR_EGA || pcadapter == GR_VGA;
    if (driver == GR_EGA) return pcadapter == GR_EGA || pcadapter == GR_VGA;
    return driver == GR_VGA && pcadapter == GR_VGA;
}

static void resetdrawing()
{
    const int top = static_cast<int>(pcgraph.screen.mask);
    pcgraph.cpx = pcgraph.cpy = 0;
    pcgraph.colour = top;
    pcgraph.fill = fillsettings{};
    pcgraph.fill.colour = static_cast<uint32_t>(top);
    pcgraph.bkcolor = 0;
    pcgraph.lastarc = arcpoints{};
}

bool initgraph(int driver, int mode)
{
    const modeinfo* m = nullptr;
    for (const modeinfo& k : modes)
        if (k.driver == driver && k.mode == mode) m = &k;
    if (!m || !adapterruns(driver)) return false;
    pcgraph.open = true;
    pcgraph.driver = driver;
    pcgraph.mode = mode;
    surfaceinit(pcgraph.screen, m->width, m->height, m->mask);
    for (int i = 0; i < 16; ++i)
        pcgraph.palette[i] = m->mask == 1 && i > 0 ? 63 : defaultpalette[i];
    // The DAC holds the 64 colours in order. In 640x480 the first 16
    // entries hold the standard colours instead, so that indexes mapped one
    // to one onto the DAC show the same colours as the default registers.
    std::fill(&pcgraph.dac[0][0], &pcgraph.dac[0][0] + sizeof pcgraph.dac, 0);
    for (int i = 0; i < 64; ++i) decode64(i, pcgraph.dac[i]);
    if (driver == GR_VGA && mode == VGAHI)
        for (int i = 0; i < 16; ++i) decode64(defaultpalette[i], pcgraph.dac[i]);
    ++pcgraph.palettegeneration;
    resetdrawing();
    videographics(m->width / 8, m->height / m->cellh, m->cellh);
    return true;
}

void closegraph()
{
    if (!pcgraph.open) return;
    pcgraph.open = false;
    surfaceinit(pcgraph.screen, 0, 0, 0xF);
    ++pcgraph.palettegeneration;
    videotext();
}

int getmaxx()
{
    return pcgraph.open ? pcgraph.screen.width - 1 : 639;
}
int getmaxy()
{
    return pcgraph.open ? pcgraph.screen.height - 1 : 199;
}

void setcolor(int c)
{
    pcgraph.colour = c & static_cast<int>(pcgraph.screen.mask);
}
int getcolor()
{
    return pcgraph.colour;
}

void setfillstyle(int /*pattern*/, int c)
{
    pcgraph.fill = fillsettings{};
    pcgraph.fill.colour = static_cast<uint32_t>(c) & pcgraph.screen.mask;
}

void setfillpattern(const uint8_t pattern[8], int c)
{
    std::copy(pattern, pattern + 8, pcgraph.fill.pattern);
    pcgraph.fill.colour = static_cast<uint32_t>(c) & pcgraph.screen.mask;
    pcgraph.fill.back = 0;
}

void setbkcolor(int c)
{
    // The background is colour 0: its register takes the standard colour c.
    pcgraph.bkcolor = static_cast<uint8_t>(c & 15);
    pcgraph.palette[0] = defaultpalette[c & 15];
    ++pcgraph.palettegeneration;
}

void setpalette(int reg, int value)
{
    if (reg < 0 || reg > 15) return;  // the adapter has 16 registers
    pcgraph.palette[reg] = static_cast<uint8_t>(value & 63);
    ++pcgraph.palettegeneration;
}

void setrgbpalette(int reg, int r, int g, int b)
{
    if (pcadapter != GR_VGA || reg < 0 || reg > 255) return;
    pcgraph.dac[reg][0] = static_cast<uint8_t>(r & 63);
    pcgraph.dac[reg][1] = static_cast<uint8_t>(g & 63);
    pcgraph.dac[reg][2] = static_cast<uint8_t>(b & 63);
    ++pcgraph.palettegeneration;
}

// The current position keeps 16 bits, as the library's coordinates do.
static int wrap16(int64_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

void moveto(int x, int y)
{
    pcgraph.cpx = wrap16(x);
    pcgraph.cpy = wrap16(y);
}
void moverel(int dx, int dy)
{
    moveto(wrap16(int64_t{pcgraph.cpx} + dx), wrap16(int64_t{pcgraph.cpy} + dy));
}
int getx()
{
    return pcgraph.cpx;
}
int gety()
{
    return pcgraph.cpy;
}

void line(int x1, int y1, int x2, int y2)
{
    rastline(pcgraph.screen, x1, y1, x2, y2, static_cast<uint32_t>(pcgraph.colour));
}

void lineto(int x, int y)
{
    line(pcgraph.cpx, pcgraph.cpy, x, y);
    moveto(x, y);
}

void linerel(int dx, int dy)
{
    lineto(wrap16(int64_t{pcgraph.cpx} + dx), wrap16(int64_t{pcgraph.cpy} + dy));
}

void rectangle(int x1, int y1, int x2, int y2)
{
    rastrect(pcgraph.screen, x1, y1, x2, y2, static_cast<uint32_t>(pcgraph.colour));
}

void bar(int x1, int y1, int x2, int y2)
{
    rastbar(pcgraph.screen, x1, y1, x2, y2, pcgraph.fill);
}

void bar3d(int x1, int y1, int x2, int y2, int depth, bool top)
{
    int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    bar(l, t, r, b);
    rectangle(l, t, r, b);
    if (depth == 0) return;
    line(r, b, r + depth, b - depth);
    line(r, t, r + depth, t - depth);
    line(r + depth, t - depth, r + depth, b - depth);
    if (top) {
        line(l, t, l + depth, t - depth);
        line(l + depth, t - depth, r + depth, t - depth);
    }
}

void ellipse(int x, int y, int stangle, int endangle, int xr, int yr)
{
    rastarc(pcgraph.screen, x, y, stangle, endangle, xr, yr, static_cast<uint32_t>(pcgraph.colour),
            &pcgraph.lastarc);
}

void circle(int x, int y, int r)
{
    ellipse(x, y, 0, 360, r, r);
}
void arc(int x, int y, int stangle, int endangle, int r)
{
    ellipse(x, y, stangle, endangle, r, r);
}

void pieslice(int x, int y, int stangle, int endangle, int r)
{
    rastsector(pcgraph.screen, x, y, stangle, endangle, r, r, pcgraph.fill);
    ellipse(x, y, stangle, endangle, r, r);
    const arcpoints a = pcgraph.lastarc;
    line(a.x, a.y, a.xstart, a.ystart);
    line(a.x, a.y, a.xend, a.yend);
}

void getarccoords(arcpoints* out)
{
    *out = pcgraph.lastarc;
}

void floodfill(int x, int y, int border)
{
    rastfloodfill(pcgraph.screen, x, y, static_cast<uint32_t>(border) & pcgraph.screen.mask,
                  pcgraph.fill);
}

void putpixel(int x, int y, int c)
{
    rastpixel(pcgraph.screen, x, y, static_cast<uint32_t>(c));
}
int getpixel(int x, int y)
{
    return static_cast<int>(rastgetpixel(pcgraph.screen, x, y));
}

void cleardevice()
{
    surface& s = pcgraph.screen;
    std::fill(s.pixels.begin(), s.pixels.end(), 0u);
    ++s.generation;
    moveto(0, 0);
}

static int planes()
{
    return pcgraph.screen.mask == 1 ? 1 : 4;
}

size_t imagesize(int x1, int y1, int x2, int y2)
{
    int64_t w = std::abs(int64_t{x2} - x1) + 1, h = std::abs(int64_t{y2} - y1) + 1;
    if (w > 65536 || h > 65536) return 0;
    return rastimagesize(static_cast<int>(w), static_cast<int>(h), planes());
}

bool getimage(int x1, int y1, int x2, int y2, std::span<uint8_t> out)
{
    return rastgetimage(pcgraph.screen, x1, y1, x2, y2, planes(), out);
}

bool putimage(int x, int y, std::span<const uint8_t> img, int op)
{
    return rastputimage(pcgraph.screen, x, y, img, planes(), op);
}

int textwidth(int length)
{
    return 8 * length;
}

void graphcolours(uint32_t out[16])
{
    for (int i = 0; i < 16; ++i) {
        uint8_t c[3];
        if (pcadapter == GR_VGA)
            std::copy(pcgraph.dac[pcgraph.palette[i]], pcgraph.dac[pcgraph.palette[i]] + 3, c);
        else
            decode64(pcgraph.palette[i], c);
        auto to8 = [](uint8_t v) { return static_cast<uint32_t>(v << 2 | v >> 4); };
        out[i] = to8(c[0]) << 16 | to8(c[1]) << 8 | to8(c[2]);
    }
}
