// Pictures in a terminal: the area downscale of half blocks (thin lines and
// text survive), the sixel and kitty commands decoded back to pixels, and
// the terminal's answers to the graphics query.
#include "frontends/termpicture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

namespace {
constexpr uint32_t black = 0x000000, white = 0xFFFFFF, red = 0xAA0000, blue = 0x0000AA;

std::vector<uint32_t> blank(int w, int h, uint32_t c = black)
{
    return std::vector<uint32_t>(static_cast<size_t>(w) * h, c);
}

TEST(TermPicture, OnePixelLinesSurviveTheDownscale)
{
    // 640x480 on black: a one-pixel row, a one-pixel column, a single dot.
    auto pic = blank(640, 480);
    for (int x = 0; x < 640; ++x) pic[101 * 640 + x] = white;
    for (int y = 0; y < 480; ++y) pic[y * 640 + 321] = red;
    pic[400 * 640 + 600] = blue;
    ASSERT_EQ(commonestcolour(pic), black);
    std::vector<uint32_t> out;
    scalepicture(pic, 640, 480, 480, 80, 50, black, out);
    ASSERT_EQ(out.size(), 80u * 50);
    const int liney = 101 * 50 / 480, linex = 321 * 80 / 640;
    for (int x = 0; x < 80; ++x)
        if (x != linex) {
            EXPECT_EQ(out[liney * 80 + x], white) << "column " << x;
        }
    for (int y = 0; y < 50; ++y)
        if (y != liney) {
            EXPECT_EQ(out[y * 80 + linex], red) << "row " << y;
        }
    EXPECT_EQ(out[(400 * 50 / 480) * 80 + 600 * 80 / 640], blue);
    // Where the lines cross, the colour with more pixels in the area wins.
    EXPECT_EQ(out[liney * 80 + linex], red);
    // Nothing else is lit.
    int lit = 0;
    for (uint32_t c : out) lit += c != black;
    EXPECT_EQ(lit, 80 + 50 - 1 + 1);
}

TEST(TermPicture, TheBackgroundIsWhatCoversMost)
{
    // Black lines on white: the lines stand out against white.
    auto pic = blank(64, 48, white);
    for (int x = 0; x < 64; ++x) pic[20 * 64 + x] = black;
    ASSERT_EQ(commonestcolour(pic), white);
    std::vector<uint32_t> out;
    scalepicture(pic, 64, 48, 48, 8, 6, white, out);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(out[2 * 8 + x], black);
        EXPECT_EQ(out[0 * 8 + x], white);
    }
}

TEST(TermPicture, GrowingRepeatsWholePixelsAsAMonitorShowsThem)
{
    // 4x2 shown as 4x3 (as 640x200 is shown at 640x480... in small), then
    // doubled: rows go as the window's nearest-row step places them.
    std::vector<uint32_t> pic = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint32_t> out;
    scalepicture(pic, 4, 2, 3, 8, 6, 0, out);
    for (int y = 0; y < 6; ++y) {
        int src = (y / 2) * 2 / 3;  // shown row, then picture row
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(out[y * 8 + x], pic[src * 4 + x / 2]) << x << ',' << y;
    }
}

// Decodes a sixel command back to pixels, each as its register's colour in
// percent (r * 1000000 + g * 1000 + b).
std::vector<int> unsixel(const std::string& s, int* w, int* h)
{
    size_t i = s.find('q');
    EXPECT_EQ(s.substr(0, 2), "\x1bP");
    EXPECT_EQ(s.substr(s.size() - 2), "\x1b\\");
    EXPECT_NE(i, std::string::npos);
    ++i;
    EXPECT_EQ(s[i], '"');
    auto num = [&]() {
        int n = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = n * 10 + (s[i++] - '0');
        return n;
    };
    ++i;
    num(), ++i, num(), ++i;
    *w = num();
    ++i;
    *h = num();
    std::vector<int> px(static_cast<size_t>(*w) * *h, -1);
    std::map<int, int> regs;
    int reg = 0, x = 0, y0 = 0;
    while (i < s.size() - 2) {
        char c = s[i];
        if (c == '#') {
            ++i;
            reg = num();
            if (s[i] == ';') {
                ++i;
                EXPECT_EQ(num(), 2);
                int rgb[3];
                for (int& v : rgb) ++i, v = num();
                regs[reg] = rgb[0] * 1000000 + rgb[1] * 1000 + rgb[2];
            }
            continue;
        }
        int run = 1;
        if (c == '!') {
            ++i;
            run = num();
            c = s[i];
        }
        ++i;
        if (c == '$')
            x = 0;
        else if (c == '-')
            x = 0, y0 += 6;
        else {
            EXPECT_GE(c, '?');
            EXPECT_LE(c, '~');
            for (int k = 0; k < run; ++k, ++x)
                for (int b = 0; b < 6; ++b)
                    if (((c - '?') >> b) & 1) {
                        EXPECT_LT(x, *w);
                        EXPECT_LT(y0 + b, *h);
                        if (x < *w && y0 + b < *h) px[(y0 + b) * *w + x] = regs.at(reg);
                    }
        }
    }
    return px;
}

int percent(uint32_t c)
{
    auto p = [&](int shift) { return static_cast<int>((((c >> shift) & 255) * 100 + 127) / 255); };
    return p(16) * 1000000 + p(8) * 1000 + p(0);
}

