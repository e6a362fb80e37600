// BMP headers, the loader's row reader (uncompressed and run-length rows)
// and the writer's RLE4 encoder.
#include "bmpfile.h"

#include <algorithm>
#include <cstring>

#include "errors.h"

static int32_t le32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}
static int16_t le16(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | p[1] << 8);
}
static void put32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}
static void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

bmpinfoheader bmpreadinfo(const uint8_t* p)
{
    bmpinfoheader h;
    h.biSize = le32(p);
    h.biWidth = le32(p + 4);
    h.biHeight = le32(p + 8);
    h.biPlanes = le16(p + 12);
    h.biBitCount = le16(p + 14);
    h.biCompression = le32(p + 16);
    h.biSizeImage = le32(p + 20);
    h.biXPelsPerMeter = le32(p + 24);
    h.biYPelsPerMeter = le32(p + 28);
    h.biClrUsed = le32(p + 32);
    h.biClrImportant = le32(p + 36);
    return h;
}

void bmpwriteinfo(const bmpinfoheader& h, uint8_t* p)
{
    put32(p, static_cast<uint32_t>(h.biSize));
    put32(p + 4, static_cast<uint32_t>(h.biWidth));
    put32(p + 8, static_cast<uint32_t>(h.biHeight));
    put16(p + 12, static_cast<uint16_t>(h.biPlanes));
    put16(p + 14, static_cast<uint16_t>(h.biBitCount));
    put32(p + 16, static_cast<uint32_t>(h.biCompression));
    put32(p + 20, static_cast<uint32_t>(h.biSizeImage));
    put32(p + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
    put32(p + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
    put32(p + 32, static_cast<uint32_t>(h.biClrUsed));
    put32(p + 36, static_cast<uint32_t>(h.biClrImportant));
}

void bmpwritefileheader(uint32_t filesize, uint32_t offbits, uint8_t* p)
{
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, filesize);
    put32(p + 6, 0);
    put32(p + 10, offbits);
}

int32_t bmpcolourcount(const bmpinfoheader& h)
{
    if (h.biClrUsed != 0) return h.biClrUsed;
    switch (h.biBitCount) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 16777216;
    }
}

int64_t bmprowbytes(int64_t width, int bits)
{
    return (width * bits + 31) / 32 * 4;
}

// The next byte of compressed data, refilling the input buffer from the
// file; -1 when the file has no more.
static int nextbyte(bmprowreader& r)
{
    if (r.inputpos >= r.inputlen) {
        r.inputlen = static_cast<int>(std::fread(r.input.data(), 1, r.input.size(), r.file));
        r.inputpos = 0;
        if (r.inputlen <= 0) {
            r.inputlen = 0;
            return -1;
        }
    }
    ++r.consumed;
    return r.input[r.inputpos++];
}

// Whether the next code is an end of line or the end of the bitmap, read
// without taking it (the input buffer is topped up for the two bytes).
static bool rowendsnext(bmprowreader& r)
{
    if (r.inputlen - r.inputpos < 2) {
        const int left = r.inputlen - r.inputpos;
        std::memmove(r.input.data(), r.input.data() + r.inputpos, static_cast<size_t>(left));
        r.inputpos = 0;
        r.inputlen = left + static_cast<int>(std::fread(r.input.data() + left, 1,
                                                        r.input.size() - left, r.file));
        if (r.inputlen < 2) return false;
    }
    return r.input[r.inputpos] == 0 &&
           (r.input[r.inputpos + 1] == 0 || r.input[r.inputpos + 1] == 1);
}

int bmpstartrows(bmprowreader& r, std::FILE* file, const bmpinfoheader& info)
{
    r.file = file;
    r.info = info;
    r.width = static_cast<uint16_t>(info.biWidth);  // the low 16 bits
    r.inputlen = r.inputpos = 0;
    r.consumed = 0;
    r.ended = false;
    if (info.biSize != bmpinfoheadersize) return E_BMPHEADER;
    if (info.biCompression < 0 || info.biCompression > 2) return E_BMPCOMPRESSION;
    const int bits = info.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8) return E_BMPHEADER;
    if ((info.biCompression == 1 && bits != 8) || (info.biCompression == 2 && bits != 4))
        return E_BMPCOMPRESSION;
    if (bmprowbytes(r.width, bits) > bmprowbuffer) return E_BMPHEADER;
    if (info.biCompression != 0) {
        r.inputlen = static_cast<int>(std::fread(r.input.data(), 1, r.input.size(), file));
        if (r.inputlen <= 0) return E_BMPSHORT;
    }
    return 0;
}

