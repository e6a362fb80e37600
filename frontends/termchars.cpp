// PC characters for terminals in any locale: iconv from Unicode into the
// locale's set, the VT100 line-drawing set, then ASCII look-alikes.
#include "termchars.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "pc/cp437.h"

namespace {
// ASCII look-alikes of codes 0-31, 127 and 128-255.
constexpr char lowascii[33] = " oOv***.#o#MFdd*><|!PS_|^v><L-^v";
constexpr char highascii[129] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    ":%#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "asGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";

// The VT100 line-drawing character for the box characters 0xB3-0xDA
// (single and double lines alike).
constexpr char boxacs[41] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";

// Other PC characters the VT100 line-drawing set has: shades (as the
// checkerboard), full block, degree, plus-minus, less and greater or equal,
// pi, pound, bullets, diamond and arrows.
constexpr struct {
    uint8_t pc;
    char acs;
} symbolacs[] = {{0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xDB, '0'}, {0xF8, 'f'}, {0xF1, 'g'},
                 {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'}, {0x07, '~'}, {0xF9, '~'},
                 {0xFA, '~'}, {0x04, '`'}, {0x1B, ','}, {0x1A, '+'}, {0x19, '.'}, {0x18, '-'}};

// The VT100 line-drawing character for PC character ch, or 0.
char vt100acs(uint8_t ch)
{
    if (ch >= 0xB3 && ch <= 0xDA) return boxacs[ch - 0xB3];
    for (const auto& s : symbolacs)
        if (s.pc == ch) return s.acs;
    return 0;
}

// Upper case, letters and digits only: "ISO-8859-1" and "iso88591" alike.
std::string normalised(std::string_view name)
{
    std::string out;
    for (char c : name) {
        if (c >= 'a' && c <= 'z')
            out += static_cast<char>(c - 32);
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += c;
    }
    return out;
}
}  // namespace

char pcascii(uint8_t ch)
{
    if (ch < 32) return lowascii[ch];
    if (ch == 127) return '^';
    if (ch < 128) return static_cast<char>(ch);
    return highascii[ch - 128];
}

std::string localecodeset()
{
    if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        std::string set = nl_langinfo_l(CODESET, loc);
        freelocale(loc);
        return set;
    }
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            name = v;
            break;
        }
    }
    std::string_view n = name ? name : "";
    size_t dot = n.find('.');
    if (dot == std::string_view::npos) return "ANSI_X3.4-1968";
    n = n.substr(dot + 1);
    return std::string(n.substr(0, n.find('@')));
}

termglyphs maptermglyphs(std::string_view codeset, std::string_view acsc)
{
    termglyphs g;
    g.typed.fill(-1);
    std::string set = normalised(codeset);
    g.utf8 = set == "UTF8";
    if (g.utf8) {
        for (int ch = 0; ch < 256; ++ch) appendpcutf8(g.text[ch], static_cast<uint8_t>(ch));
        return g;
    }
    std::array<char, 128> acs{};
    for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
        auto from = static_cast<uint8_t>(acsc[i]);
        if (from < 128) acs[from] = acsc[i + 1];
    }
    // iconv_open's failure value
    const auto iconvfailed = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
    iconv_t cd = iconv_open(std::string(codeset).c_str(), "UTF-8");
    for (int c = 0; c < 256; ++c) {
        const auto ch = static_cast<uint8_t>(c);
        std::string& out = g.text[ch];
        uint32_t u = pctounicode(ch);
        if (u >= 32 && u < 127) {
            out = static_cast<char>(u);
            continue;
        }
        if (cd != iconvfailed) {
            std::string in;
            appendpcutf8(in, ch);
            char buf[8];
            char* ip = in.data();
            char* op = buf;
            size_t il = in.size(), ol = sizeof buf;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // One byte, and not a control code: a single-byte set that has it.
            if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && op - buf == 1 &&
                static_cast<uint8_t>(buf[0]) >= 0xA0) {
                out = buf[0];  // assign(buf, 1) sets off a false -Wrestrict in GCC 12
                int16_t& back = g.typed[static_cast<uint8_t>(buf[0])];
                if (back < 0) back = ch;
                continue;
            }
        }
        if (char v = vt100acs(ch); v && acs[static_cast<uint8_t>(v)]) {
            out = acs[static_cast<uint8_t>(v)];
            g.linedrawing[ch] = true;
            continue;
        }
        out = pcascii(ch);
    }
    if (cd != iconvfailed) iconv_close(cd);
    return g;
}
