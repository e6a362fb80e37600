// The drawing primitives over a surface. Coordinates arrive as any int, so
// all arithmetic on them is done in 64 bits (128 for the ellipse tests) and
// every primitive first narrows its work to the part on the surface.
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

using i64 = int64_t;
using u64 = uint64_t;
using i128 = __int128;  // products of squared radii reach 2^70

constexpr i64 maxradius = 65535;
constexpr i64 maximageside = 65536;

// The surface is drawable: positive size and a pixel vector that matches it.
bool usable(const surface& s)
{
    return s.width > 0 && s.height > 0 &&
           s.pixels.size() == static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
}

uint8_t* row(surface& s, i64 y)
{
    return s.pixels.data() + static_cast<size_t>(y) * s.width;
}
const uint8_t* row(const surface& s, i64 y)
{
    return s.pixels.data() + static_cast<size_t>(y) * s.width;
}

// Writes a pixel already known to be on the surface.
inline void plot(surface& s, i64 x, i64 y, uint32_t v)
{
    row(s, y)[x] = static_cast<uint8_t>(v & s.mask);
}

inline bool onsurface(const surface& s, i64 x, i64 y)
{
    return x >= 0 && y >= 0 && x < s.width && y < s.height;
}

int saturate(i64 v)
{
    return static_cast<int>(
        std::clamp<i64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Row y, columns x0..x1 (on the surface), in the fill settings: pattern row
// y & 7, bit 7 - (x & 7).
void fillspan(surface& s, i64 y, i64 x0, i64 x1, const fillsettings& f)
{
    uint8_t* r = row(s, y);
    const uint8_t bits = f.pattern[y & 7];
    const uint8_t fg = static_cast<uint8_t>(f.colour & s.mask),
                  bg = static_cast<uint8_t>(f.back & s.mask);
    if (bits == 0xFF || bits == 0x00) {
        std::fill(r + x0, r + x1 + 1, bits ? fg : bg);
        return;
    }
    for (i64 x = x0; x <= x1; ++x) r[x] = (bits >> (7 - (x & 7))) & 1 ? fg : bg;
}

// One pixel in the fill settings.
inline void fillpixel(surface& s, i64 x, i64 y, const fillsettings& f)
{
    plot(s, x, y, (f.pattern[y & 7] >> (7 - (x & 7))) & 1 ? f.colour : f.back);
}

// The box with corners in any order, clipped; false when nothing is left.
struct box {
    i64 x0, y0, x1, y1;
};
bool clipbox(const surface& s, int x1, int y1, int x2, int y2, box& b)
{
    b.x0 = std::max<i64>(std::min(x1, x2), 0);
    b.x1 = std::min<i64>(std::max(x1, x2), s.width - 1);
    b.y0 = std::max<i64>(std::min(y1, y2), 0);
    b.y1 = std::min<i64>(std::max(y1, y2), s.height - 1);
    return b.x0 <= b.x1 && b.y0 <= b.y1;
}

// ---- lines ----

// Minor-axis offset of step i of a line `major` steps long and `minor`
// (<= major) across: i * minor / major rounded, halves up. Exact in 64 bits
// for every int line (i * minor < 2^64).
i64 minoroffset(i64 i, i64 major, i64 minor)
{
    if (major == 0) return 0;
    const u64 p = static_cast<u64>(i) * static_cast<u64>(minor);
    const u64 q = p / static_cast<u64>(major), r = p % static_cast<u64>(major);
    return static_cast<i64>(q) + (2 * r >= static_cast<u64>(major) ? 1 : 0);
}

// First i in [lo, hi] with minoroffset(i) >= k (hi + 1 when none); the
// offset never decreases with i.
i64 firstreaching(i64 lo, i64 hi, i64 major, i64 minor, i64 k)
{
    i64 l = lo, h = hi + 1;
    while (l < h) {
        const i64 m = l + (h - l) / 2;
        if (minoroffset(m, major, minor) >= k)
            h = m;
        else
            l = m + 1;
    }
    return l;
}

// ---- ellipses ----

// An ellipse with radii a, b >= 1 (flat ones are drawn as segments). The
// filled ellipse is the pixels (u, v) off the centre with
// (u / (a + 1/2))^2 + (v / (b + 1/2))^2 < 1, i.e. 4 B2 u^2 + 4 A2 v^2 < A2 B2
// with A = 2a + 1, B = 2b + 1.
struct ellipse {
    i64 a, b;
    i64 A, B;    // 2a + 1, 2b + 1
    i64 A2, B2;  // their squares
};

ellipse makeellipse(i64 a, i64 b)
{
    ellipse e{a, b, 2 * a + 1, 2 * b + 1, 0, 0};
    e.A2 = e.A * e.A;
    e.B2 = e.B * e.B;
    return e;
}

// Largest u with (u, v) in the filled ellipse; -1 for a row outside it.
i64 halfwidth(const ellipse& e, i64 v)
{
    v = v < 0 ? -v : v;
    if (v > e.b) return -1;
    const i64 rest = e.B2 - 4 * v * v;  // > 0 for |v| <= b
    const i128 limit = static_cast<i128>(e.A2) * rest;
    auto inside = [&](i64 u) { return static_cast<i128>(4 * e.B2) * (u * u) < limit; };
    i64 u = static_cast<i64>(static_cast<double>(e.A) * std::sqrt(static_cast<double>(rest)) /
                             (2.0 * static_cast<double>(e.B)));
    u = std::clamp<i64>(u, 0, e.a);
    while (u < e.a && inside(u + 1)) ++u;
    while (u > 0 && !inside(u)) --u;
    return u;
}

// Row v's outline pixels are those with lowestu(v) <= |u| <= halfwidth(v):
// the filled pixels with a 4-neighbour outside (the row further from the
// centre is the narrower one).
i64 lowestu(const ellipse& e, i64 v)
{
    v = v < 0 ? -v : v;
    return std::min(halfwidth(e, v + 1) + 1, halfwidth(e, v));
}

// halfwidth of the rows first..last (0 <= first <= last), by an integer
// midpoint walk outwards from the first row: d = A2 B2 - 4 B2 u^2 - 4 A2 t^2
// is positive exactly inside, and a step of a row or a column changes it by
// a difference of squares, so a row costs a few additions instead of a
// square root. Gives halfwidth's values exactly. Only the first d needs
// 128-bit products: with radii up to 65535 every d the walk meets, just
// inside or just outside the edge, is below 2^55 in size.
void walkrows(const ellipse& e, i64 first, i64 last, i64* w)
{
    i64 u = halfwidth(e, first);
    const i64 a4 = 4 * e.A2, b4 = 4 * e.B2;
    i64 d = static_cast<i64>(static_cast<i128>(e.A2) * e.B2 - static_cast<i128>(b4) * (u * u) -
                             static_cast<i128>(a4) * (first * first));
    w[0] = u;
    const i64 inside = std::min(last, e.b);  // rows further out are empty
    i64 t = first + 1;
    for (; t <= inside; ++t) {
        d -= a4 * (2 * t - 1);
        while (u > 0 && d <= 0) --u, d += b4 * (2 * u + 1);
        w[t - first] = u;
    }
    for (; t <= last; ++t) w[t - first] = -1;
}

// Row widths for rows |v| = first..last, indexed from first.
const i64* rowwidths(const ellipse& e, i64 first, i64 last)
{
    thread_local std::vector<i64> w;
    w.resize(static_cast<size_t>(last - first + 1));
    if (first > e.b)
        std::fill(w.begin(), w.end(), -1);
    else
        walkrows(e, first, last, w.data());
    return w.data();
}

// cos and sin of a whole angle in [0, 360): exact on the axes, and mirrored
// angles get mirrored values, so circles come out symmetric.
void direction(int deg, double& c, double& s)
{
    constexpr double rad = std::numbers::pi / 180.0;
    const int q = deg / 90, r = deg % 90;
    double cr, sr;
    if (r == 45)
        cr = sr = std::sqrt(0.5);
    else if (r < 45)
        cr = std::cos(r * rad), sr = std::sin(r * rad);
    else
        cr = std::sin((90 - r) * rad), sr = std::cos((90 - r) * rad);
    switch (q) {
        case 0:
            c = cr, s = sr;
            break;
        case 1:
            c = -sr, s = cr;
            break;
        case 2:
            c = -cr, s = -sr;
            break;
        default:
            c = sr, s = -cr;
            break;
    }
}

// The angle range of an arc: from `start` (0..359) counter-clockwise
// through `span` degrees (0..360).
struct anglerange {
    int start = 0, span = 360;
    double cs = 1, ss = 0, ce = 1, se = 0;  // directions of the start and the end
};

anglerange makerange(int stangle, int endangle)
{
    anglerange g;
    const int st = ((stangle % 360) + 360) % 360, en = ((endangle % 360) + 360) % 360;
    g.start = st;
    if (en > st)
        g.span = en - st;
    else if (en < st)
        g.span = en + 360 - st;
    else
        g.span = static_cast<i64>(endangle) == stangle ? 0 : 360;
    direction(st, g.cs, g.ss);
    direction((st + g.span) % 360, g.ce, g.se);
    return g;
}

// Whether the direction (px, py) (y up) lies in the range, both ends
// included.
bool inrange(const anglerange& g, double px, double py)
{
    if (g.span >= 360) return true;
    const double fromstart = g.cs * py - g.ss * px;  // >= 0: within half a turn after the start
    const double toend = px * g.se - py * g.ce;      // >= 0: within half a turn before the end
    if (g.span > 180) return fromstart >= 0 || toend >= 0;
    if (fromstart < 0 || toend < 0) return false;
    // a zero span would take the opposite ray as well
    return g.span > 0 || g.cs * px + g.ss * py > 0;
}

// The pixel's angle is the direction (u B, v A): the parametric angle where
// the ray through it meets the ellipse with radii a + 1/2, b + 1/2.
inline bool pixelinrange(const ellipse& e, const anglerange& g, i64 u, i64 v)
{
    return inrange(g, static_cast<double>(u * e.B), static_cast<double>(v * e.A));
}

// The outline pixel nearest in angle to the whole angle t (0..359), as an
// offset (u, v up) from the centre. The outline is searched in one quadrant
// (t folded into 0..90), whose pixels row by row from v = 0 up, each row
// from its widest u down, come in increasing angle.
void pointat(const ellipse& e, int t, i64& pu, i64& pv)
{
    int fold = t;
    int su = 1, sv = 1;
    if (t > 270)
        fold = 360 - t, sv = -1;
    else if (t > 180)
        fold = t - 180, su = -1, sv = -1;
    else if (t > 90)
        fold = 180 - t, su = -1;
    if (t == 0) {  // the end of the horizontal axis: no search
        pu = e.a, pv = 0;
        return;
    }
    const double want = fold;
    auto angle = [&](i64 u, i64 v) {
        if (u == 0 || v == 0) return u == 0 ? 90.0 : 0.0;  // exact on the axes
        return std::atan2(static_cast<double>(v * e.A), static_cast<double>(u * e.B)) *
               (180.0 / std::numbers::pi);
    };
    // The first row whose last (highest-angle) pixel reaches the angle; the
    // top row ends at (0, b), at 90 degrees.
    i64 l = 0, h = e.b;
    while (l < h) {
        const i64 m = l + (h - l) / 2;
        if (angle(lowestu(e, m), m) >= want)
            h = m;
        else
            l = m + 1;
    }
    const i64 v = l, w = halfwidth(e, v);
    i64 ul = lowestu(e, v), uh = w;  // the pixel at ul reaches the angle
    while (ul < uh) {
        const i64 m = ul + (uh - ul + 1) / 2;
        if (angle(m, v) >= want)
            ul = m;
        else
            uh = m - 1;
    }
    pu = ul, pv = v;
    // The pixel before it in angle may be nearer.
    bool before = true;
    i64 bu = ul + 1, bv = v;
    if (ul == w) {
        before = v > 0;
        bu = before ? lowestu(e, v - 1) : 0, bv = v - 1;
    }
    if (before && want - angle(bu, bv) < angle(pu, pv) - want) pu = bu, pv = bv;
    pu *= su;
    pv *= sv;
}

// Radii as drawn: absolute values, at most maxradius.
i64 radius(int r)
{
    return std::min<i64>(r < 0 ? -static_cast<i64>(r) : r, maxradius);
}

// A flat ellipse (a zero radius) is the segment its points (a cos t, b sin t)
// sweep over the range: offsets lo..hi along its axis (u when `horizontal`),
// and the offsets of its start and end points.
struct segment {
    bool horizontal;
    i64 lo, hi, first, last;
};

// Whether the range takes the whole angle `deg` (0..359).
bool takes(const anglerange& g, int deg)
{
    return ((deg - g.start) % 360 + 360) % 360 <= g.span;
}

segment flatsegment(i64 a, i64 b, const anglerange& g)
{
    segment sg;
    sg.horizontal = b == 0 && a > 0;
    const i64 r = sg.horizontal ? a : b;
    // along the axis: cos for a horizontal segment, sin for a vertical one
    auto along = [&](double c, double s) { return sg.horizontal ? c : s; };
    const double first = along(g.cs, g.ss), last = along(g.ce, g.se);
    const double top = takes(g, sg.horizontal ? 0 : 90) ? 1 : std::max(first, last);
    const double bottom = takes(g, sg.horizontal ? 180 : 270) ? -1 : std::min(first, last);
    auto scale = [&](double f) {
        return static_cast<i64>(std::lround(static_cast<double>(r) * f));
    };
    sg.lo = scale(bottom), sg.hi = scale(top);
    sg.first = scale(first), sg.last = scale(last);
    return sg;
}

// Draws offsets lo..hi of a flat ellipse's segment around (cx, cy), in
// `colour` or, when given, the fill settings.
void drawsegment(surface& s, i64 cx, i64 cy, bool horizontal, i64 lo, i64 hi,
                 const fillsettings* fill, uint32_t colour)
{
    // offsets k on the surface: x = cx + k across, or y = cy - k down
    if (horizontal ? cy < 0 || cy >= s.height : cx < 0 || cx >= s.width) return;
    lo = std::max(lo, horizontal ? -cx : cy - (s.height - 1));
    hi = std::min(hi, horizontal ? s.width - 1 - cx : cy);
    for (i64 k = lo; k <= hi; ++k) {
        const i64 x = horizontal ? cx + k : cx, y = horizontal ? cy : cy - k;
        if (fill)
            fillpixel(s, x, y, *fill);
        else
            plot(s, x, y, colour);
    }
}

}  // namespace

void surfaceinit(surface& s, int width, int height, uint8_t mask)
{
    s.mask = mask;
    ++s.generation;
    if (width < 1 || height < 1) {
        s.width = s.height = 0;
        s.pixels.clear();
        return;
    }
    s.width = width, s.height = height;
    s.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
}

void rastpixel(surface& s, int x, int y, uint32_t colour)
{
    ++s.generation;
    if (usable(s) && onsurface(s, x, y)) plot(s, x, y, colour);
}

uint32_t rastgetpixel(const surface& s, int x, int y)
{
    return usable(s) && onsurface(s, x, y) ? row(s, y)[x] : 0;
}

void rastline(surface& s, int x1, int y1, int x2, int y2, uint32_t colour, bool lastpoint)
{
    ++s.generation;
    if (!usable(s)) return;
    // Major axis: the longer one, x on a tie. Drawn from the end with the
    // lower major coordinate, so both directions give the same pixels.
    const i64 adx = std::abs(static_cast<i64>(x2) - x1), ady = std::abs(static_cast<i64>(y2) - y1);
    const bool steep = ady > adx;
    i64 a1 = steep ? y1 : x1, b1 = steep ? x1 : y1, a2 = steep ? y2 : x2, b2 = steep ? x2 : y2;
    const bool reversed = a1 > a2;
    if (reversed) std::swap(a1, a2), std::swap(b1, b2);
    const i64 major = a2 - a1, sb = b2 < b1 ? -1 : 1, minor = (b2 - b1) * sb;
    const i64 amax = (steep ? s.height : s.width) - 1, bmax = (steep ? s.width : s.height) - 1;
    // Steps on the surface along the major axis (the end point's step left
    // out when asked)...
    i64 i0 = std::max<i64>(lastpoint || !reversed ? 0 : 1, -a1);
    i64 i1 = std::min(lastpoint || reversed ? major : major - 1, amax - a1);
    if (i0 > i1) return;
    // ...and across it: offsets klo..khi keep b1 + sb * k within 0..bmax.
    const i64 klo = sb > 0 ? -b1 : b1 - bmax, khi = sb > 0 ? bmax - b1 : b1;
    i0 = firstreaching(i0, i1, major, minor, klo);
    i1 = firstreaching(i0, i1, major, minor, khi + 1) - 1;
    if (i0 > i1) return;
    // Step i0..i1 with the rounding remainder kept incrementally:
    // 2 i minor + major = 2 major k + err, 0 <= err < 2 major.
    i64 k = minoroffset(i0, major, minor), err = 0;
    if (major > 0) {
        const i64 r = static_cast<i64>(static_cast<u64>(i0) * static_cast<u64>(minor) %
                                       static_cast<u64>(major));
        err = 2 * r + major - (2 * r >= major ? 2 * major : 0);
    }
    const uint8_t v = static_cast<uint8_t>(colour & s.mask);
    for (i64 i = i0; i <= i1; ++i) {
        const i64 a = a1 + i, b = b1 + sb * k;
        if (steep)
            row(s, a)[b] = v;
        else
            row(s, b)[a] = v;
        err += 2 * minor;
        if (err >= 2 * major) err -= 2 * major, ++k;
    }
}

void rastrect(surface& s, int x1, int y1, int x2, int y2, uint32_t colour)
{
    rastline(s, x1, y1, x2, y1, colour);
    rastline(s, x1, y2, x2, y2, colour);
    rastline(s, x1, y1, x1, y2, colour);
    rastline(s, x2, y1, x2, y2, colour);
}

void rastbar(surface& s, int x1, int y1, int x2, int y2, const fillsettings& fill)
{
    ++s.generation;
    box b;
    if (!usable(s) || !clipbox(s, x1, y1, x2, y2, b)) return;
    for (i64 y = b.y0; y <= b.y1; ++y) fillspan(s, y, b.x0, b.x1, fill);
}

void rastfillrect(surface& s, int x1, int y1, int x2, int y2, uint32_t colour)
{
    ++s.generation;
    box b;
    if (!usable(s) || !clipbox(s, x1, y1, x2, y2, b)) return;
    const uint8_t v = static_cast<uint8_t>(colour & s.mask);
    for (i64 y = b.y0; y <= b.y1; ++y) std::fill(row(s, y) + b.x0, row(s, y) + b.x1 + 1, v);
}

void rastarc(surface& s, int cx, int cy, int stangle, int endangle, int xr, int yr, uint32_t colour,
             arcpoints* out)
{
    ++s.generation;
    const i64 a = radius(xr), b = radius(yr);
    const anglerange g = makerange(stangle, endangle);
    i64 su, sv, eu, ev;  // start and end points, offsets with v up
    const bool flat = a == 0 || b == 0;
    const ellipse e = makeellipse(a, b);
    segment sg{};
    if (flat) {
        sg = flatsegment(a, b, g);
        su = sg.horizontal ? sg.first : 0, sv = sg.horizontal ? 0 : sg.first;
        eu = sg.horizontal ? sg.last : 0, ev = sg.horizontal ? 0 : sg.last;
    } else {
        pointat(e, g.start, su, sv);
        if ((g.start + g.span) % 360 == g.start)
            eu = su, ev = sv;
        else
            pointat(e, (g.start + g.span) % 360, eu, ev);
    }
    if (out) {
        out->x = cx, out->y = cy;
        out->xstart = saturate(cx + su), out->ystart = saturate(cy - sv);
        out->xend = saturate(cx + eu), out->yend = saturate(cy - ev);
    }
    if (!usable(s)) return;
    if (cx + a < 0 || cx - a >= s.width || cy + b < 0 || cy - b >= s.height) return;
    if (flat) {
        drawsegment(s, cx, cy, sg.horizontal, sg.lo, sg.hi, nullptr, colour);
        return;
    }
    // Rows on the surface, v = cy - y.
    const i64 vtop = std::min<i64>(b, cy), vbottom = std::max<i64>(-b, cy - (s.height - 1));
    const uint32_t c = colour & s.mask;
    // Row v's outline is lowestu(v) <= |u| <= halfwidth(v): the widths of
    // rows |v| and |v| + 1, walked once for all the rows on the surface.
    const i64 tfirst = vbottom <= 0 && vtop >= 0 ? 0 : std::min(std::abs(vtop), std::abs(vbottom));
    const i64* width = rowwidths(e, tfirst, std::max(std::abs(vtop), std::abs(vbottom)) + 1);
    for (i64 v = vtop; v >= vbottom; --v) {
        const i64 t = (v < 0 ? -v : v) - tfirst;
        const i64 w = width[t], lo = std::min(width[t + 1] + 1, w), y = cy - v;
        uint8_t* r = row(s, y);
        // the pixels u = -w..-lo and lo..w (one run when lo is 0)
        for (int side = 0; side < 2; ++side) {
            const i64 from = side == 0 ? -w : std::max<i64>(lo, 1);
            const i64 to = side == 0 ? -lo : w;
            const i64 x0 = std::max<i64>(cx + from, 0), x1 = std::min<i64>(cx + to, s.width - 1);
            for (i64 x = x0; x <= x1; ++x)
                if (g.span >= 360 || pixelinrange(e, g, x - cx, v)) r[x] = c;
        }
    }
    if (onsurface(s, cx + su, cy - sv)) plot(s, cx + su, cy - sv, c);
    if (onsurface(s, cx + eu, cy - ev)) plot(s, cx + eu, cy - ev, c);
}

void rastsector(surface& s, int cx, int cy, int stangle, int endangle, int xr, int yr,
                const fillsettings& fill)
{
    ++s.generation;
    const i64 a = radius(xr), b = radius(yr);
    if (!usable(s)) return;
    if (cx + a < 0 || cx - a >= s.width || cy + b < 0 || cy - b >= s.height) return;
    const anglerange g = makerange(stangle, endangle);
    if (a == 0 || b == 0) {
        const segment sg = flatsegment(a, b, g);
        drawsegment(s, cx, cy, sg.horizontal, std::min<i64>(sg.lo, 0), std::max<i64>(sg.hi, 0),
                    &fill, 0);
        return;
    }
    const ellipse e = makeellipse(a, b);
    const i64 vtop = std::min<i64>(b, cy), vbottom = std::max<i64>(-b, cy - (s.height - 1));
    const i64 tfirst = vbottom <= 0 && vtop >= 0 ? 0 : std::min(std::abs(vtop), std::abs(vbottom));
    const i64* width = rowwidths(e, tfirst, std::max(std::abs(vtop), std::abs(vbottom)));
    for (i64 v = vtop; v >= vbottom; --v) {
        const i64 w = width[(v < 0 ? -v : v) - tfirst], y = cy - v;
        const i64 x0 = std::max<i64>(cx - w, 0), x1 = std::min<i64>(cx + w, s.width - 1);
        if (x0 > x1) continue;
        if (g.span >= 360) {
            fillspan(s, y, x0, x1, fill);
            continue;
        }
        for (i64 x = x0; x <= x1; ++x)
            if ((x == cx && v == 0) || pixelinrange(e, g, x - cx, v)) fillpixel(s, x, y, fill);
    }
}

void rastfloodfill(surface& s, int x, int y, uint32_t border, const fillsettings& fill)
{
    ++s.generation;
    if (!usable(s) || !onsurface(s, x, y)) return;
    const i64 W = s.width, H = s.height;
    border &= s.mask;
    std::vector<uint8_t> seen(s.pixels.size(), 0);
    auto open = [&](i64 px, i64 py) {
        const size_t at = static_cast<size_t>(py) * W + px;
        return !seen[at] && (s.pixels[at] & s.mask) != border;
    };
    if (!open(x, y)) return;
    struct seed {
        int x, y;
    };
    std::vector<seed> stack{{x, y}};
    while (!stack.empty()) {
        const seed sd = stack.back();
        stack.pop_back();
        if (!open(sd.x, sd.y)) continue;
        // The whole run through the seed, then seeds for the runs above and below it.
        i64 x0 = sd.x, x1 = sd.x;
        while (x0 > 0 && open(x0 - 1, sd.y)) --x0;
        while (x1 < W - 1 && open(x1 + 1, sd.y)) ++x1;
        std::fill(seen.begin() + sd.y * W + x0, seen.begin() + sd.y * W + x1 + 1, 1);
        fillspan(s, sd.y, x0, x1, fill);
        for (const i64 ny : {static_cast<i64>(sd.y) - 1, static_cast<i64>(sd.y) + 1}) {
            if (ny < 0 || ny >= H) continue;
            bool inrun = false;
            for (i64 px = x0; px <= x1; ++px) {
                const bool o = open(px, ny);
                if (o && !inrun) stack.push_back({static_cast<int>(px), static_cast<int>(ny)});
                inrun = o;
            }
        }
    }
}

size_t rastimagesize(int w, int h, int planes)
{
    if (w < 1 || h < 1 || w > maximageside || h > maximageside || planes < 1 || planes > 8)
        return 0;
    const u64 n =
        4 + static_cast<u64>(h) * static_cast<u64>(planes) * ((static_cast<u64>(w) + 7) / 8);
    return n > std::numeric_limits<size_t>::max() ? 0 : static_cast<size_t>(n);
}

bool rastgetimage(const surface& s, int x1, int y1, int x2, int y2, int planes,
                  std::span<uint8_t> out)
{
    const i64 left = std::min(x1, x2), top = std::min(y1, y2);
    const i64 w = static_cast<i64>(std::max(x1, x2)) - left + 1;
    const i64 h = static_cast<i64>(std::max(y1, y2)) - top + 1;
    if (w > maximageside || h > maximageside) return false;
    const size_t need = rastimagesize(static_cast<int>(w), static_cast<int>(h), planes);
    if (need == 0 || out.size() < need) return false;
    out[0] = static_cast<uint8_t>(w - 1), out[1] = static_cast<uint8_t>((w - 1) >> 8);
    out[2] = static_cast<uint8_t>(h - 1), out[3] = static_cast<uint8_t>((h - 1) >> 8);
    std::fill(out.begin() + 4, out.begin() + need, 0);
    if (!usable(s)) return true;
    const size_t bpr = static_cast<size_t>(w + 7) / 8;
    const i64 r0 = std::max<i64>(0, -top), r1 = std::min<i64>(h - 1, s.height - 1 - top);
    const i64 c0 = std::max<i64>(0, -left), c1 = std::min<i64>(w - 1, s.width - 1 - left);
    for (i64 r = r0; r <= r1; ++r) {
        const uint8_t* src = row(s, top + r);
        uint8_t* dst = out.data() + 4 + static_cast<size_t>(r) * planes * bpr;
        for (i64 c = c0; c <= c1; ++c) {
            const uint8_t v = src[left + c];
            if (v == 0) continue;
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (c & 7));
            for (int p = 0; p < planes; ++p)
                if ((v >> p) & 1) dst[p * bpr + c / 8] |= bit;
        }
    }
    return true;
}

