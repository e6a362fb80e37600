// PNG reading and writing on zlib: chunks, inflate, the five row filters.
#include "tools/pngfile.h"

#include <zlib.h>

#include <cstring>

namespace kkpng {

namespace {

// The eight bytes every PNG file starts with; read checks them and write emits them.
constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint32_t maxside = 1024;  // an icon source; larger is surely a mistake

// Reads a big-endian 32-bit value, the byte order of PNG chunk lengths and header fields.
uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

void put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

// A chunk is its length, the 4-byte type, the data, then a CRC-32 over type and data only, which
// is why the CRC starts at `at` and not at the length.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put32(out, uint32_t(data.size()));
    size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, uint32_t(crc32(0, out.data() + at, uInt(out.size() - at))));
}

// Paeth predictor on left a, above b and upper-left c: it picks whichever is nearest to a + b - c,
// ties going to a, then b. With a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so c is chosen.
int paeth(int a, int b, int c)
{
    int p = a + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p,
        pc = p > c ? p - c : c - p;
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Stores the reason and returns false, so a caller can return fail(...) in one statement.
bool fail(std::string* err, const char* why)
{
    *err = why;
    return false;
}

}  // namespace

bool read(const std::vector<uint8_t>& data, picture* out, std::string* err)
{
    if (data.size() < 8 || std::memcmp(data.data(), signature, 8) != 0)
        return fail(err, "not a PNG file");
    uint32_t w = 0, h = 0;
    int depth = 0, ctype = -1;
    bool sawhdr = false, sawend = false;
    std::vector<uint8_t> z, plte, trns;
    // Each chunk takes 12 bytes besides its data (length, type, CRC), so the walk stops when fewer
    // than 12 remain; the CRC is stepped over.
    for (size_t p = 8; p + 12 <= data.size();) {
        uint32_t len = be32(&data[p]);
        // Written as a subtraction because the loop condition guarantees p + 12 <= size, so it
        // cannot wrap the way p + 12 + len could.
        if (len > data.size() - p - 12)
            return fail(err, "PNG file is truncated (a chunk runs past its end)");
        const uint8_t* body = &data[p + 8];
        std::string type(reinterpret_cast<const char*>(&data[p + 4]), 4);
        // An IHDR shorter than 13 bytes is passed over like an unknown chunk; a later IHDR
        // replaces an earlier one.
        if (type == "IHDR" && len >= 13) {
            w = be32(body);
            h = be32(body + 4);
            depth = body[8];
            ctype = body[9];
            if (body[10] != 0 || body[11] != 0)
                return fail(err, "unknown PNG compression or filter method");
            if (body[12] != 0) return fail(err, "interlaced PNG pictures are not supported");
            sawhdr = true;
        } else if (type == "PLTE") {
            // PLTE and tRNS keep their last occurrence, while IDAT bodies are joined in order
            // because the single zlib stream runs across them.
            plte.assign(body, body + len);
        } else if (type == "tRNS") {
            trns.assign(body, body + len);
        } else if (type == "IDAT") {
            z.insert(z.end(), body, body + len);
        } else if (type == "IEND") {
            // Anything after IEND is not read.
            sawend = true;
            break;
        }
        p += 12 + len;
    }
    if (!sawhdr || !sawend) return fail(err, "PNG file is truncated");
    // The side limit bounds the raw buffer: at 16-bit RGBA and 1024 by 1024, a row is 8193 bytes
    // with its filter byte, about 8.4 MB in all.
    if (w < 1 || h < 1 || w > maxside || h > maxside)
        return fail(err, "PNG picture size is out of range");
    int channels;
    // Palette pictures have one channel, the index.
    switch (ctype) {
        case 0:
            channels = 1;
            break;
        case 2:
            channels = 3;
            break;
        case 3:
            channels = 1;
            break;
        case 4:
            channels = 2;
            break;
        case 6:
            channels = 4;
            break;
        default:
            return fail(err, "unknown PNG colour type");
    }
    bool depthok = ctype == 3 ? depth == 1 || depth == 2 || depth == 4 || depth == 8
                   : ctype == 0
                       ? depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16
                       : depth == 8 || depth == 16;
    if (!depthok) return fail(err, "unsupported PNG bit depth");
    if (ctype == 3 && (plte.empty() || plte.size() % 3))
        return fail(err, "PNG palette picture without a palette");

    // bits is the bits per pixel, stride the row's bytes rounded up, and bpp the filter's
    // left-neighbour distance, at least 1. A 4-bit palette row of width 5 gives stride (20+7)/8 =
    // 3 and bpp 1; 16-bit RGB gives bpp 6.
    size_t bits = size_t(channels) * size_t(depth), stride = (w * bits + 7) / 8,
           bpp = (bits + 7) / 8;
    // Each row is preceded by one filter-type byte.
    std::vector<uint8_t> raw((stride + 1) * h);
    uLongf rawlen = uLongf(raw.size());
    // zlib returns Z_BUF_ERROR when the output buffer fills before the stream ends, so only an
    // exact fill of the expected rows is accepted and any extra data is not read.
    int zr = uncompress(raw.data(), &rawlen, z.data(), uLong(z.size()));
    if ((zr != Z_OK && zr != Z_BUF_ERROR) || rawlen != raw.size())
        return fail(err, "PNG picture data is damaged");

    // The row above the first counts as zeros.
    std::vector<uint8_t> prev(stride, 0), row(stride);
    out->width = int(w);
    out->height = int(h);
    out->rgba.assign(size_t(w) * h, 0);
    for (uint32_t y = 0; y < h; y++) {
        const uint8_t* src = &raw[y * (stride + 1)];
        int f = src[0];
        if (f > 4) return fail(err, "PNG picture data is damaged");
        for (size_t i = 0; i < stride; i++) {
            int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
            // Filter types 0 to 4: none, left, above, floored average of left and above, Paeth.
            int pr = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : paeth(a, b, c);
            // The sum wraps modulo 256, as the filters require.
            row[i] = uint8_t(src[1 + i] + pr);
        }
        for (uint32_t x = 0; x < w; x++) {
            // Channels are packed from each byte's high bits; a 16-bit sample keeps only its high
            // (first) byte. Grey and colour values are scaled to 0..255, so at depth 2 the value 1
            // becomes 85, while palette indices stay as they are.
            auto sample = [&](int ch) -> unsigned {  // the channel as 8 bits
                size_t bit = (size_t(x) * channels + ch) * depth;
                if (depth == 16) return row[bit / 8];
                unsigned v = row[bit / 8] >> (8 - depth - bit % 8) & ((1u << depth) - 1);
                return ctype == 3 ? v : v * 255 / ((1u << depth) - 1);
            };
            uint32_t r, g, b, a = 255;
            if (ctype == 3) {
                unsigned i = sample(0);
                if (3 * i + 2 >= plte.size()) return fail(err, "PNG pixel outside its palette");
                r = plte[3 * i], g = plte[3 * i + 1], b = plte[3 * i + 2];
                // tRNS gives alpha to the first palette indices only; later indices stay opaque,
                // and tRNS has no effect on other colour types.
                if (i < trns.size()) a = trns[i];
            } else if (ctype == 0 || ctype == 4) {
                r = g = b = sample(0);
                if (ctype == 4) a = sample(1);
            } else {
                r = sample(0), g = sample(1), b = sample(2);
                if (ctype == 6) a = sample(3);
            }
            // Packed as 0xRRGGBBAA, row-major from the top.
            out->rgba[size_t(y) * w + x] = r << 24 | g << 16 | b << 8 | a;
        }
        prev = row;
    }
    return true;
}

// Every row uses filter 0 and the data is compressed at zlib's maximum level 9.
std::vector<uint8_t> write(const picture& pic)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < pic.height; y++) {
        raw.push_back(0);
        for (int x = 0; x < pic.width; x++) {
            uint32_t p = pic.rgba[size_t(y) * size_t(pic.width) + size_t(x)];
            for (int s = 24; s >= 0; s -= 8) raw.push_back(uint8_t(p >> s));
        }
    }
    uLongf zlen = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(zlen);
    compress2(z.data(), &zlen, raw.data(), uLong(raw.size()), 9);
    z.resize(zlen);
    std::vector<uint8_t> out(signature, signature + 8), ihdr;
    put32(ihdr, uint32_t(pic.width));
    put32(ihdr, uint32_t(pic.height));
    // Bit depth 8, colour type 6 (RGBA), compression 0, filter 0, not interlaced.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

}  // namespace kkpng
