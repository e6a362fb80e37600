// String functions (LEN, text width, ASC, VAL, INSTR, CHR$, LEFT$, RIGHT$,
// MID$, STR$, STRING$, SPACE$, UCASE$) and the MID$ statement. Each handler
// reads its own argument references and writes a single into *value or text
// (with a closing zero byte) into buf, at most maxstringlen bytes.
#include <algorithm>
#include <cstring>

#include "core.h"
#include "funcargs.h"
#include "functions.h"
#include "personality.h"
#include "print.h"
#include "strconv.h"

static void setempty(uint8_t* buf, int32_t* len)
{
    buf[0] = 0;
    *len = 0;
}

static void settext(uint8_t* buf, int32_t* len, const uint8_t* data, int32_t n)
{
    n = std::clamp<int32_t>(n, 0, maxstringlen);
    if (n > 0) std::memmove(buf, data, static_cast<size_t>(n));
    buf[n] = 0;
    *len = n;
}

// LEN (id 5) and the text width in pixels (id 36).
void rtflen(int id, double* value, uint8_t*, int32_t*)
{
    funcarg s;
    readfuncarg(s);
    *value = id == 36 ? textwidth(s.text, s.len) : s.len;
}

// ASC: the first byte; an empty argument raises 1004 and gives 0 when trapped.
void rtfasc(int, double* value, uint8_t*, int32_t*)
{
    funcarg s;
    readfuncarg(s);
    *value = 0;
    if (s.len == 0)
        displayrterror(E_ASCEMPTY);
    else
        *value = s.text[0];
}

// VAL: the standard text-to-number conversion (as INPUT uses), rounded to
// single precision.
void rtfval(int, double* value, uint8_t*, int32_t*)
{
    funcarg s;
    readfuncarg(s);
    *value = singleof(dosatof(reinterpret_cast<const char*>(s.text)));
}

// INSTR: id 22 reads the start first, id 23 starts at 1.
void rtfinstr(int id, double* value, uint8_t*, int32_t*)
{
    double start = 1;
    if (id == 22) {
        funcarg p;
        readfuncarg(p);
        start = p.value;
    }
    funcarg s, t;
    readfuncarg(s);
    readfuncarg(t);
    *value = instrpos(start, s.text, s.len, t.text, t.len);
}

void rtfchr(int, double*, uint8_t* buf, int32_t* len)
{
    funcarg c;
    readfuncarg(c);
    buf[0] = chrcode(c.value);
    buf[1] = 0;
    *len = 1;
}

// LEFT$ and RIGHT$: a count above the length raises 1048 (empty result);
// a negative count gives the empty string.
void rtfleft(int, double*, uint8_t* buf, int32_t* len)
{
    funcarg s, c;
    readfuncarg(s);
    readfuncarg(c);
    setempty(buf, len);
    if (s.len < c.value) {
        displayrterror(E_STRRANGE);
        return;
    }
    settext(buf, len, s.text, std::min(countof(c.value, false), s.len));
}

void rtfright(int, double*, uint8_t* buf, int32_t* len)
{
    funcarg s, c;
    readfuncarg(s);
    readfuncarg(c);
    setempty(buf, len);
    if (s.len < c.value) {
        displayrterror(E_STRRANGE);
        return;
    }
    // Start and count are truncated apart: ABCDE, 2.5 gives CD.
    int32_t k = countof(c.value, false);
    if (k == 0) return;
    int32_t start = std::clamp<int32_t>(trunc32(s.len - c.value), 0, s.len);
    settext(buf, len, s.text + start, std::min(k, s.len - start));
}

// MID$: a start past the end, or below 1, raises 1048 (empty result).
void rtfmid(int, double*, uint8_t* buf, int32_t* len)
{
    funcarg s, p, c;
    readfuncarg(s);
    readfuncarg(p);
    readfuncarg(c);
    setempty(buf, len);
    if (s.len < p.value || !(p.value >= 1)) {
        displayrterror(E_STRRANGE);
        return;
    }
    int32_t first = trunc32(p.value) - 1;
    int32_t k = std::min(countof(c.value, true), s.len - first);
    settext(buf, len, s.text + first, k);
}

void rtfstr(int, double*, uint8_t* buf, int32_t* len)
{
    funcarg x;
    readfuncarg(x);
    std::string t = strtext(x.type, x.value);
    settext(buf, len, reinterpret_cast<const uint8_t*>(t.data()), static_cast<int32_t>(t.size()));
}

// STRING$: a text argument gives its first byte, a number its low byte.
void rtfstring(int, double*, uint8_t* buf, int32_t* len)
{
    funcarg c, ch;
    readfuncarg(c);
    readfuncarg(ch);
    int32_t k = countof(c.value, true);
    uint8_t b = isstringtype(ch.type, ch.number) ? ch.text[0]
                                                 : static_cast<uint8_t>(trunc32(ch.value) & 0xFF);
    std::memset(buf, b, static_cast<size_t>(k));
    buf[k] = 0;
    *len = k;
}

void rtfspace(int, double*, uint8_t* buf, int32_t* len)
{
    funcarg c;
    readfuncarg(c);
    int32_t k = countof(c.value, true);
    std::memset(buf, ' ', static_cast<size_t>(k));
    buf[k] = 0;
    *len = k;
}

// UCASE$: only a to z change.
void rtfucase(int, double*, uint8_t* buf, int32_t* len)
{
    funcarg s;
    readfuncarg(s);
    for (int32_t i = 0; i < s.len; ++i) {
        uint8_t b = s.text[i];
        s.text[i] = b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 32) : b;
    }
    settext(buf, len, s.text, s.len);
}

// MID$ statement: overwrites bytes of the target from the start on, never
// past its end, at most count bytes and at most the value's length. A start
// past the end or below 1 changes nothing.
void rtsmid(const uint8_t* text, int32_t len)
{
    funcarg target, p, c;
    readfuncarg(target);
    readfuncarg(p);
    readfuncarg(c);
    int t = target.type;
    bool strvar = t == T_STR || t == T_LSTR;
    bool strelem = t == T_STRA || t == T_LSTRA;
    if (!strvar && !strelem) return;
    double count = c.value > 2048 ? 2048 : c.value;
    if (!(p.value >= 1) || p.value > target.len) return;
    int32_t j = trunc32(p.value);
    for (int32_t k = 0; count > 0 && j <= target.len && k < len; ++k, ++j, count -= 1)
        target.text[j - 1] = text[k];
    if (strvar)
        putstringa(t, target.number, target.text, target.len);
    else
        putastring(t, target.number, target.text, target.len, target.offset);
}
