// Helpers shared by the assembler and the disassembler: the image header
// reader, operand type prefixes and the fixed-width constant texts.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/stmtinfo.h"
#include "tools/listing.h"

namespace kklisting {

const char* const recnames[23] = {
    "leftcol",      "toprow",      "rightcol",     "bottomrow", "endcomint", "endcomlong",
    "endcomfloat",  "endcomarray", "endcomstring", "funccount", "ints",      "longs",
    "singles",      "reserved",    "strings",      "arrays",    "intconsts", "longconsts",
    "singleconsts", "litbytes",    "littable",     "firstdata", "streamlen",
};

namespace {

// Front-to-back reader that reports running out instead of reading past n.
struct reader {
    // Start of the buffer being read.
    const uint8_t* p;
    // n is the buffer length and pos the read cursor; pos never passes n, because take checks the
    // room first.
    size_t n, pos = 0;
    // Sticky: after the first shortfall every later take fails too, so the following reads give
    // zeros and empty texts instead of bytes read out of order.
    bool ok = true;
    // Writes `n - pos < k` rather than `pos + k > n` so a huge k cannot overflow; on success *out
    // points k bytes into the buffer and the cursor moves past them.
    bool take(size_t k, const uint8_t** out)
    {
        if (!ok || n - pos < k) {
            ok = false;
            return false;
        }
        *out = p + pos;
        pos += k;
        return true;
    }
    // Big-endian 32-bit record, e.g. bytes 00 00 01 02 give 258; gives 0 once the input has run
    // out.
    uint32_t rec()
    {
        const uint8_t* b;
        if (!take(4, &b)) return 0;
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
    // Exactly k raw bytes as a string, embedded zeros included; empty on shortfall.
    std::string text(size_t k)
    {
        const uint8_t* b;
        if (!take(k, &b)) return {};
        return std::string(reinterpret_cast<const char*>(b), k);
    }
};

struct tprefix {
    int type;
    const char* name;
};
// Operand type numbers paired with their listing prefixes; typeprefix and prefixtype both scan
// this table and return the first match.
constexpr tprefix tprefixes[] = {
    {1, "sc"},   {2, "s"},   {3, "f"},    {4, "fa"},  {5, "sa"},   {6, "i"},
    {7, "ia"},   {8, "ic"},  {10, "l"},   {11, "la"}, {12, "lc"},  {31, "lit"},
    {32, "tf"},  {33, "ts"}, {34, "ti"},  {66, "ls"}, {67, "lf"},  {68, "lfa"},
    {69, "lsa"}, {70, "li"}, {71, "lia"}, {74, "ll"}, {75, "lla"},
};

}  // namespace

// Reads the header in file order: 4 cell bytes, the four window records, a 30-byte title, the five
// common records, the function count with an (address, type) pair per function, the variable
// counts, three pools of fixed-width constant texts, the literal bytes and table, firstdata and
// streamlen. Only when every read fits does complete become true and the stream and tail get
// filled.
imageinfo parseimage(const uint8_t* p, size_t n)
{
    imageinfo im;
    reader r{p, n};
    const uint8_t* b;
    if (r.take(4, &b)) std::memcpy(im.cell, b, 4);
    for (int i = R_LEFTCOL; i <= R_BOTTOMROW; i++) im.rec[i] = r.rec();
    if (r.take(30, &b)) std::memcpy(im.title, b, 30);
    for (int i = R_ENDCOMINT; i <= R_ENDCOMSTRING; i++) im.rec[i] = r.rec();
    im.rec[R_FUNCCOUNT] = r.rec();
    // Only the low 8 bits count functions; the whole record is kept in rec so that the listing can
    // restore any upper bits.
    for (uint32_t k = 0; r.ok && k < (im.rec[R_FUNCCOUNT] & 0xff); k++) {
        uint32_t a = r.rec(), t = r.rec();
        if (!r.ok) break;
        im.funcaddr.push_back(a);
        im.functype.push_back(t);
    }
    for (int i = R_INTS; i <= R_ARRAYS; i++) im.rec[i] = r.rec();
    // Entry widths of the int, long and single pools, the same widths that inttext, longtext and
    // sngtext print.
    static const size_t width[3] = {10, 15, 13};
    for (int k = 0; k < 3; k++) {
        im.rec[R_INTCONSTS + k] = r.rec();
        // The low 16 bits of each pool record give its entry count.
        for (uint32_t j = 0; r.ok && j < (im.rec[R_INTCONSTS + k] & 0xffff); j++) {
            std::string t = r.text(width[k]);
            if (r.ok) im.pool[k].push_back(t);
        }
    }
    im.rec[R_LITBYTES] = r.rec();
    im.litbuf = r.text(im.rec[R_LITBYTES] & 0xffff);
    im.rec[R_LITTABLE] = r.rec();
    im.littab = r.text(im.rec[R_LITTABLE] & 0xffff);
    im.rec[R_FIRSTDATA] = r.rec();
    // hdrend is the header length up to and including firstdata; the raw-header listing copies
    // this many bytes, and the streamlen record is written apart from them.
    im.hdrend = r.pos;
    im.rec[R_STREAMLEN] = r.rec();
    // A truncated header gives complete == false with an empty stream and tail.
    if (!r.ok) return im;
    im.complete = true;
    // The declared length is clipped to what is left, e.g. declared 100 with 60 bytes present
    // gives a 60-byte stream.
    size_t len = im.rec[R_STREAMLEN] & 0xffff, avail = n - r.pos;
    if (len > avail) len = avail;
    im.stream.assign(p + r.pos, p + r.pos + len);
    // A tail exists only when the declared length fits; a clipped stream leaves nothing after it.
    if ((im.rec[R_STREAMLEN] & 0xffff) <= avail) im.tail.assign(p + r.pos + len, p + n);
    return im;
}

// Wraps s in double quotes with C-style escapes; any byte outside printable ASCII other than \n,
// \r and \t becomes \xNN, e.g. byte 200 becomes \xc8.
std::string quote(std::string_view s)
{
    std::string o = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            o += '\\';
            o += char(c);
        } else if (c == '\n') {
            o += "\\n";
        } else if (c == '\r') {
            o += "\\r";
        } else if (c == '\t') {
            o += "\\t";
        } else if (c >= 32 && c < 127) {
            o += char(c);
        } else {
            char h[8];
            std::snprintf(h, sizeof h, "\\x%02x", c);
            o += h;
        }
    }
    return o + "\"";
}

