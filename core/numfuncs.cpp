// Numeric and system functions: INT, FIX, ABS, SIN, COS, TAN, ATN, RND and
// the RANDOMIZE statement, TIMER, TIME$, DATE$, COMMAND$, the two CURDIR$
// forms, free memory, the operating system, POS and CSRLIN.
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core.h"
#include "dosservices.h"
#include "funcargs.h"
#include "functions.h"
#include "personality.h"
#include "strconv.h"

static void settext(uint8_t* buf, int32_t* len, const std::string& s)
{
    int32_t n = static_cast<int32_t>(std::min<size_t>(s.size(), maxstringlen));
    std::memcpy(buf, s.data(), static_cast<size_t>(n));
    buf[n] = 0;
    *len = n;
}

void rtfint(int, double* value, uint8_t*, int32_t*)
{
    funcarg x;
    readfuncarg(x);
    *value = basicint(x.value);
}

void rtffix(int, double* value, uint8_t*, int32_t*)
{
    funcarg x;
    readfuncarg(x);
    *value = basicfix(x.value);
}

void rtfabs(int, double* value, uint8_t*, int32_t*)
{
    funcarg x;
    readfuncarg(x);
    float v = singleof(x.value);
    *value = v < 0 ? 0 - v : v;
}

// ---- trigonometry ----
// The math library's error kinds, reported as 2000 + kind.
constexpr int MK_DOMAIN = 1, MK_SING = 2, MK_OVERFLOW = 3, MK_UNDERFLOW = 4, MK_TLOSS = 5;

// Beyond pi * 2^52 a double argument has no fractional part left, so the
// result of sin, cos and tan would mean nothing: total loss of precision.
constexpr double tlosslimit = 3.141592653589793 * 4503599627370496.0;

// Runs fn on x and reports a library math error by kind: from the argument
// (NaN, a periodic function's enormous argument) or from the floating-point
// exception flags the call raised. Returns the library's result (0 after a
// total loss of precision).
static double mathcall(double (*fn)(double), double x, bool periodic)
{
    if (std::isnan(x) || (periodic && std::isinf(x))) {
        displayrterror(E_MATH + MK_DOMAIN);
        return NAN;
    }
    if (periodic && std::fabs(x) >= tlosslimit) {
        displayrterror(E_MATH + MK_TLOSS);
        return 0;
    }
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile double r = fn(x);
    int flags = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW);
    if (flags & FE_INVALID)
        displayrterror(E_MATH + MK_DOMAIN);
    else if (flags & FE_DIVBYZERO)
        displayrterror(E_MATH + MK_SING);
    else if (flags & FE_OVERFLOW)
        displayrterror(E_MATH + MK_OVERFLOW);
    else if ((flags & FE_UNDERFLOW) && r == 0)
        displayrterror(E_MATH + MK_UNDERFLOW);
    return r;
}

static double libsin(double x)
{
    return std::sin(x);
}
static double libcos(double x)
{
    return std::cos(x);
}
static double libtan(double x)
{
    return std::tan(x);
}
static double libatan(double x)
{
    return std::atan(x);
}

void rtfsin(int, double* value, uint8_t*, int32_t*)
{
    funcarg x;
    readfuncarg(x);
    *value = singleof(mathcall(libsin, x.value, true));
}

void rtfcos(int, double* value, uint8_t*, int32_t*)
{
    funcarg x;
    readfuncarg(x);
    *value = singleof(mathcall(libcos, x.value, true));
}

void rtftan(int, double* value, uint8_t*, int32_t*)
{
    funcarg x;
    readfuncarg(x);
    *value = singleof(mathcall(libtan, x.value, true));
}

void rtfatn(int, double* value, uint8_t*, int32_t*)
{
    funcarg x;
    readfuncarg(x);
    *value = singleof(mathcall(libatan, x.value, false));
}

// ---- random numbers ----
// The portable generator of the C standard: 0 to 32767, seeded with 1.
static uint32_t rndnext = 1;

void rtsrand(unsigned seed)
{
    rndnext = seed;
}

int rtrand()
{
    rndnext = rndnext * 1103515245u + 12345u;
    return static_cast<int>((rndnext / 65536u) % 32768u);
}

