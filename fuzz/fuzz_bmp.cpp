// libFuzzer target: BMP files through LOADBITMAP on the DOS screen. The
// input's first 12 bytes choose the screen mode and LOADBITMAP's operands,
// the rest is the file. After the load the file's rows are read once more
// by the row reader alone (every row, whatever the box), the first row
// goes through the RLE4 encoder and back, and a small box of the screen may
// be stored with STOREBITMAP and loaded back over itself, which must leave
// the screen as it was. Errors are trapped, as a program with errmode 5 has them.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/bmpfile.h"
#include "core/core.h"
#include "core/dosservices.h"
#include "core/personality.h"
#include "dos/console.h"
#include "pc/frontend.h"
#include "pc/graph.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace {
void present() {}
void poll(int)
{
    pcwindowclosed = true;
}
void beep() {}
void tone(int) {}
void finish() {}
void title(const char*) {}
const pcfrontend fuzzfront = {"fuzz", present, poll, beep, tone, finish, title};

// A folder of this process's own, drive C: while the target runs; removed
// at exit with the files the target writes into it.
char scratchdir[] = "/tmp/kkfuzzbmpXXXXXX";
const std::string& scratch()
{
    static const std::string dir = [] {
        if (!mkdtemp(scratchdir)) return std::string("/nonexistent-kkfuzzbmp");
        std::atexit([] {
            for (const char* n : {"/IN.BMP", "/OUT.BMP"})
                std::remove((std::string(scratchdir) + n).c_str());
            rmdir(scratchdir);
        });
        return std::string(scratchdir);
    }();
    return dir;
}

// Reads the operand bytes as a little-endian stream of bit fields.
struct bits {
    const uint8_t* p;
    int pos = 0;
    uint32_t take(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos)
            v |= static_cast<uint32_t>(p[pos / 8] >> (pos % 8) & 1) << i;
        return v;
    }
    // -50..700, 0 from zero bits.
    int coord() { return wrap(take(10) % 751); }
    // -50..700, 700 from zero bits.
    int size()
    {
        const int u = static_cast<int>(take(10) % 751);
        return u <= 700 ? 700 - u : u - 751;
    }
    // -4..4, 0 from zero bits.
    int scale()
    {
        const int f = static_cast<int>(take(4) % 9);
        return f <= 4 ? f : f - 9;
    }
    static int wrap(uint32_t u)
    {
        return u <= 700 ? static_cast<int>(u) : static_cast<int>(u) - 751;
    }
};

const uint8_t* dosname(const char* n)
{
    return reinterpret_cast<const uint8_t*>(n);
}

// The first `width` pixels of a row as 4-bit values, RLE4-encoded and read
// back by the row reader, must come back unchanged.
void rle4roundtrip(const uint8_t* row, int bitcount, int32_t width)
{
    width = std::min(width, 2 * bmprowbuffer);
    std::vector<uint8_t> pixels(static_cast<size_t>(width));
    for (int32_t p = 0; p < width; ++p)
        pixels[static_cast<size_t>(p)] = static_cast<uint8_t>(bmppixel(row, bitcount, p) & 15);
    std::vector<uint8_t> code;
    bmprle4row(pixels, code);
    code.insert(code.end(), {0, 0, 0, 1});
    std::FILE* f = fmemopen(code.data(), code.size(), "rb");
    if (!f) return;
    bmpinfoheader info;
    info.biSize = bmpinfoheadersize;
    info.biWidth = width;
    info.biHeight = 1;
    info.biPlanes = 1;
    info.biBitCount = 4;
    info.biCompression = 2;
    static bmprowreader back;
    const int e1 = bmpstartrows(back, f, info);
    const int e2 = e1 ? e1 : bmpnextrow(back);
    std::fclose(f);
    for (int32_t p = 0; p < width && !e2; ++p)
        if (bmppixel(back.row.data(), 4, p) != pixels[static_cast<size_t>(p)]) {
            std::fprintf(stderr, "RLE4 round trip of %d pixels differs at pixel %d\n", width, p);
            std::abort();
        }
    if (e2) {
        std::fprintf(stderr, "RLE4 round trip of %d pixels: error %d\n", width, e2);
        std::abort();
    }
}