// Sets pixel p of a compressed row to v; pixels past the row buffer are dropped.
static void setpixel(bmprowreader& r, int64_t p, int v)
{
    if (r.info.biCompression == 1) {
        if (p < bmprowbuffer) r.row[static_cast<size_t>(p)] = static_cast<uint8_t>(v);
        return;
    }
    if (p / 2 >= bmprowbuffer) return;
    uint8_t& b = r.row[static_cast<size_t>(p / 2)];
    b = p & 1 ? static_cast<uint8_t>((b & 0xF0) | (v & 15))
              : static_cast<uint8_t>((b & 0x0F) | (v & 15) << 4);
}

int bmpnextrow(bmprowreader& r)
{
    r.row.fill(0);
    if (r.info.biCompression == 0) {
        const size_t n = static_cast<size_t>(bmprowbytes(r.width, r.info.biBitCount));
        if (n > 0 && std::fread(r.row.data(), 1, n, r.file) == 0) return E_BMPSHORT;
        return 0;
    }
    if (r.ended) return 0;  // rows after the end of the bitmap stay blank
    const bool rle8 = r.info.biCompression == 1;
    int64_t p = 0;
    // Codes until the row is full or ends: more than a row's pixels, an end
    // of line or the end of the bitmap. A full row's own end-of-line code
    // still belongs to it: writers pad rows with pixels past the width
    // before the code, and reading on from it would shift every later row.
    while (p <= r.width || rowendsnext(r)) {
        const int n = nextbyte(r);
        if (n < 0) return E_BMPSHORT;
        const int c = nextbyte(r);
        if (c < 0) return E_BMPSHORT;
        if (n > 0) {
            for (int k = 0; k < n; ++k, ++p) setpixel(r, p, rle8 ? c : (k & 1 ? c & 15 : c >> 4));
            continue;
        }
        if (c == 0) return 0;  // end of line
        if (c == 1) {
            r.ended = true;
            return 0;
        }
        if (c == 2) return E_BMPHEADER;  // a delta: not supported
        // Absolute run of c pixels, padded to a 16-bit boundary of the data.
        int byte = 0;
        for (int k = 0; k < c; ++k, ++p) {
            if (rle8 || (k & 1) == 0) {
                byte = nextbyte(r);
                if (byte < 0) return E_BMPSHORT;
            }
            setpixel(r, p, rle8 ? byte : (k & 1 ? byte & 15 : byte >> 4));
        }
        if (r.consumed & 1) {
            if (nextbyte(r) < 0) return E_BMPSHORT;
        }
    }
    return 0;
}

void bmprle4row(std::span<const uint8_t> pixels, std::vector<uint8_t>& out)
{
    const size_t n = pixels.size();
    size_t p = 0;
    while (true) {
        // d: pixels after p equal to it; e: pixels after p that differ from
        // the one before; each at most 255 and within the row.
        size_t d = 0, e = 0;
        while (d < 255 && p + d + 1 < n && pixels[p + d + 1] == pixels[p]) ++d;
        while (e < 255 && p + e + 1 < n && pixels[p + e + 1] != pixels[p + e]) ++e;
        if (d == 255) d = 254;
        size_t run = 0;
        if (d > 0)
            run = d + 1;
        else if (e == 1 || e == 2 || (e == 0 && p < n))
            run = 1;  // never a short absolute run
        if (run > 0) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(static_cast<uint8_t>((pixels[p] & 15) * 17));
            p += run;
            continue;
        }
        if (e == 0) return;
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(e));
        for (size_t k = 0; k < e; k += 2) {
            const int hi = pixels[p + k] & 15, lo = k + 1 < e ? pixels[p + k + 1] & 15 : 0;
            out.push_back(static_cast<uint8_t>(hi << 4 | lo));
        }
        if ((e + 1) / 2 % 2 == 1) out.push_back(0);  // to a 16-bit boundary
        p += e;
    }
}