void rtfrnd(int, double* value, uint8_t*, int32_t*)
{
    *value = static_cast<float>(rtrand() / 32767.0);
}

// RANDOMIZE: the operand is read and ignored; the seed is the low 16 bits
// of the calendar time in seconds.
void rtrandomize(int)
{
    evaluate();
    getdresult();
    rtsrand(static_cast<unsigned>(std::time(nullptr)) & 0xFFFFu);
}

// ---- clock ----
// Local time of day, with the seconds since midnight including fractions.
static std::tm localnow(double* seconds)
{
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    if (seconds) {
        auto sub = now - std::chrono::system_clock::from_time_t(t);
        double frac = std::chrono::duration<double>(sub).count();
        if (frac < 0 || frac >= 1) frac = 0;
        *seconds = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + frac;
    }
    return tm;
}

// TIMER: whole clock ticks at 18.2 per second since midnight, in seconds.
void rtftimer(int, double* value, uint8_t*, int32_t*)
{
    double seconds = 0;
    localnow(&seconds);
    *value = timerseconds(seconds);
}

void rtftime(int, double*, uint8_t* buf, int32_t* len)
{
    std::tm tm = localnow(nullptr);
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    settext(buf, len, b);
}

void rtfdate(int, double*, uint8_t* buf, int32_t* len)
{
    std::tm tm = localnow(nullptr);
    char b[48];
    std::snprintf(b, sizeof b, "%02d/%02d/%4d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    settext(buf, len, b);
}

// ---- host ----
void rtfcommand(int, double*, uint8_t* buf, int32_t* len)
{
    size_t first = commands.find_first_not_of(' ');
    settext(buf, len, first == std::string::npos ? std::string() : commands.substr(first));
}

// CURDIR$: drive, colon, backslash and the current folder of the current drive.
void rtfgetcurdir(int, double*, uint8_t* buf, int32_t* len)
{
    std::string dir;
    settext(buf, len, "");
    if (dos_getcurdir(0, dir) != 0) return;
    std::string out = "A:\\";
    out[0] = static_cast<char>('A' + dos_getdrive() - 1);
    settext(buf, len, out + dir);
}

// CURDIR$ of a drive: the letter as given, colon, backslash and that drive's
// current folder; empty when the argument is empty or the drive does not exist.
void rtfgetcurdir1(int, double*, uint8_t* buf, int32_t* len)
{
    funcarg d;
    readfuncarg(d);
    settext(buf, len, "");
    if (d.len == 0) return;
    int drive = d.text[0] - 64;
    if (drive > 32) drive -= 32;
    std::string dir;
    if (dos_getcurdir(drive, dir) != 0) return;
    std::string out = "A:\\";
    out[0] = static_cast<char>(d.text[0]);
    settext(buf, len, out + dir);
}

double heapfreebytes()
{
    double bytes = 0;
    if (svdatamax >= 16) {
        size_t blocks = (svdatamax - 16) / 8 + 1;
        for (size_t b = 0; b < blocks && 8 * b + 1 < svdata.size(); ++b)
            if (svdata[8 * b] == 0 && svdata[8 * b + 1] == 0) bytes += 8;
    }
    int32_t spare = maxfreespace - 10 - freepointer;
    if (spare > 0) bytes += spare;
    return bytes;
}

void rtffreemem(int, double* value, uint8_t*, int32_t*)
{
    *value = freememory();
}

void rtfostype(int, double* value, uint8_t*, int32_t*)
{
    *value = ostype();
}

// POS reads one operand and ignores it. The column is 1-based in the
// character modes and the 0-based pixel x in modes 1000 and above.
void rtfpos(int, double* value, uint8_t*, int32_t*)
{
    funcarg x;
    readfuncarg(x);
    int col = static_cast<int16_t>(csrlin2() & 0xFFFF);
    *value = screenmode < 1000 ? col + 1 : col;
}

// CSRLIN: the row as POS gives the column, less the menu bar's rows.
void rtfcsrlin(int, double* value, uint8_t*, int32_t*)
{
    int row = static_cast<int16_t>(static_cast<uint32_t>(csrlin2()) >> 16);
    *value = (screenmode < 1000 ? row + 1 : row) - menuoffsety;
}
