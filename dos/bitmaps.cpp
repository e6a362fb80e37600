// LOADBITMAP and STOREBITMAP on the DOS screen. The loader draws a BMP file
// pixel by pixel, its colours matched to the nearest of the screen's 16
// (`mycolors`), from a source box clipped to the image, shrunk or
// stretched by whole factors. The writer stores a screen box as a 4-bit
// file with `mycolors` as its colour table, optionally RLE4-compressed; it
// writes beside the target and renames at the end, so a failed write never
// leaves half a file under the name.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console.h"
#include "core/bmpfile.h"
#include "core/core.h"
#include "core/dosservices.h"
#include "graphics.h"
#include "pc/graph.h"

// The host path of a program's DOS file name; false when it names none.
static bool hostname(const uint8_t* name, int32_t len, std::string& host)
{
    std::string_view dos(reinterpret_cast<const char*>(name), static_cast<size_t>(len));
    return dos_hostpath(dos, host) == 0;
}

// The screen colour for each file colour: the nearest of mycolors 0 to 15
// by the sum of the component differences (the lower index on a tie); a
// colour with none nearer than 765 keeps its own number. Without matching
// (or with more than 256 colours) colour i is i modulo 16.
static std::array<uint8_t, 256> colourtransfer(const uint8_t* table, int32_t n, bool match)
{
    std::array<uint8_t, 256> xfer;
    for (int i = 0; i < 256; ++i) xfer[i] = static_cast<uint8_t>(i % 16);
    if (!match || n > 256) return xfer;
    for (int i = 0; i < n; ++i) {
        const uint8_t* c = table + 4 * i;  // blue, green, red, reserved
        int best = i, bestdist = 765;
        for (int s = 0; s < 16; ++s) {
            const tagRGBQUAD& m = mycolors[s];
            int d = std::abs(m.rgbRed - c[2]) + std::abs(m.rgbGreen - c[1]) +
                    std::abs(m.rgbBlue - c[0]);
            if (d < bestdist) {
                bestdist = d;
                best = s;
            }
        }
        xfer[i] = static_cast<uint8_t>(best);
    }
    return xfer;
}

// Output width or height of `size` source pixels at `scale`.
static int64_t scaled(int64_t size, int scale)
{
    if (scale > 1) return size * scale;
    if (scale < -1) return size / -scale;
    return size;
}

// Draws the file whose information header and colour table are in `head`
// (the 2048 bytes after the file header) and whose stream is `f`.
// Returns 0 or an error number.
static int bringpixeldatain(std::FILE* f, const uint8_t* head, int dx, int dy, int sx, int sy,
                            int w, int h, int noconvert, int xscale, int yscale)
{
    const bmpinfoheader info = bmpreadinfo(head);
    if (info.biSize != bmpinfoheadersize) return E_BMPHEADER;
    if (info.biCompression < 0 || info.biCompression > 2) return E_BMPCOMPRESSION;
    const int32_t n = bmpcolourcount(info);
    const std::array<uint8_t, 256> xfer =
        colourtransfer(head + bmpinfoheadersize, n, noconvert == 0);
    const int64_t tablebytes = n <= 256 ? 4 * int64_t{std::max(n, 0)} : 0;
    if (std::fseek(f, static_cast<long>(bmpfileheadersize + info.biSize + tablebytes), SEEK_SET) !=
        0)
        return E_BMPSHORT;
    static bmprowreader rows;  // 2 KB of buffers: kept off the stack
    if (int e = bmpstartrows(rows, f, info)) return e;
    const int bits = info.biBitCount;

    // The source box, clipped to the image (sizes are the low 16 bits).
    const int64_t bw = static_cast<uint16_t>(info.biWidth),
                  bh = static_cast<uint16_t>(info.biHeight);
    int64_t width = std::min<int64_t>(w, bw), height = h;
    int64_t skip = std::max<int64_t>(bh - (int64_t{sy} + h), 0);  // file rows below the box
    if (sx + width > bw) width = bw - sx;
    if (sy + height > bh) height = bh - sy;
    const int64_t outh = scaled(height, yscale), outw = scaled(width, xscale);
    const int64_t screenw = pcgraph.screen.width, screenh = pcgraph.screen.height;
    // Only the output pixels that land on the screen are worked out.
    const int64_t firstx = std::max<int64_t>(0, -int64_t{dx});
    const int64_t lastx = std::min<int64_t>(outw, screenw - dx);

    int64_t m = 0;  // display rows given out so far, from the bottom
    for (int64_t r = 0; r < skip + height; ++r) {
        if (int e = bmpnextrow(rows)) return e;
        if (r < skip) continue;
        // How many display rows this file row gives.
        int64_t copies = 1;
        if (yscale > 1)
            copies = yscale;
        else if (yscale < -1 && (r % -yscale) != 0)
            copies = 0;
        if (copies == 0) continue;
        // Display rows dy + outh - 1 - m down to dy + outh - m - copies; keep
        // those on the screen and not above dy.
        const int64_t bottom = int64_t{dy} + outh - 1 - m, top = bottom - copies + 1;
        m += copies;
        if (bottom < dy) break;  // every later row lands above the picture
        const int64_t from = std::max({top, int64_t{dy}, int64_t{0}}),
                      to = std::min(bottom, screenh - 1);
        if (from > to || dx >= screenw) continue;
        for (int64_t j = firstx; j < lastx; ++j) {
            int64_t p;
            if (xscale > 1)
                p = sx + j / xscale;
            else if (xscale < -1)
                p = sx + j * -xscale + (-xscale - 1);
            else
                p = sx + j;
            const int c =
                xfer[bmppixel(rows.row.data(), bits,
                              static_cast<int32_t>(std::clamp<int64_t>(p, -1, INT32_MAX)))];
            for (int64_t y = from; y <= to; ++y)
                putpixel(static_cast<int>(dx + j), static_cast<int>(y), c);
        }
    }
    return 0;
}

