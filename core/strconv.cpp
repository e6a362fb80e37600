// Conversions of the built-in functions (see strconv.h). Text is produced
// with std::to_chars so that the host's locale never changes a decimal point.
#include "strconv.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

float singleof(double d)
{
    // Out-of-range conversions are undefined in C++; round by hand as IEEE
    // would: up to half an ulp past FLT_MAX still gives FLT_MAX.
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) {
        float big = std::fabs(d) < 0x1.ffffffp+127 ? FLT_MAX : HUGE_VALF;
        return d > 0 ? big : -big;
    }
    return static_cast<float>(d);
}

int32_t trunc32(double d)
{
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}

std::string strtext(int type, double x)
{
    std::string out;
    if (!(x < 0)) out += ' ';
    if (type == 6 || type == 7 || type == 70 || type == 71 || type == 8) {
        out += std::to_string(static_cast<int16_t>(trunc32(x)));
        return out;
    }
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 6);
    std::string t(buf, r.ptr);
    // Past about 1e120 the fixed form no longer fits the 127 bytes the
    // result may take; such magnitudes are shown with an exponent instead.
    if (out.size() + t.size() > 127) {
        r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 7);
        return out + std::string(buf, r.ptr);
    }
    size_t point = t.find('.');
    if (point != std::string::npos) {
        if (t.find_first_not_of('0', point + 1) == std::string::npos) {
            t.resize(point);
        } else {
            size_t last = t.find_last_not_of("0.E");
            t.resize(last + 1);
        }
    }
    return out + t;
}

int16_t basicint(double x)
{
    float v = singleof(x);
    if (v < 0 && v != std::trunc(v)) v = v - 1;
    int32_t r = v < 0 ? trunc32(v) : trunc32(static_cast<double>(v) + 1e-7);
    return static_cast<int16_t>(r);
}

int16_t basicfix(double x)
{
    float v = singleof(x);
    int32_t r = v < 0 ? trunc32(v) : trunc32(static_cast<double>(v) + 1e-7);
    return static_cast<int16_t>(r);
}

uint8_t chrcode(double x)
{
    return static_cast<uint8_t>(trunc32(singleof(x)) & 0xFF);
}

int32_t countof(double c, bool capped)
{
    if (capped && c > 2048) c = 2048;
    int16_t k = static_cast<int16_t>(trunc32(c));
    return k < 0 ? 0 : k;
}

double instrpos(double start, const uint8_t* s, int32_t n, const uint8_t* t, int32_t m)
{
    if (!(start >= 1)) start = 1;
    if (m <= 0 || t[0] == 0) return start;
    if (start - 1 >= n) return 0;
    for (int32_t i = static_cast<int32_t>(start - 1); i + m <= n; ++i)
        if (s[i] == t[0] && std::memcmp(s + i, t, static_cast<size_t>(m)) == 0) return i + 1;
    return 0;
}

float timerseconds(double seconds)
{
    double ticks = std::floor(seconds * 18.2);
    return static_cast<float>(static_cast<float>(ticks) / 18.2);
}
