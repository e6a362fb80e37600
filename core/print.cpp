// PRINT on the screen and the printer: number formats, print zones and TAB.
// The characters themselves go through the personality's printstring and
// docrlf, which route them to the screen or, while printer output is on, to
// the printer.
#include "print.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core.h"
#include "funcargs.h"
#include "personality.h"
#include "strconv.h"

int16_t pcurrentcol = 1;

// The decimal text "%d" or "%ld" gives, written directly (PRINT of an
// integer is common enough for printf's cost to show): two digits at a time
// from the right, from a table of the pairs 00 to 99.
static constexpr std::array<char, 200> digitpairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

int formatinteger(char* out, int32_t value, bool islong)
{
    int32_t shown = islong ? value : static_cast<int16_t>(value);
    int n = 0;
    uint32_t v = static_cast<uint32_t>(shown);
    if (shown < 0) {
        out[n++] = '-';
        v = 0u - v;
    }
    // The number of digits from the bit length: log10(2), about 1233/4096,
    // times it, plus one when v reaches the next power of ten.
    static constexpr uint32_t tens[10] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};
    // (0 counts as 1, which has one digit.)
    const uint32_t w = v | 1;
    const int t = std::bit_width(w) * 1233 >> 12;
    n += t + (w >= tens[t] ? 1 : 0);
    out[n] = 0;
    char* p = out + n;
    while (v >= 100) {
        uint32_t r = v % 100;
        v /= 100;
        p -= 2;
        std::memcpy(p, &digitpairs[2 * r], 2);
    }
    if (v >= 10)
        std::memcpy(p - 2, &digitpairs[2 * v], 2);
    else
        p[-1] = static_cast<char>('0' + v);
    return n;
}

// The text "%.7g" gives for a value whose exact decimal form has at most
// seven significant digits and lies in plain notation's range (1E-4 up to
// below 1E7): its digits as they are. Returns 0 for any other value.
static int plainsingle(char* out, float value)
{
    double d = value;
    if (d == 0) {
        if (std::signbit(d)) return 0;
        out[0] = '0';
        out[1] = 0;
        return 1;
    }
    double a = std::fabs(d);
    if (!(a >= 1e-4 && a < 1e7)) return 0;
    // a times 10^k is exact in a double for k up to 11 (24-bit mantissa
    // times 5^11 stays below 2^53), so the test for a whole number is exact.
    static const double tens[12] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11};
    int k = 0;
    double m = a;
    while (m != std::floor(m)) {
        if (++k > 11) return 0;
        m = a * tens[k];
    }
    if (m >= 1e7) return 0;  // more than seven significant digits: printf rounds
    auto digits = static_cast<uint32_t>(m);
    char t[16];
    int n = 0;
    do {
        t[n++] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    } while (digits > 0);
    while (n <= k) t[n++] = '0';  // a leading 0 before the point
    int o = 0;
    if (d < 0) out[o++] = '-';
    for (int i = n - 1; i >= 0; --i) {
        if (i == k - 1) out[o++] = '.';
        out[o++] = t[i];
    }
    out[o] = 0;
    return o;
}

int formatsingle(char* out, float value)
{
    if (int n = plainsingle(out, value)) return n;
    char wide[numtextsize];
    std::snprintf(wide, sizeof wide, "%10.7g", static_cast<double>(value));
    int n = 0;
    for (const char* p = wide; *p; ++p) {
        if (*p != ' ') out[n++] = *p;
    }
    out[n] = 0;
    return n;
}

int formatintegerblanks(char* out, int32_t value, bool islong)
{
    int32_t shown = islong ? value : static_cast<int16_t>(value);
    int n = 0;
    if (shown >= 0) out[n++] = ' ';
    n += formatinteger(out + n, value, islong);
    out[n++] = ' ';
    out[n] = 0;
    return n;
}

int formatsingleblanks(char* out, float value)
{
    int n = 0;
    if (!(value < 0)) out[n++] = ' ';
    n += formatsingle(out + n, value);
    out[n++] = ' ';
    out[n] = 0;
    return n;
}

double dosatof(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    int digits = 0;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') ++p, ++digits;
    }
    if (digits == 0) return 0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9') ++e;
            p = e;
        }
    }
    char num[64];
    size_t n = static_cast<size_t>(p - start);
    if (n >= sizeof num) {
        // Absurdly long digit runs: keep the conversion exact through a heap copy.
        std::string big(start, n);
        return std::strtod(big.c_str(), nullptr);
    }
    std::memcpy(num, start, n);
    num[n] = 0;
    return std::strtod(num, nullptr);
}

void printinteger(int32_t value, bool islong)
{
    char text[numtextsize];
    int n = formatintegerblanks(text, value, islong);
    printstring(reinterpret_cast<const uint8_t*>(text), n);
}

void printfloat(float value)
{
    char text[numtextsize];
    int n = formatsingleblanks(text, value);
    printstring(reinterpret_cast<const uint8_t*>(text), n);
}

// The column where the next character goes: the printer's counter, or the
// cursor column plus 1 (a pixel position in the pixel-addressed modes).
static int printcolumn()
{
    if (cprinterflag) return pcurrentcol;
    return static_cast<int16_t>(csrlin2() & 0xFFFF) + 1;
}

static void blanks(int count)
{
    static const uint8_t spaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    while (count > 0) {
        int n = count < 16 ? count : 16;
        printstring(spaces, n);
        count -= n;
    }
}

// A new line on the screen or the printer, with the column bookkeeping.
static void newline()
{
    docrlf(bottomrow);
    if (cprinterflag)
        pcurrentcol = 1;
    else
        currentcol = static_cast<int16_t>(newlinecolumn());
}

void rtprint(int code, int type, double value, const uint8_t* text, int32_t len, int number)
{
    if (isstringtype(type, number)) {
        printstring(text, len);
    } else if (type == T_INT || type == T_INTA || type == T_LINT || type == T_LINTA) {
        printinteger(toint32(value), false);
    } else if (type == T_LNG || type == T_LNGA || type == T_LLNG || type == T_LLNGA) {
        printinteger(toint32(value), true);
    } else {
        printfloat(singleof(value));
    }
    if (code == 200) {
        newline();
    } else if (code == 209) {
        int c = printcolumn();
        int z = c <= 15 ? 15 : c <= 29 ? 29 : c <= 43 ? 43 : c <= 57 ? 57 : c <= 71 ? 71 : c;
        blanks(z - c);
    }
}

void rtprintnewline()
{
    newline();
}

void rtftab(int /*id*/, double* /*value*/, uint8_t* buf, int32_t* len)
{
    double v = readfuncnumber();
    *len = 0;
    buf[0] = 0;
    if (v < 1) return;
    // TAB counts in 16 bits (stored programs rely on it); larger arguments stop there.
    int n = v > 32767 ? 32767 : toint32(v);
    int c = printcolumn();
    if (c <= n) {
        blanks(n - c);
    } else {
        newline();
        blanks(n - 1);
    }
}
