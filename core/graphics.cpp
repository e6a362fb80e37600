// Operands of the graphics statements and functions: each statement's
// operands are read in stream order, all of them before the platform looks
// at the screen, and handed to the personality's routine.
#include "core.h"
#include "funcargs.h"
#include "functions.h"
#include "personality.h"

// An operand the DOS runtime only reads: any kind is taken (a string gives 0),
// so reading it raises no error the statement did not raise before.
int anyintoperand()
{
    uint8_t buf[strbufsize];
    int type, number;
    double v;
    int32_t len;
    genoperand(&type, &number, &v, buf, &len);
    return toint16(v);
}

void positionstmt(int code)
{
    int x = anyintoperand(), y = anyintoperand(), w = anyintoperand(), h = anyintoperand();
    int flags = anyintoperand();
    rtposition(code, x, y, w, h, flags);
}

void selfontstmt(int code)
{
    rtselectfont(code, anyintoperand());
}

void screenstmt(int)
{
    int m = intoperand(), a = intoperand(), b = intoperand(), c = intoperand();
    rtscreen(m, a, b, c);
}

void palettestmt(int)
{
    int index = intoperand();
    uint8_t buf[strbufsize];
    int type, number;
    double v;
    int32_t len;
    genoperand(&type, &number, &v, buf, &len);
    rtpalette(index, toint32(v));
}

void linestmt(int)
{
    int step1 = readbyte();
    int x1 = intoperand(), y1 = intoperand();
    int step2 = readbyte();
    int x2 = intoperand(), y2 = intoperand();
    int colour = intoperand();
    int box = readbyte();
    int style = intoperand();
    rtline(step1, x1, y1, step2, x2, y2, colour, box, style);
}

void circlestmt(int)
{
    int step = readbyte();
    int x = intoperand(), y = intoperand();
    double radius = numoperand();
    int colour = intoperand();
    double start = numoperand(), end = numoperand(), aspect = numoperand();
    rtcircle(step, x, y, radius, colour, start, end, aspect);
}

// A general operand as a number; `ifstring` when it turns out to be text.
static double numberor(double ifstring)
{
    uint8_t buf[strbufsize];
    int type, number;
    double v;
    int32_t len;
    genoperand(&type, &number, &v, buf, &len);
    return isstringtype(type, number) ? ifstring : v;
}

void paintstmt(int)
{
    readbyte();
    int x = intoperand(), y = intoperand();
    double paint = numberor(9999.0);
    int border = intoperand();
    numberor(0);  // the background operand is not used
    rtpaint(x, y, paint, border);
}

void psetstmt(int code)
{
    readbyte();
    int x = intoperand(), y = intoperand();
    int colour = intoperand();
    rtpset(code, x, y, colour);
}

// The array element operand of GET and PUT: its data from the element on,
// or nothing (and false) for any other operand, which is read all the same.
static bool imageoperand(std::span<uint8_t>* data)
{
    int type, number;
    readref(&type, &number);
    const int base = type & ~64;
    if (isarraytype(type) && (base == T_SNGA || base == T_INTA || base == T_LNGA)) {
        *data = arraydatafrom(type, number);
        return true;
    }
    uint8_t buf[strbufsize];
    double v = 0;
    int32_t len = 0, off = 0;
    getdata(type, number, &v, buf, &len, &off);
    *data = {};
    return false;
}

void getgstmt(int)
{
    int step1 = readbyte();
    int x1 = intoperand(), y1 = intoperand();
    int step2 = readbyte();
    int x2 = intoperand(), y2 = intoperand();
    std::span<uint8_t> data;
    bool isarray = imageoperand(&data);
    rtgetg(step1, x1, y1, step2, x2, y2, data, isarray);
}

void putgstmt(int)
{
    int step = readbyte();
    int x = intoperand(), y = intoperand();
    std::span<uint8_t> data;
    bool isarray = imageoperand(&data);
    int action = readbyte();
    rtputg(step, x, y, data, isarray, action);
}

void createfontstmt(int)
{
    int16_t values[14];
    for (int16_t& v : values) v = intoperand();
    uint8_t face[strbufsize];
    int32_t len;
    stroperand(face, &len);
    rtcreatefont(values, face, len);
}

void rtfpoint(int, double* value, uint8_t*, int32_t*)
{
    double x = readfuncnumber();
    double y = readfuncnumber();
    *value = pointcolour(toint32(x), toint32(y));
}

void rtfpoint1(int, double* value, uint8_t*, int32_t*)
{
    *value = pointposition(toint32(readfuncnumber()));
}
void rtffont(int, double* value, uint8_t*, int32_t*)
{
    *value = fontmetric(toint32(readfuncnumber()));
}
void rtfsystem(int, double* value, uint8_t*, int32_t*)
{
    *value = systemvalue(toint32(readfuncnumber()));
}

void rtffontd(int, double* value, uint8_t* buf, int32_t* len)
{
    funcarg a;
    readfuncarg(a);
    *value = 0;
    const char* name = fontname();
    int32_t n = 0;
    for (; name[n] && n < maxstringlen; ++n) buf[n] = static_cast<uint8_t>(name[n]);
    buf[n] = 0;
    *len = n;
}