// Writes x"…" with two lowercase hex digits per byte, e.g. bytes 0A FF give x"0aff".
std::string hexblob(const uint8_t* p, size_t n)
{
    static const char dig[] = "0123456789abcdef";
    std::string o = "x\"";
    for (size_t i = 0; i < n; i++) {
        o += dig[p[i] >> 4];
        o += dig[p[i] & 15];
    }
    return o + "\"";
}

// Returns nullptr for a type that has no prefix.
const char* typeprefix(int type)
{
    for (const tprefix& t : tprefixes)
        if (t.type == type) return t.name;
    return nullptr;
}

// Returns -1 for an unknown prefix.
int prefixtype(std::string_view name)
{
    for (const tprefix& t : tprefixes)
        if (name == t.name) return t.type;
    return -1;
}

// Linear scan of all 256 function slots, skipping the nameless ones; returns -1 when no name
// matches.
int funcbyname(std::string_view name)
{
    for (int i = 0; i < 256; i++)
        if (functable[i].name && name == functable[i].name) return i;
    return -1;
}

std::string inttext(long long v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%10lld", v);
    return b;
}

std::string longtext(long long v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%15lld", v);
    return b;
}

std::string sngtext(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%13.6E", v);
    return b;
}

namespace {
// Accepts text only if its value lies in [lo, hi] and fmt prints it back to exactly the same
// bytes, so the padding must match too: "        42" (ten columns) gives "42", while a bare "42"
// or trailing junk is refused. The result is plain decimal, or "" when refused.
std::string wholevalue(std::string_view text, long long lo, long long hi,
                       std::string (*fmt)(long long))
{
    std::string t(text);
    // Refuses text that holds a zero byte, because strtoll would stop reading at it.
    if (t.size() != text.size() || std::strlen(t.c_str()) != t.size()) return {};
    char* end;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (v < lo || v > hi || fmt(v) != t) return {};
    return std::to_string(v);
}
}  // namespace

std::string intvalue(std::string_view text)
{
    return wholevalue(text, -32768, 32767, inttext);
}

std::string longvalue(std::string_view text)
{
    return wholevalue(text, -2147483648LL, 2147483647LL, longtext);
}

// Gives the shortest %g text whose value prints back, through sngtext, as exactly t; e.g. "
// 1.500000E+00" fails at precision 1 ("2") and succeeds at 2 ("1.5").
std::string sngvalue(std::string_view text)
{
    std::string t(text);
    // Refuses an embedded zero byte, which strtod would stop at.
    if (std::strlen(t.c_str()) != t.size()) return {};
    double v = std::strtod(t.c_str(), nullptr);
    if (!std::isfinite(v) || sngtext(v) != t) return {};
    for (int prec = 1; prec <= 17; prec++) {
        char b[64];
        std::snprintf(b, sizeof b, "%.*g", prec, v);
        std::string d = b;
        if (sngtext(std::strtod(d.c_str(), nullptr)) != t) continue;
        // Adds ".0" when the text has neither a point nor an exponent, so " 1.000000E+00" comes
        // out as "1.0" and not as the integer "1".
        if (d.find_first_of(".e") == std::string::npos) d += ".0";
        return d;
    }
    return {};
}

}  // namespace kklisting