size_t rastimagebytes(std::span<const uint8_t> img, int planes)
{
    if (img.size() < 4) return 0;
    const int w = (img[0] | img[1] << 8) + 1, h = (img[2] | img[3] << 8) + 1;
    return rastimagesize(w, h, planes);
}

bool rastputimage(surface& s, int x, int y, std::span<const uint8_t> img, int planes, int op)
{
    const size_t need = rastimagebytes(img, planes);
    if (need == 0 || img.size() < need) return false;
    ++s.generation;
    if (!usable(s)) return true;
    if (op < PUT_COPY || op > PUT_NOT) op = PUT_XOR;
    const i64 w = (img[0] | img[1] << 8) + 1, h = (img[2] | img[3] << 8) + 1;
    const size_t bpr = static_cast<size_t>(w + 7) / 8;
    const i64 r0 = std::max<i64>(0, -static_cast<i64>(y));
    const i64 r1 = std::min<i64>(h - 1, s.height - 1 - static_cast<i64>(y));
    const i64 c0 = std::max<i64>(0, -static_cast<i64>(x));
    const i64 c1 = std::min<i64>(w - 1, s.width - 1 - static_cast<i64>(x));
    for (i64 r = r0; r <= r1; ++r) {
        const uint8_t* src = img.data() + 4 + static_cast<size_t>(r) * planes * bpr;
        uint8_t* dst = row(s, y + r);
        for (i64 c = c0; c <= c1; ++c) {
            uint32_t i = 0;
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (c & 7));
            for (int p = 0; p < planes; ++p)
                if (src[p * bpr + c / 8] & bit) i |= 1u << p;
            uint32_t d = dst[x + c];
            switch (op) {
                case PUT_COPY:
                    d = i;
                    break;
                case PUT_XOR:
                    d ^= i;
                    break;
                case PUT_OR:
                    d |= i;
                    break;
                case PUT_AND:
                    d &= i;
                    break;
                default:
                    d = ~i;
                    break;
            }
            dst[x + c] = static_cast<uint8_t>(d & s.mask);
        }
    }
    return true;
}

