// PRINT on the screen and the printer: number formats, print zones and TAB.
// The characters themselves go through the personality's printstring and
// docrlf, which route them to the screen or, while printer output is on, to
// the printer.
#include "print.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core.h"
#include "personality.h"
#include "strconv.h"

int16_t pcurrentcol = 1;

int formatinteger(char* out, int32_t value, bool islong)
{
    if (islong) return std::snprintf(out, numtextsize, "%ld", static_cast<long>(value));
    return std::snprintf(out, numtextsize, "%d", static_cast<int>(static_cast<int16_t>(value)));
}

int formatsingle(char* out, float value)
{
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
    if (cprinterflag) pcurrentcol = 1;
    else currentcol = 1;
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

void rtprintnewline() { newline(); }

void rtftab(int /*id*/, double* /*value*/, uint8_t* buf, int32_t* len)
{
    int type = readbyte();
    int number = readword();
    double v = 0;
    int32_t alen = 0, offset = 0;
    uint8_t argbuf[strbufsize];
    getdata(type, number, &v, argbuf, &alen, &offset);
    *len = 0;
    buf[0] = 0;
    if (v < 1) return;
    // The original counts in a 16-bit int; larger arguments stop there.
    int n = v > 32767 ? 32767 : toint32(v);
    int c = printcolumn();
    if (c <= n) {
        blanks(n - c);
    } else {
        newline();
        blanks(n - 1);
    }
}