// What the header and colour-table queries read, then every row of the
// file through the row reader (at most 1024).
void readerpaths(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    uint8_t head[bmpfileheadersize + bmpinfoheadersize + 1024] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    if (n < 2 || head[0] != 'B' || head[1] != 'M') {
        std::fclose(f);
        return;
    }
    const bmpinfoheader info = bmpreadinfo(head + bmpfileheadersize);
    const int32_t colours = bmpcolourcount(info);
    (void)bmprowbytes(static_cast<uint16_t>(info.biWidth), info.biBitCount);
    const long table = colours >= 0 && colours <= 256 ? 4L * colours : 0;
    static bmprowreader rows;
    if (std::fseek(f, bmpfileheadersize + static_cast<long>(info.biSize) + table, SEEK_SET) == 0 &&
        bmpstartrows(rows, f, info) == 0) {
        const int count = std::min<int>(static_cast<uint16_t>(info.biHeight), 1024);
        for (int r = 0; r < count; ++r) {
            if (bmpnextrow(rows) != 0) break;
            if (r == 0) rle4roundtrip(rows.row.data(), info.biBitCount, rows.width);
        }
    }
    std::fclose(f);
}

// Stores the box with STOREBITMAP (RLE4 or plain) and loads the file back
// over it without colour matching: no pixel may change.
void storeandreload(int x, int y, int w, int h, int compress)
{
    const std::vector<uint8_t> before = pcgraph.screen.pixels;
    rtstorebitmap(0, dosname("C:\\OUT.BMP"), 10, x, y, w, h, compress, 16);
    rtloadbitmap(dosname("C:\\OUT.BMP"), 10, 0, x, y, 0, 0, w, h, 1, 0, 0);
    if (pcgraph.screen.pixels != before) {
        std::fprintf(
            stderr,
            "STOREBITMAP and LOADBITMAP of (%d, %d, %d, %d), compress %d, changed the screen\n", x,
            y, w, h, compress);
        std::abort();
    }
}
}  // namespace

// Host commands are never run from here.
void rtshell(int code)
{
    skipoperands(code);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t ops[12] = {};
    std::memcpy(ops, data, std::min<size_t>(size, sizeof ops));
    const std::string path = scratch() + "/IN.BMP";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size > sizeof ops) std::fwrite(data + sizeof ops, 1, size - sizeof ops, f);
    std::fclose(f);

    bits b{ops};
    const int dx = b.coord(), dy = b.coord(), sx = b.coord(), sy = b.coord();
    const int w = b.size(), h = b.size();
    const int xscale = b.scale(), yscale = b.scale();
    const int noconvert = static_cast<int>(b.take(1));
    static const int modes[4] = {12, 9, 2, 0};
    const int mode = modes[b.take(2)];
    const int dest = static_cast<int>(b.take(1));
    // One input in four also stores a box of up to 119 x 119 pixels at (dx, dy).
    const bool store = b.take(2) == 3;
    const int compress = static_cast<int>(b.take(1));
    const int sw = static_cast<int>(b.take(7)) - 8, sh = static_cast<int>(b.take(7)) - 8;

    resetstate();
    consolereset();
    videoreset();
    kbreset();
    dos_resetdrives();
    dos_adddrive('C', scratch());
    pcwindowclosed = false;
    pcinputended = true;
    pcbreakflag = 0;
    frontend = &fuzzfront;
    debuglevel = 5;  // errors are trapped into single variable 0
    if (runtimedvars.empty()) runtimedvars.resize(1);
    try {
        rtscreen(mode, 0, 0, 0);
        rtloadbitmap(dosname("C:\\IN.BMP"), 9, dest, dx, dy, sx, sy, w, h, noconvert, xscale,
                     yscale);
        if (store) storeandreload(dx, dy, sw, sh, compress);
        cleanup();
    } catch (const rtstop&) {
    }
    readerpaths(path);
    return 0;
}