void rtloadbitmap(const uint8_t* name, int32_t namelen, int, int dx, int dy, int sx, int sy, int w,
                  int h, int noconvert, int xscale, int yscale)
{
    std::string host;
    // Opened for reading: a picture the user may not change loads too.
    std::FILE* f = hostname(name, namelen, host) ? std::fopen(host.c_str(), "rb") : nullptr;
    if (!f) {
        displayrterror(E_OPENFAIL);
        return;
    }
    uint8_t fileheader[bmpfileheadersize] = {};
    if (std::fread(fileheader, 1, sizeof fileheader, f) < 2 || fileheader[0] != 'B' ||
        fileheader[1] != 'M') {
        std::fclose(f);
        displayrterror(E_OPENFAIL);
        return;
    }
    static uint8_t head[bmprowbuffer];
    std::fill(std::begin(head), std::end(head), 0);
    if (std::fread(head, 1, sizeof head, f) == 0) head[0] = 0;
    dcursoroff();
    const int e = bringpixeldatain(f, head, dx, dy + menuoffsetybits, sx, sy, w, h, noconvert,
                                   xscale, yscale);
    dcursoron();
    std::fclose(f);
    if (e) displayrterror(e);
}

// Writes `bytes` at the file's position; false when the file takes fewer.
static bool writeall(std::FILE* f, const uint8_t* bytes, size_t n)
{
    return std::fwrite(bytes, 1, n, f) == n;
}

void rtstorebitmap(int, const uint8_t* name, int32_t namelen, int x, int y, int w, int h,
                   int compress, int)
{
    std::string host;
    if (!hostname(name, namelen, host)) {
        displayrterror(E_OPENFAIL);
        return;
    }
    // Written beside the target under a name of its own, then renamed.
    const std::string part = host + ".kkpart" + std::to_string(getpid());
    std::FILE* f = std::fopen(part.c_str(), "w+b");
    if (!f) {
        displayrterror(E_OPENFAIL);
        return;
    }
    y += menuoffsetybits;
    const int width = std::max(w, 0), height = std::max(h, 0);
    const int bits = topcolorf > 16 ? 8 : 4;
    const int tablesize = bits == 8 ? 256 : 16;
    bmpinfoheader info;
    info.biSize = bmpinfoheadersize;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = static_cast<int16_t>(bits);
    info.biCompression = compress > 0 ? (bits == 8 ? 1 : 2) : 0;
    const int64_t rowbytes = bmprowbytes(width, bits);
    info.biSizeImage = static_cast<int32_t>(rowbytes * height);
    const uint32_t offbits = bmpfileheadersize + bmpinfoheadersize + 4 * tablesize;

    std::vector<uint8_t> head(offbits, 0);
    bmpwritefileheader(static_cast<uint32_t>(info.biSizeImage) + offbits, offbits, head.data());
    bmpwriteinfo(info, head.data() + bmpfileheadersize);
    for (int i = 0; i < 16; ++i) {
        uint8_t* e = head.data() + bmpfileheadersize + bmpinfoheadersize + 4 * i;
        e[0] = mycolors[i].rgbBlue;
        e[1] = mycolors[i].rgbGreen;
        e[2] = mycolors[i].rgbRed;
    }
    bool ok = writeall(f, head.data(), head.size());

    dcursoroff();
    std::vector<uint8_t> pixels(static_cast<size_t>(width)), row, code;
    uint32_t imagesize = 0;
    for (int r = height - 1; ok && r >= 0; --r) {
        const int sy = y + r;
        for (int i = 0; i < width; ++i)
            pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(getpixel(x + i, sy) & 15);
        if (info.biCompression == 0) {
            row.assign(static_cast<size_t>(rowbytes), 0);
            for (int i = 0; i < width; ++i)
                row[static_cast<size_t>(i / 2)] |=
                    static_cast<uint8_t>(i & 1 ? pixels[i] : pixels[i] << 4);
            ok = writeall(f, row.data(), row.size());
        } else {
            code.clear();
            bmprle4row(pixels, code);
            code.push_back(0);
            code.push_back(0);
            ok = writeall(f, code.data(), code.size());
            imagesize += static_cast<uint32_t>(code.size());
        }
    }
    dcursoron();
    if (ok && info.biCompression != 0) {
        const uint8_t end[2] = {0, 1};
        ok = writeall(f, end, 2);
        uint8_t fileheader[bmpfileheadersize], sizefield[4];
        bmpwritefileheader(imagesize + offbits + 2, offbits, fileheader);
        for (int k = 0; k < 4; ++k) sizefield[k] = static_cast<uint8_t>(imagesize >> (8 * k));
        ok = ok && std::fseek(f, 0, SEEK_SET) == 0 && writeall(f, fileheader, sizeof fileheader) &&
             std::fseek(f, bmpfileheadersize + 20, SEEK_SET) == 0 && writeall(f, sizefield, 4);
    }
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(part.c_str(), host.c_str()) != 0) {
        std::remove(part.c_str());
        displayrterror(E_OPENFAIL);
    }
}

// Off-screen bitmaps are the Windows runtime's: DOS reads the statements'
// operands and draws on the screen alone.
void rtcreatebitmap(int, int, int, int) {}
void rtselectbitmap(int, int) {}
void rtcopybits(std::span<const int, 8>, double, std::string_view) {}