TEST(TermPicture, SixelDrawsEveryPixelInItsColour)
{
    // 13x8 (two bands, the second cut short), with a stride wider than the
    // picture, in four colours and long runs.
    const int w = 13, h = 8, stride = 20;
    std::vector<uint32_t> pic(stride * h, 0x123456);
    const uint32_t colours[] = {black, white, red, 0x55FFFF};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pic[y * stride + x] = colours[(x / 5 + y * 3 + (x == 12)) % 4];
    int gw = 0, gh = 0;
    std::vector<int> got = unsixel(sixelimage(pic.data(), stride, w, h), &gw, &gh);
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(got[y * w + x], percent(pic[y * stride + x])) << x << ',' << y;
}

TEST(TermPicture, SixelReducesMoreThan256Colours)
{
    std::vector<uint32_t> pic(300);
    for (int i = 0; i < 300; ++i) pic[i] = static_cast<uint32_t>(i * 0x010203);
    int gw = 0, gh = 0;
    std::vector<int> got = unsixel(sixelimage(pic.data(), 300, 300, 1), &gw, &gh);
    std::map<int, int> distinct;
    for (int i = 0; i < 300; ++i) {
        ASSERT_NE(got[i], -1);
        ++distinct[got[i]];
        // Each channel lands on the nearest lower of the 6 levels.
        uint32_t c = pic[i];
        int r = static_cast<int>(((c >> 16) & 255) * 6 / 256) * 51;
        EXPECT_EQ(got[i] / 1000000, (r * 100 + 127) / 255);
    }
    EXPECT_LE(distinct.size(), 216u);
}

TEST(TermPicture, KittyImageCarriesTheRgbInChunks)
{
    // Noise does not compress: several chunks of at most 4096 bytes.
    const int w = 120, h = 90;
    std::vector<uint32_t> pic(w * h);
    uint32_t seed = 1;
    for (uint32_t& p : pic) p = (seed = seed * 1103515245 + 12345) >> 8;
    std::string s = kittyimage(pic.data(), w, w, h, 7);
    ASSERT_EQ(s.rfind("\x1b_Ga=T,f=24,o=z,s=120,v=90,i=7,p=1,C=1,q=2,m=1;", 0), 0u);
    std::string b64;
    int chunks = 0;
    for (size_t at = 0; at < s.size(); ++chunks) {
        size_t semi = s.find(';', at), end = s.find("\x1b\\", at);
        ASSERT_LT(semi, end);
        std::string keys = s.substr(at, semi - at);
        bool last = s.find("\x1b_G", end) == std::string::npos;
        EXPECT_NE(keys.find(last ? "m=0" : "m=1"), std::string::npos) << keys;
        EXPECT_LE(end - semi - 1, 4096u);
        b64 += s.substr(semi + 1, end - semi - 1);
        at = end + 2;
    }
    EXPECT_GT(chunks, 2);
    std::string z;
    uint32_t acc = 0;
    int bits = 0;
    const std::string table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (char c : b64) {
        if (c == '=') break;
        acc = acc << 6 | static_cast<uint32_t>(table.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            z += static_cast<char>(acc >> bits);
        }
    }
    std::string rgb(w * h * 3, '\0');
    uLongf n = rgb.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rgb.data()), &n,
                         reinterpret_cast<const Bytef*>(z.data()), z.size()),
              Z_OK);
    ASSERT_EQ(n, rgb.size());
    for (int i = 0; i < w * h; ++i) {
        uint32_t c = static_cast<uint8_t>(rgb[3 * i]) << 16 |
                     static_cast<uint8_t>(rgb[3 * i + 1]) << 8 |
                     static_cast<uint8_t>(rgb[3 * i + 2]);
        ASSERT_EQ(c, pic[i] & 0xFFFFFF) << i;
    }
}

TEST(TermPicture, AnswersToTheGraphicsQuery)
{
    struct kase {
        std::string bytes, rest;
        bool done, kitty, sixel;
    } cases[] = {
        {"\x1b_Gi=31;OK\x1b\\\x1b[?62;c", "", true, true, false},          // kitty
        {"\x1b_Gi=31;OK\x1b\\\x1b[?65;4;6;18;22c", "", true, true, true},  // kitty and sixel
        {"\x1b[?63;1;2;4;6;9;15;22c", "", true, false, true},              // xterm as a VT340
        {"\x1b[?1;2c", "", true, false, false},                            // no pictures
        {"\x1b[?64;44c", "", true, false, false},                          // 44 is not 4
        {"\x1b_Gi=31;ENOTSUPPORTED:x\x1b\\\x1b[?62c", "", true, false, false},
        {"ab\x1b[?62;4cx", "abx", true, false, true},             // keys typed around it stay
        {"q\x1b_Gi=31;O", "q\x1b_Gi=31;O", false, false, false},  // still arriving
        {"\x1b[?62;4", "\x1b[?62;4", false, false, false},
        {"\x1b[", "\x1b[", false, false, false},
        {"\x1b[A", "\x1b[A", false, false, false},  // Up, not an answer
    };
    for (const kase& k : cases) {
        graphicsanswer a;
        std::string b = k.bytes;
        readgraphicsanswer(b, &a);
        EXPECT_EQ(b, k.rest) << k.bytes;
        EXPECT_EQ(a.done, k.done) << k.bytes;
        EXPECT_EQ(a.kitty, k.kitty) << k.bytes;
        EXPECT_EQ(a.sixel, k.sixel) << k.bytes;
    }
    // An answer in two reads.
    graphicsanswer a;
    std::string b = "\x1b_Gi=31;OK\x1b\\\x1b[?6";
    readgraphicsanswer(b, &a);
    EXPECT_TRUE(a.kitty);
    EXPECT_FALSE(a.done);
    b += "2;4c";
    readgraphicsanswer(b, &a);
    EXPECT_TRUE(a.done && a.sixel);
    EXPECT_EQ(b, "");
}
}  // namespace
