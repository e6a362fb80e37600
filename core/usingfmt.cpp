// PRINT USING formatting (see usingfmt.h).
#include "usingfmt.h"

#include <charconv>

// Clamps len to 0 through maxusinglen, then appends a line feed as the end marker, which is not a
// field byte and stops literalend. For example, len 300 keeps 254 bytes, giving a 255-byte string.
std::string usingformat(const uint8_t* data, int32_t len)
{
    if (len < 0) len = 0;
    if (len > maxusinglen) len = maxusinglen;
    std::string fmt(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
    fmt += '\n';
    return fmt;
}

usingfield scanfield(const std::string& fmt, size_t pos)
{
    usingfield f;
    bool point = false;
    // The scan stops at the first byte that is not "#", "." or ",", so the end marker or any
    // literal ends the field.
    for (size_t i = pos; i < fmt.size() && isfieldbyte(static_cast<uint8_t>(fmt[i])); ++i) {
        char c = fmt[i];
        f.bytes += c;
        // This is counted before the point flag is set, so the "." itself is not a decimal, but
        // every later byte, commas included, is. For example, "#,#.##" gives l 5, d 2 and commas
        // 1.
        if (point) ++f.d;
        if (c == ',')
            ++f.commas;
        else
            ++f.l;
        if (c == '.') point = true;
    }
    // A commas-only field such as ",," gets l 2. An empty scan keeps l 0.
    if (f.l == 0) f.l = static_cast<int>(f.bytes.size());
    return f;
}

size_t literalend(const std::string& fmt, size_t pos)
{
    while (pos < fmt.size() && fmt[pos] != '#' && fmt[pos] != '\n') ++pos;
    return pos;
}

// Keeps d (1 to 5) decimals of the "%f" text t, rounding half up with the
// carry running left over the point; a carry out of the first digit puts a
// 1 in front of it (after a minus sign).
static void rounddecimals(std::string& t, size_t point, int d)
{
    size_t keep = point + static_cast<size_t>(d);  // index of the last kept decimal
    // t[keep + 1] exists because d is below 6 and the text has six decimals. For example,
    // "9.960000" with d 1 carries through both nines and past the point into "10.000000", which is
    // cut to "10.0".
    if (t[keep + 1] >= '5') {
        size_t first = t[0] == '-' ? 1 : 0;
        size_t i = keep;
        bool carry = true;
        while (carry) {
            if (t[i] == '.') {
            } else if (t[i] == '9') {
                t[i] = '0';
            } else {
                ++t[i];
                carry = false;
            }
            if (!carry) break;
            if (i == first) {
                t.insert(first, 1, '1');
                ++keep;
                break;
            }
            --i;
        }
    }
    t.resize(keep + 1);
}

std::string printuinteger(float x, const usingfield& f)
{
    char buf[64];
    auto r =
        std::to_chars(buf, buf + sizeof buf, static_cast<double>(x), std::chars_format::fixed, 6);
    std::string t(buf, r.ptr);
    size_t point = t.find('.');
    if (point != std::string::npos) {
        if (f.d == 0)
            t.resize(point);
        else if (f.d > 6)
            t.append(static_cast<size_t>(f.d - 6), '0');
        else if (f.d < 6)
            rounddecimals(t, point, f.d);
    }
    if (t.size() < static_cast<size_t>(f.l)) t.insert(0, static_cast<size_t>(f.l) - t.size(), ' ');
    std::string out;
    size_t next = 0;
    bool digit = false;
    for (char c : f.bytes) {
        if (c == ',') {
            // A comma shows only after a digit has been written, so commas inside the leading
            // padding print as spaces.
            out += digit ? ',' : ' ';
        } else {
            // Once the text is used up, the rest of the field is spaces. Text longer than the
            // field's non-comma bytes loses its right-hand characters.
            char ch = next < t.size() ? t[next++] : ' ';
            if (ch >= '0' && ch <= '9') digit = true;
            out += ch;
        }
    }
    return out;
}
