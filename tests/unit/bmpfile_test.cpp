// BMP rows: the RLE4 encoder's choices and the row reader on well-formed
// and hostile pixel data.
#include "core/bmpfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

std::vector<uint8_t> rle4(std::vector<uint8_t> pixels)
{
    std::vector<uint8_t> out;
    bmprle4row(pixels, out);
    return out;
}

TEST(BmpRle4, Encoding)
{
    struct {
        std::vector<uint8_t> pixels, code;
    } cases[] = {
        // runs of equal pixels, an absolute run of changing ones padded to
        // 16 bits, then the run that ends the row
        {{1, 1, 1, 2, 3, 4, 5, 5}, {3, 0x11, 0, 3, 0x23, 0x40, 2, 0x55}},
        // one or two changing pixels are runs of one, never absolute runs
        {{1, 2, 3}, {1, 0x11, 1, 0x22, 1, 0x33}},
        {{7}, {1, 0x77}},
        {{}, {}},
        // an absolute run of four needs no pad; of five, a pad byte
        {{1, 2, 3, 4, 5, 5}, {0, 4, 0x12, 0x34, 2, 0x55}},
        {{1, 2, 3, 4, 5, 6, 6}, {0, 5, 0x12, 0x34, 0x50, 0, 2, 0x66}},
    };
    for (const auto& c : cases) EXPECT_EQ(rle4(c.pixels), c.code);
}

TEST(BmpRle4, LongRunsSplit)
{
    // 300 equal pixels: a run stops at 255 counted after the first (254 + 1).
    std::vector<uint8_t> code = rle4(std::vector<uint8_t>(300, 9));
    EXPECT_EQ(code, (std::vector<uint8_t>{255, 0x99, 45, 0x99}));
}

// A file holding `data` after a 54-byte header, positioned at the data.
struct tempbmp {
    std::FILE* f = std::tmpfile();
    explicit tempbmp(const std::vector<uint8_t>& data)
    {
        if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
        std::rewind(f);
    }
    ~tempbmp() { std::fclose(f); }
};

bmpinfoheader header(int width, int height, int bits, int compression)
{
    bmpinfoheader h;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<int16_t>(bits);
    h.biCompression = compression;
    return h;
}

std::vector<int> pixels(const bmprowreader& r, int bits, int n)
{
    std::vector<int> out;
    for (int p = 0; p < n; ++p) out.push_back(bmppixel(r.row.data(), bits, p));
    return out;
}

TEST(BmpRows, Uncompressed)
{
    // 1 bit, 10 pixels: two bytes padded to four per row.
    tempbmp t({0b10110000, 0b01000000, 0, 0, 0xFF, 0xC0, 0, 0});
    bmprowreader r;
    ASSERT_EQ(bmpstartrows(r, t.f, header(10, 2, 1, 0)), 0);
    ASSERT_EQ(bmpnextrow(r), 0);
    EXPECT_EQ(pixels(r, 1, 10), (std::vector<int>{1, 0, 1, 1, 0, 0, 0, 0, 0, 1}));
    ASSERT_EQ(bmpnextrow(r), 0);
    EXPECT_EQ(pixels(r, 1, 10), (std::vector<int>(10, 1)));
    EXPECT_EQ(bmpnextrow(r), 1035);  // the file ends inside the pixel data
}

TEST(BmpRows, Rle4AndRle8)
{
    // RLE4: a run, an absolute run with its pad, end of line; then end of bitmap.
    tempbmp t4({3, 0x12, 0, 3, 0x45, 0x60, 0, 0, 0, 1});
    bmprowreader r;
    ASSERT_EQ(bmpstartrows(r, t4.f, header(6, 3, 4, 2)), 0);
    ASSERT_EQ(bmpnextrow(r), 0);
    EXPECT_EQ(pixels(r, 4, 7), (std::vector<int>{1, 2, 1, 4, 5, 6, 0}));
    ASSERT_EQ(bmpnextrow(r), 0);  // the end of the bitmap: a blank row
    EXPECT_EQ(pixels(r, 4, 6), (std::vector<int>(6, 0)));
    ASSERT_EQ(bmpnextrow(r), 0);  // and every row after it, reading nothing
    // RLE8: an absolute run of 3 bytes is padded to 4.
    tempbmp t8({0, 3, 7, 8, 9, 0, 2, 5, 0, 0});
    ASSERT_EQ(bmpstartrows(r, t8.f, header(5, 1, 8, 1)), 0);
    ASSERT_EQ(bmpnextrow(r), 0);
    EXPECT_EQ(pixels(r, 8, 6), (std::vector<int>{7, 8, 9, 5, 5, 0}));
    // A row padded with pixels past the width keeps its own end of line.
    tempbmp padded({5, 7, 3, 0, 0, 0, 2, 9, 0, 0});
    ASSERT_EQ(bmpstartrows(r, padded.f, header(5, 2, 8, 1)), 0);
    ASSERT_EQ(bmpnextrow(r), 0);
    EXPECT_EQ(pixels(r, 8, 5), (std::vector<int>(5, 7)));
    ASSERT_EQ(bmpnextrow(r), 0);
    EXPECT_EQ(pixels(r, 8, 3), (std::vector<int>{9, 9, 0}));
}

