// The icon image codec and the conversions to and from pixels.
#include "tools/icon.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

// The default icon's grid text, read by fromgrid as 32 rows of 32 characters with no line breaks
// between them; any cells past its end come out transparent.
extern const char launchericongrid[];

namespace kkicon {

namespace {

// The 16 colours of the PC text modes.
constexpr uint32_t pccolours[16] = {
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
};

// The four parts of the icon image lie end to end: 40 + 64 + 512 + 128 = 744 bytes, so the rest of
// the 1024 bytes stays zero.
constexpr size_t hdrsize = 40, palsize = 64, xorsize = 512, andsize = 128;

// Little-endian store: 0x12345678 becomes 78 56 34 12.
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const uint8_t* p)
{
    // p[3] is widened before the shift by 24, so a top byte of 0x80 or more does not shift into
    // the sign bit of an int.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// Picks the entry with the smallest squared RGB distance; only a strictly smaller distance
// replaces the best, so ties keep the lower index, and bestd of -1 means no entry has been tried
// yet.
int nearest(uint32_t rgb, const uint32_t* pal)
{
    int best = 0;
    long bestd = -1;
    for (int i = 0; i < 16; i++) {
        long d = 0;
        for (int s = 0; s < 24; s += 8) {
            long c = long(rgb >> s & 255) - long(pal[i] >> s & 255);
            d += c * c;
        }
        if (bestd < 0 || d < bestd) bestd = d, best = i;
    }
    return best;
}

}  // namespace

std::array<uint8_t, size> encode(const icon& ic)
{
    // Zero-filled because the pixel bytes and mask bits below are set with |=, and unwritten
    // header fields must read as 0.
    std::array<uint8_t, size> b{};
    uint8_t* h = b.data();
    put32(h, 40);
    put32(h + 4, side);
    put32(h + 8, 2 * side);  // colour rows and mask rows, as icon images count them
    h[12] = 1;               // planes
    h[14] = 4;               // bits per pixel
    // The image size field counts colour and mask bytes: 512 + 128 = 640.
    put32(h + 20, xorsize + andsize);
    uint8_t* pal = h + hdrsize;
    for (int i = 0; i < 16; i++) {
        // Each palette entry is stored blue, green, red, with the fourth byte left 0.
        pal[4 * i] = uint8_t(ic.palette[i]);
        pal[4 * i + 1] = uint8_t(ic.palette[i] >> 8);
        pal[4 * i + 2] = uint8_t(ic.palette[i] >> 16);
    }
    uint8_t* x = pal + palsize;
    uint8_t* a = x + xorsize;
    for (int y = 0; y < side; y++) {
        int row = side - 1 - y;  // bottom row first
        for (int c = 0; c < side; c++) {
            // A transparent pixel stores index 0 in the colour rows; its mask bit carries the
            // transparency.
            uint8_t v = ic.clear[y][c] ? 0 : ic.index[y][c] & 15;
            // Even columns take the high nibble: column 5 of a row goes to the low nibble of byte
            // row*16 + 2.
            x[row * 16 + c / 2] |= c % 2 ? v : uint8_t(v << 4);
            // Mask bits run from the top bit down: column 10 sets 0x20 in byte row*4 + 1.
            if (ic.clear[y][c]) a[row * 4 + c / 8] |= uint8_t(0x80 >> (c % 8));
        }
    }
    return b;
}

bool decode(std::span<const uint8_t> bytes, icon* out)
{
    if (bytes.size() < hdrsize + palsize + xorsize + andsize) return false;
    const uint8_t* h = bytes.data();
    // A height of 32 or 64 is accepted, that is, with or without the mask rows counted. The planes
    // and size fields are not checked.
    uint32_t height = get32(h + 8);
    if (get32(h) != 40 || get32(h + 4) != side || (height != side && height != 2 * side) ||
        (h[14] | h[15] << 8) != 4)
        return false;
    icon ic;
    const uint8_t* pal = h + hdrsize;
    for (int i = 0; i < 16; i++)
        ic.palette[i] = pal[4 * i + 2] << 16 | pal[4 * i + 1] << 8 | pal[4 * i];
    const uint8_t* x = pal + palsize;
    const uint8_t* a = x + xorsize;
    for (int y = 0; y < side; y++) {
        int row = side - 1 - y;
        for (int c = 0; c < side; c++) {
            uint8_t v = x[row * 16 + c / 2];
            ic.index[y][c] = c % 2 ? v & 15 : v >> 4;
            ic.clear[y][c] = a[row * 4 + c / 8] & (0x80 >> (c % 8));
        }
    }
    *out = ic;
    return true;
}

std::vector<uint32_t> torgba(const icon& ic)
{
    std::vector<uint32_t> px(side * side);
    for (int y = 0; y < side; y++)
        for (int c = 0; c < side; c++)
            px[y * side + c] = ic.clear[y][c] ? 0 : ic.palette[ic.index[y][c]] << 8 | 0xff;
    return px;
}

icon fromrgba(int w, int h, const std::vector<uint32_t>& rgba)
{
    icon ic;
    uint32_t rgb[side][side];
    std::vector<uint32_t> colours;
    bool anyclear = false;
    for (int y = 0; y < side; y++)
        for (int c = 0; c < side; c++) {
            // Nearest-pixel sampling. For a 64x64 picture, icon pixel (3, 5) reads source row 6,
            // column 10. rgba must hold at least w*h entries.
            uint32_t p = rgba[size_t(y * h / side) * size_t(w) + size_t(c * w / side)];
            ic.clear[y][c] = (p & 0xff) < 128;
            rgb[y][c] = p >> 8;
            // colours gathers the distinct opaque colours in the order they are first seen.
            if (ic.clear[y][c])
                anyclear = true;
            else if (std::find(colours.begin(), colours.end(), rgb[y][c]) == colours.end())
                colours.push_back(rgb[y][c]);
        }
    // Transparent pixels need a black entry: the screen shows through it unchanged.
    if (anyclear && std::find(colours.begin(), colours.end(), 0u) == colours.end())
        colours.insert(colours.begin(), 0);
    // With 16 colours or fewer the palette is exact and any unused entries stay 0. With more,
    // every pixel is matched to the nearest PC colour.
    if (colours.size() <= 16) {
        std::copy(colours.begin(), colours.end(), ic.palette);
    } else {
        std::copy(std::begin(pccolours), std::end(pccolours), ic.palette);
    }
    for (int y = 0; y < side; y++)
        for (int c = 0; c < side; c++)
            ic.index[y][c] =
                uint8_t(ic.clear[y][c] ? nearest(0, ic.palette) : nearest(rgb[y][c], ic.palette));
    return ic;
}

icon fromgrid(std::string_view grid)
{
    icon ic;
    std::copy(std::begin(pccolours), std::end(pccolours), ic.palette);
    for (int y = 0; y < side; y++)
        for (int c = 0; c < side; c++) {
            size_t at = size_t(y) * side + size_t(c);
            // A grid shorter than 1024 characters reads as '.' past its end.
            char ch = at < grid.size() ? grid[at] : '.';
            if (ch == '.') {
                ic.clear[y][c] = true;
                continue;
            }
            // '0' to '9' give 0 to 9, and 'a' onward gives 10 onward.
            ic.index[y][c] = uint8_t(ch <= '9' ? ch - '0' : ch - 'a' + 10);
        }
    return ic;
}

icon defaulticon()
{
    return fromgrid(launchericongrid);
}

bool programicon(std::span<const uint8_t> file, icon* out)
{
    // Decodes only when the file reaches the icon's whole 1024 bytes. Otherwise out gets the
    // default icon and the result is false.
    if (file.size() >= offset + size && decode(file.subspan(offset, size), out)) return true;
    *out = defaulticon();
    return false;
}

bool fileicon(const std::string& path, std::vector<uint32_t>* rgba)
{
    std::array<uint8_t, size> bytes{};
    size_t got = 0;
    // A file that cannot be opened leaves got at 0, which leads to the default icon.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        while (got < bytes.size()) {
            // Reads from offset + got so that a short read resumes where it stopped. EINTR is
            // retried, and end of file or an error ends the loop.
            ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, off_t(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        close(fd);
    }
    icon ic;
    // Only the full 1024 bytes are decoded; a partial read gives the default icon.
    bool own = got == bytes.size() && decode(bytes, &ic);
    if (!own) ic = defaulticon();
    *rgba = torgba(ic);
    return own;
}

}  // namespace kkicon