void rastglyph(surface& s, int x, int y, const uint8_t* glyph, int rows, uint32_t fg, uint32_t bg,
               bool xorfg)
{
    ++s.generation;
    if (!usable(s) || !glyph || rows < 1) return;
    const i64 r0 = std::max<i64>(0, -static_cast<i64>(y));
    const i64 r1 = std::min<i64>(rows - 1, s.height - 1 - static_cast<i64>(y));
    const i64 c0 = std::max<i64>(0, -static_cast<i64>(x));
    const i64 c1 = std::min<i64>(7, s.width - 1 - static_cast<i64>(x));
    const uint8_t f = static_cast<uint8_t>(fg & s.mask), b = static_cast<uint8_t>(bg & s.mask);
    for (i64 r = r0; r <= r1; ++r) {
        uint8_t* dst = row(s, y + r);
        for (i64 c = c0; c <= c1; ++c) {
            uint8_t& d = dst[x + c];
            if ((glyph[r] >> (7 - c)) & 1)
                d = xorfg ? static_cast<uint8_t>(d ^ f) : f;
            else if (!xorfg)
                d = b;
        }
    }
}

void rastmask(surface& s, int x, int y, const uint8_t* bits, int w, int h, int stride,
              uint32_t colour)
{
    ++s.generation;
    if (!usable(s) || !bits || w < 1 || h < 1 || stride < (w + 7) / 8) return;
    const i64 r0 = std::max<i64>(0, -static_cast<i64>(y));
    const i64 r1 = std::min<i64>(h - 1, s.height - 1 - static_cast<i64>(y));
    const i64 c0 = std::max<i64>(0, -static_cast<i64>(x));
    const i64 c1 = std::min<i64>(w - 1, s.width - 1 - static_cast<i64>(x));
    const uint8_t v = static_cast<uint8_t>(colour & s.mask);
    for (i64 r = r0; r <= r1; ++r) {
        const uint8_t* src = bits + static_cast<size_t>(r) * static_cast<size_t>(stride);
        uint8_t* dst = row(s, y + r);
        for (i64 c = c0; c <= c1; ++c) {
            if ((src[c >> 3] >> (7 - (c & 7))) & 1) dst[x + c] = v;
        }
    }
}

