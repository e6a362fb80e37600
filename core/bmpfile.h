// BMP files as the bitmap statements read and write them: Windows
// device-independent bitmaps with the 40-byte information header, 1, 4 or 8
// bits per pixel, uncompressed or run-length encoded (RLE8, RLE4). Shared
// by the runtimes: the loader's row reader, the writer's RLE4 encoder and
// the header and colour-table queries. A file is outside input: every
// count, run and length in it is checked against the buffers it fills.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

// The information header, little-endian at offset 14 of the file.
struct bmpinfoheader {
    int32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    int16_t biPlanes = 0;
    int16_t biBitCount = 0;
    int32_t biCompression = 0;  // 0 none, 1 RLE8, 2 RLE4
    int32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    int32_t biClrUsed = 0;
    int32_t biClrImportant = 0;
};

constexpr int bmpfileheadersize = 14;
constexpr int bmpinfoheadersize = 40;
constexpr int bmprowbuffer = 2048;   // the loader's row buffer, bytes
constexpr int bmpinputbuffer = 128;  // the loader's input buffer for compressed files

// The 40 bytes at `p` as an information header (fields as stored).
bmpinfoheader bmpreadinfo(const uint8_t* p);
// The header as the 40 bytes the writer stores.
void bmpwriteinfo(const bmpinfoheader& h, uint8_t* p);
// The 14-byte file header: "BM", the file size, 0, 0, the pixel data offset.
void bmpwritefileheader(uint32_t filesize, uint32_t offbits, uint8_t* p);

// Colours the file's table holds: biClrUsed, or 2, 16 or 256 for 1, 4 and 8
// bits per pixel when it is 0, and 16777216 for any other bit count.
int32_t bmpcolourcount(const bmpinfoheader& h);
// Bytes of an uncompressed row of `width` pixels at `bits` per pixel, padded
// to a multiple of 4 (computed in 64 bits; width is taken as unsigned).
int64_t bmprowbytes(int64_t width, int bits);

// Reads the rows of a file's pixel data, bottom row first, one at a time
// into a row buffer of bmprowbuffer bytes. Uncompressed rows are read whole
// (their padding included); compressed ones are decoded from an input
// buffer refilled bmpinputbuffer bytes at a time. `file` is positioned at
// the pixel data when the reader is set up and stays owned by the caller.
struct bmprowreader {
    std::FILE* file = nullptr;
    bmpinfoheader info;
    int32_t width = 0;  // pixels of a row (biWidth's low 16 bits)
    std::array<uint8_t, bmprowbuffer> row{};
    std::array<uint8_t, bmpinputbuffer> input{};
    int inputlen = 0, inputpos = 0;  // bytes in `input`, and the next one to take
    int64_t consumed = 0;            // bytes of compressed data taken so far
    bool ended = false;              // an end-of-bitmap code was met
};
// Sets the reader up for the file's pixel data; returns 0, or the error
// number of a file it cannot read: 1036 for a header size other than 40, a
// bit count other than 1, 4 and 8 or a row longer than the row buffer, 1033
// for a compression other than 0, 1 and 2 (or RLE8 / RLE4 at another bit
// count than 8 / 4). A compressed file's first input is read here (1035
// when there is none).
int bmpstartrows(bmprowreader& r, std::FILE* file, const bmpinfoheader& info);
// Reads the next row into r.row: pixels not given by the file (a short
// compressed row, rows after an end-of-bitmap code) are 0. Returns 0, 1035
// when the file ends inside the pixel data, 1036 for a delta code.
int bmpnextrow(bmprowreader& r);
// Pixel p of a row of `bits` per pixel (0 past the row buffer).
inline int bmppixel(const uint8_t* row, int bits, int32_t p)
{
    if (p < 0) return 0;
    switch (bits) {
        case 8:
            return p < bmprowbuffer ? row[p] : 0;
        case 4:
            return p / 2 < bmprowbuffer ? (p & 1 ? row[p / 2] & 15 : row[p / 2] >> 4) : 0;
        default:
            return p / 8 < bmprowbuffer ? row[p / 8] >> (7 - p % 8) & 1 : 0;
    }
}

// RLE4 encoding of one row of pixels (values 0 to 15): runs of equal pixels
// and absolute runs of changing ones, appended to `out` without the row's
// end-of-line code.
void bmprle4row(std::span<const uint8_t> pixels, std::vector<uint8_t>& out);