TEST(BmpRows, HostileData)
{
    bmprowreader r;
    {
        // A run far longer than the row ends it without writing past the buffer.
        tempbmp t({255, 0x33, 255, 0x44, 255, 0x55, 0, 0});
        ASSERT_EQ(bmpstartrows(r, t.f, header(4, 1, 4, 2)), 0);
        EXPECT_EQ(bmpnextrow(r), 0);
        EXPECT_EQ(bmppixel(r.row.data(), 4, 0), 3);
    }
    {
        tempbmp t({0, 2, 5, 5});  // a delta
        ASSERT_EQ(bmpstartrows(r, t.f, header(4, 1, 4, 2)), 0);
        EXPECT_EQ(bmpnextrow(r), 1036);
    }
    {
        tempbmp t({0, 9, 0x12});  // an absolute run cut off by the end of the file
        ASSERT_EQ(bmpstartrows(r, t.f, header(20, 1, 4, 2)), 0);
        EXPECT_EQ(bmpnextrow(r), 1035);
    }
    {
        tempbmp t({});
        EXPECT_EQ(bmpstartrows(r, t.f, header(4, 1, 8, 1)), 1035);  // no compressed data at all
    }
    struct {
        bmpinfoheader h;
        int error;
    } refused[] = {
        {header(4, 1, 24, 0), 1036},    // more than 8 bits per pixel
        {header(2049, 1, 8, 0), 1036},  // a row longer than the row buffer
        {header(16385, 1, 1, 0), 1036}, {header(4, 1, 4, 3), 1033},  // an unknown compression
        {header(4, 1, 8, 2), 1033},                                  // RLE4 of an 8-bit picture
        {header(4, 1, 4, 1), 1033},                                  // RLE8 of a 4-bit picture
    };
    for (auto& c : refused) {
        tempbmp t({0, 0, 0, 0});
        EXPECT_EQ(bmpstartrows(r, t.f, c.h), c.error);
    }
    bmpinfoheader small = header(4, 1, 4, 0);
    small.biSize = 12;
    tempbmp t({0, 0, 0, 0});
    EXPECT_EQ(bmpstartrows(r, t.f, small), 1036);
    // 16384 one-bit pixels fill the buffer exactly.
    EXPECT_EQ(bmpstartrows(r, t.f, header(16384, 1, 1, 0)), 0);
}

TEST(BmpHeader, FieldsAndSizes)
{
    bmpinfoheader h = header(-3, 70000, 4, 2);
    h.biClrUsed = 5;
    h.biSizeImage = 98304;
    uint8_t bytes[40];
    bmpwriteinfo(h, bytes);
    bmpinfoheader back = bmpreadinfo(bytes);
    EXPECT_EQ(back.biWidth, -3);
    EXPECT_EQ(back.biHeight, 70000);
    EXPECT_EQ(back.biSizeImage, 98304);
    EXPECT_EQ(bmpcolourcount(back), 5);
    back.biClrUsed = 0;
    EXPECT_EQ(bmpcolourcount(back), 16);
    back.biBitCount = 24;
    EXPECT_EQ(bmpcolourcount(back), 16777216);
    EXPECT_EQ(bmprowbytes(21, 4), 12);
    EXPECT_EQ(bmprowbytes(21, 1), 4);
    EXPECT_EQ(bmprowbytes(21, 8), 24);
}

}  // namespace