void rastmove(surface& s, int sx, int sy, int w, int h, int dx, int dy)
{
    ++s.generation;
    if (!usable(s) || w < 1 || h < 1) return;
    // Offsets (i, j) in the block whose source and destination are both on
    // the surface.
    const i64 i0 = std::max<i64>({0, -static_cast<i64>(sx), -static_cast<i64>(dx)});
    const i64 i1 = std::min<i64>({static_cast<i64>(w) - 1, s.width - 1 - static_cast<i64>(sx),
                                  s.width - 1 - static_cast<i64>(dx)});
    const i64 j0 = std::max<i64>({0, -static_cast<i64>(sy), -static_cast<i64>(dy)});
    const i64 j1 = std::min<i64>({static_cast<i64>(h) - 1, s.height - 1 - static_cast<i64>(sy),
                                  s.height - 1 - static_cast<i64>(dy)});
    if (i0 > i1 || j0 > j1) return;
    const size_t n = static_cast<size_t>(i1 - i0 + 1);
    // Rows in the order that reads each source row before it is overwritten.
    const bool down = dy > sy;
    for (i64 k = 0; k <= j1 - j0; ++k) {
        const i64 j = down ? j1 - k : j0 + k;
        std::memmove(row(s, dy + j) + dx + i0, row(s, sy + j) + sx + i0, n);
    }
}
