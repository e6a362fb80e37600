// The drawing library: which pixels lines, boxes, arcs, sectors and flood
// fills take, images and their raster operations, glyphs and block moves,
// all clipped to the surface whatever the coordinates.
#include "gfx/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using i64 = int64_t;
using point = std::pair<int, int>;
using pointset = std::set<point>;

// An all-zero surface of w by h; pixel values are kept within mask, four bits unless a test asks
// for another depth.
surface make(int w, int h, uint8_t mask = 0xF)
{
    surface s;
    surfaceinit(s, w, h, mask);
    return s;
}

// Pixels that are not 0.
pointset lit(const surface& s)
{
    pointset p;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (rastgetpixel(s, x, y)) p.insert({x, y});
    return p;
}

// Random pixels limited to the mask, so each one is a value the surface can hold.
void fillrandom(surface& s, std::mt19937& rng)
{
    for (auto& p : s.pixels) p = static_cast<uint8_t>(rng() & s.mask);
}

// ---- lines ----

// The whole line, step by step with an error term: the major axis is the
// longer (x on a tie), stepped from its lower end; the minor coordinate
// moves when the exact line is at least half way to the next pixel.
std::vector<std::pair<i64, i64>> refline(i64 x1, i64 y1, i64 x2, i64 y2)
{
    // Swapping x and y for a steep line lets one loop step along x in both cases; the points are
    // swapped back when stored.
    const bool steep = std::abs(y2 - y1) > std::abs(x2 - x1);
    if (steep) std::swap(x1, y1), std::swap(x2, y2);
    // Stepping always from the lower major end makes a half-way tie go the same way whichever end
    // was given: (2,1) to (0,0) is walked as (0,0) to (2,1).
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    const i64 dx = x2 - x1, dy = std::abs(y2 - y1), ys = y1 < y2 ? 1 : -1;
    std::vector<std::pair<i64, i64>> out;
    // d is an error term, and the minor coordinate steps when d >= 0, so an exact tie takes the
    // step. For (0,0) to (2,1): dx is 2, dy is 1 and d starts at 0. That gives (0,0), then y moves
    // and d becomes -4 + 2 = -2, giving (1,1); then d is 0 again, giving (2,1).
    i64 d = 2 * dy - dx, y = y1;
    for (i64 x = x1; x <= x2; ++x) {
        out.push_back(steep ? std::pair{y, x} : std::pair{x, y});
        if (d >= 0) y += ys, d -= 2 * dx;
        d += 2 * dy;
    }
    return out;
}

// Draws the whole reference line and drops the points off the surface, so the library's clipped
// line can be compared with the line it would draw unclipped.
surface refdraw(int w, int h, i64 x1, i64 y1, i64 x2, i64 y2)
{
    surface s = make(w, h);
    for (auto [x, y] : refline(x1, y1, x2, y2))
        if (x >= 0 && y >= 0 && x < w && y < h) s.pixels[y * w + x] = 1;
    return s;
}

TEST(RasterLine, PixelsOfShortLines)
{
    struct linecase {
        int x1, y1, x2, y2;
        pointset want;
    };
    // The half-way cases pin down the tie rule: (0,0) to (2,1) passes y = 0.5 at x = 1 and takes y
    // 1, the minor coordinate of the end with the higher x.
    const linecase cases[] = {
        {0, 0, 4, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {2, 5, 2, 2, {{2, 2}, {2, 3}, {2, 4}, {2, 5}}},
        {0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
        {5, 5, 5, 5, {{5, 5}}},
        // exactly half way: the minor coordinate of the end with the higher
        // major coordinate, whichever end the line starts from
        {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        {2, 1, 0, 0, {{0, 0}, {1, 1}, {2, 1}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {1, 0, 0, 3, {{1, 0}, {1, 1}, {0, 2}, {0, 3}}},
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
    };
    for (const auto& c : cases) {
        surface s = make(8, 8);
        rastline(s, c.x1, c.y1, c.x2, c.y2, 3);
        EXPECT_EQ(lit(s), c.want) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

// Random lines from a fixed seed, each drawn on a 64x48 surface and compared pixel for pixel with
// the stepped whole line: clipping must never shift the pixels chosen.
TEST(RasterLine, ClippedLinesTakeTheSamePixelsAsWholeOnes)
{
    std::mt19937 rng(7);
    struct range {
        int lo, hi, count;
    };
    // small lines around and across the edges, then longer ones
    for (const range r : {range{-40, 100, 4000}, range{-3000, 3000, 400}}) {
        std::uniform_int_distribution<int> c(r.lo, r.hi);
        for (int n = 0; n < r.count; ++n) {
            const int x1 = c(rng), y1 = c(rng), x2 = c(rng), y2 = c(rng);
            surface s = make(64, 48);
            rastline(s, x1, y1, x2, y2, 1);
            ASSERT_EQ(s.pixels, refdraw(64, 48, x1, y1, x2, y2).pixels)
                << x1 << "," << y1 << " to " << x2 << "," << y2;
        }
    }
}

// The last argument false draws everything but (x2, y2); the reference clears that point when it
// lies on the surface.
TEST(RasterLine, WithoutTheLastPointTheEndIsLeftOut)
{
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> c(-20, 80);
    for (int n = 0; n < 2000; ++n) {
        const int x1 = c(rng), y1 = c(rng), x2 = c(rng), y2 = c(rng);
        surface s = make(64, 48);
        rastline(s, x1, y1, x2, y2, 1, false);
        surface want = refdraw(64, 48, x1, y1, x2, y2);
        if (x2 >= 0 && y2 >= 0 && x2 < 64 && y2 < 48) want.pixels[y2 * 64 + x2] = 0;
        ASSERT_EQ(s.pixels, want.pixels) << x1 << "," << y1 << " to " << x2 << "," << y2;
    }
    // a line of one point draws nothing; lines on from a shared end point
    // leave every point once
    surface s = make(8, 8);
    // A line whose ends coincide draws nothing at all, since its only point is its end.
    rastline(s, 3, 3, 3, 3, 1, false);
    EXPECT_TRUE(lit(s).empty());
    // The second line starts at the first one's left-out end, so (5,2) is drawn once, by the
    // second line, and the final end (0,4) stays clear.
    rastline(s, 0, 0, 5, 2, 1, false);
    rastline(s, 5, 2, 0, 4, 1, false);
    EXPECT_EQ(rastgetpixel(s, 5, 2), 1u);
    EXPECT_EQ(rastgetpixel(s, 0, 0), 1u);
    EXPECT_EQ(rastgetpixel(s, 0, 4), 0u);
}

// From -2e9 to 2e9 on both axes the line is an exact diagonal, so the visible pixels are (i, i)
// for i below 48, the surface's height.
TEST(RasterLine, HugeCoordinatesDrawOnlyTheVisiblePart)
{
    surface s = make(64, 48);
    rastline(s, -2000000000, -2000000000, 2000000000, 2000000000, 5);
    pointset diagonal;
    for (int i = 0; i < 48; ++i) diagonal.insert({i, i});
    EXPECT_EQ(lit(s), diagonal);

    // Lines from one end of the int range to the other; the pixels on the
    // surface worked out in 128 bits from the rounding rule.
    struct hugecase {
        int x1, y1, x2, y2;
    };
    const hugecase cases[] = {
        {INT_MIN, 7, INT_MAX, 40},       {INT_MAX, 40, INT_MIN, 7},
        {3, INT_MIN, 50, INT_MAX},       {INT_MIN, INT_MAX, INT_MAX, INT_MIN},
        {INT_MIN, -1000, INT_MAX, 1000}, {-5, INT_MIN + 1, 60, INT_MAX},
        {INT_MIN, 20, 10, 30},
    };
    for (const auto& c : cases) {
        surface got = make(64, 48), want = make(64, 48);
        rastline(got, c.x1, c.y1, c.x2, c.y2, 1);
        // In 64 bits, differences up to 2^32 - 1 fit, but 2 * i * minor can reach about 2^65,
        // hence the __int128 below.
        i64 x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        const bool steep = std::abs(y2 - y1) > std::abs(x2 - x1);
        if (steep) std::swap(x1, y1), std::swap(x2, y2);
        if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
        const __int128 major = x2 - x1, minor = std::abs(y2 - y1);
        const int majorsize = steep ? 48 : 64, minorsize = steep ? 64 : 48;
        // Only the major coordinates that lie on the surface are visited, rather than the 2^32
        // steps of the whole line.
        for (i64 a = std::max<i64>(0, x1); a <= std::min<i64>(majorsize - 1, x2); ++a) {
            const __int128 i = a - x1;
            // The rounding rule in closed form: k is i * minor / major rounded with halves up,
            // floor((2 i minor + major) / (2 major)). For major 2, minor 1 and i 1 this is 4 / 4 =
            // 1, the same tie the stepped line takes.
            const i64 k = static_cast<i64>((2 * i * minor + major) / (2 * major));
            const i64 b = y1 + (y2 < y1 ? -k : k);
            if (b < 0 || b >= minorsize) continue;
            // For a steep line a is the y coordinate and b the x, so the index is swapped back.
            want.pixels[steep ? a * 64 + b : b * 64 + a] = 1;
        }
        EXPECT_EQ(got.pixels, want.pixels) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

// ---- boxes ----

TEST(RasterBox, CornersInAnyOrderAndClipping)
{
    struct boxcase {
        int x1, y1, x2, y2;
    };
    // The same box given by each pair of opposite corners, and also partly off the surface, shrunk
    // to a point or a line, and spanning the whole int range.
    const boxcase cases[] = {
        {2, 3, 9, 7},   {9, 7, 2, 3}, {2, 7, 9, 3},   {9, 3, 2, 7},
        {-5, -4, 5, 3}, {4, 4, 4, 4}, {6, -9, 6, 30}, {INT_MIN, 2, INT_MAX, 5}};
    for (const auto& c : cases) {
        surface outline = make(12, 10), bar = make(12, 10), solid = make(12, 10);
        // With only the colour set, the bar is expected to be solid.
        fillsettings f;
        f.colour = 2;
        rastrect(outline, c.x1, c.y1, c.x2, c.y2, 1);
        rastbar(bar, c.x1, c.y1, c.x2, c.y2, f);
        rastfillrect(solid, c.x1, c.y1, c.x2, c.y2, 0x12);  // masked to 2
        const i64 l = std::min(c.x1, c.x2), r = std::max(c.x1, c.x2);
        const i64 t = std::min(c.y1, c.y2), b = std::max(c.y1, c.y2);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                // in covers the filled box, and edge only its outermost ring, which is what the
                // outline takes.
                const bool in = x >= l && x <= r && y >= t && y <= b;
                const bool edge = in && (x == l || x == r || y == t || y == b);
                EXPECT_EQ(rastgetpixel(outline, x, y), edge ? 1u : 0u) << x << "," << y;
                EXPECT_EQ(rastgetpixel(bar, x, y), in ? 2u : 0u) << x << "," << y;
                EXPECT_EQ(rastgetpixel(solid, x, y), in ? 2u : 0u) << x << "," << y;
            }
    }
}

// A pixel's pattern bit is row y % 8, bit 7 - x % 8, counted from the surface's origin and not the
// box's corner, so bars drawn from different corners line up.
TEST(RasterBox, PatternIsAlignedToTheSurface)
{
    // Set bits take 3, the second value, and clear bits take 1, the third.
    fillsettings f = {{0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xCC, 0x00}, 3, 1};
    for (const auto& corner : {point{3, 5}, point{0, 0}, point{-7, -2}}) {
        surface s = make(30, 20);
        rastbar(s, corner.first, corner.second, 29, 19, f);
        for (int y = std::max(corner.second, 0); y < 20; ++y)
            for (int x = std::max(corner.first, 0); x < 30; ++x) {
                const bool set = (f.pattern[y % 8] >> (7 - x % 8)) & 1;
                ASSERT_EQ(rastgetpixel(s, x, y), set ? 3u : 1u) << x << "," << y;
            }
    }
}

// ---- arcs and sectors ----

constexpr int cx = 40, cy = 40;

// An 81x81 surface with the centre at (40, 40) holds any radius up to 40; out, when given,
// receives the centre and end points that rastarc reports.
pointset arcpixels(int st, int en, int xr, int yr, arcpoints* out = nullptr)
{
    surface s = make(81, 81);
    rastarc(s, cx, cy, st, en, xr, yr, 1, out);
    return lit(s);
}

pointset sectorpixels(int st, int en, int xr, int yr)
{
    surface s = make(81, 81);
    fillsettings f;
    f.colour = 1;
    rastsector(s, cx, cy, st, en, xr, yr, f);
    return lit(s);
}

// Pixels of a set with a 4-neighbour outside it.
pointset boundary(const pointset& p)
{
    // A pixel is kept when any of its four side neighbours is missing from the set, which gives
    // the set's rim one pixel thick.
    pointset out;
    for (auto [x, y] : p)
        if (!p.count({x + 1, y}) || !p.count({x - 1, y}) || !p.count({x, y + 1}) ||
            !p.count({x, y - 1}))
            out.insert({x, y});
    return out;
}

// Counter-clockwise parametric angle of a pixel on the ellipse with radii
// a, b (y up).
double angleof(point p, int a, int b)
{
    // Screen y grows downward, so cy - y is taken as up; dividing by the radii gives the
    // parametric angle, which for a circle is the ordinary one.
    const double t =
        std::atan2(double(cy - p.second) / b, double(p.first - cx) / a) * 180 / std::numbers::pi;
    return t < 0 ? t + 360 : t;
}

// In a circle, every pixel must have its mirror images across both axes and both diagonals, and
// must lie within half a pixel of the radius.
TEST(RasterArc, CirclesAreRoundAndSymmetric)
{
    for (int r : {1, 2, 3, 5, 10, 17, 37}) {
        const pointset c = arcpixels(0, 360, r, r);
        ASSERT_FALSE(c.empty());
        for (auto [x, y] : c) {
            const int u = x - cx, v = y - cy;
            for (const point& m : {point{-u, v}, point{u, -v}, point{v, u}, point{-v, -u}})
                EXPECT_TRUE(c.count({cx + m.first, cy + m.second}))
                    << "r " << r << " at " << u << "," << v;
            EXPECT_NEAR(std::hypot(u, v), r, 0.5) << "r " << r << " at " << u << "," << v;
        }
        // a closed ring: a fill from the centre stays inside it
        surface s = make(81, 81);
        rastarc(s, cx, cy, 0, 360, r, r, 1, nullptr);
        fillsettings f;
        f.colour = 2;
        rastfloodfill(s, cx, cy, 1, f);
        EXPECT_EQ(rastgetpixel(s, 0, 0), 0u) << "r " << r;
    }
}

// The outline of the whole ellipse must be the rim of the filled ellipse; a 720-degree range
// starting at 123 draws the same whole outline.
TEST(RasterArc, WholeEllipseIsTheEdgeOfTheFilledOne)
{
    const point radii[] = {{10, 4}, {3, 17}, {1, 1}, {25, 25}, {7, 1}, {1, 9}, {39, 2}};
    for (auto [a, b] : radii) {
        const pointset full = sectorpixels(0, 360, a, b);
        EXPECT_EQ(arcpixels(0, 360, a, b), boundary(full)) << a << "x" << b;
        EXPECT_EQ(arcpixels(123, 123 + 720, a, b), boundary(full)) << a << "x" << b;
        // the filled ellipse is its outline with the inside flood-filled
        surface s = make(81, 81);
        rastarc(s, cx, cy, 0, 360, a, b, 1, nullptr);
        fillsettings f;
        f.colour = 1;
        rastfloodfill(s, cx, cy, 1, f);
        if (a > 1 && b > 1) {
            EXPECT_EQ(lit(s), full) << a << "x" << b;
        }
        // extents: exactly the radii
        int l = INT_MAX, r = INT_MIN, t = INT_MAX, bt = INT_MIN;
        for (auto [x, y] : full)
            l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), bt = std::max(bt, y);
        EXPECT_EQ(std::vector<int>({l, r, t, bt}),
                  std::vector<int>({cx - a, cx + a, cy - b, cy + b}));
    }
}

TEST(RasterArc, QuadrantsStartAndEndOnTheAxes)
{
    struct quadrant {
        int st, en;
        int su, sv, eu, ev;  // start and end point directions (v up)
        int xsign, ysign;    // where every pixel lies
    };
    const quadrant cases[] = {{0, 90, 1, 0, 0, 1, 1, -1},      {90, 180, 0, 1, -1, 0, -1, -1},
                              {180, 270, -1, 0, 0, -1, -1, 1}, {270, 360, 0, -1, 1, 0, 1, 1},
                              {-90, 0, 0, -1, 1, 0, 1, 1},     {630, 720, 0, -1, 1, 0, 1, 1}};
    // Equal, wide and tall radii, each tried with the four quadrants and with two ranges given
    // outside 0..360 that name the fourth quadrant.
    for (auto [a, b] : {point{12, 12}, point{12, 7}, point{5, 20}}) {
        for (const auto& q : cases) {
            arcpoints out;
            const pointset p = arcpixels(q.st, q.en, a, b, &out);
            // Start and end lie on the axes at the radii, with y taken as up, so angle 90 is at cy
            // - b.
            const int xs = cx + q.su * a, ys = cy - q.sv * b, xe = cx + q.eu * a,
                      ye = cy - q.ev * b;
            EXPECT_EQ(std::vector<int>({out.x, out.y, out.xstart, out.ystart, out.xend, out.yend}),
                      std::vector<int>({cx, cy, xs, ys, xe, ye}))
                << q.st << ".." << q.en << " " << a << "x" << b;
            // Every pixel must lie in the quadrant's half-planes, the axes included, as the signs
            // demand.
            for (auto [x, y] : p) {
                EXPECT_GE((x - cx) * q.xsign, 0) << q.st << ".." << q.en << " at " << x << "," << y;
                EXPECT_GE((y - cy) * q.ysign, 0) << q.st << ".." << q.en << " at " << x << "," << y;
            }
            // together the quadrants make the whole ellipse
        }
        // The four quadrants together give exactly the whole outline: nothing missing at the axes
        // and nothing added.
        pointset all;
        for (int k = 0; k < 4; ++k) {
            const pointset p = arcpixels(90 * k, 90 * k + 90, a, b);
            all.insert(p.begin(), p.end());
        }
        EXPECT_EQ(all, arcpixels(0, 360, a, b)) << a << "x" << b;
    }
}

TEST(RasterArc, PartialArcsEndAtTheirPointsAndWrap)
{
    struct partial {
        int st, en;
    };
    // Ranges that wrap through 0 (300..60, 359..1), start below 0, or cover one degree.
    for (const partial g : {partial{30, 60}, partial{10, 200}, partial{300, 60}, partial{-30, 45},
                            partial{135, 136}, partial{359, 1}}) {
        for (auto [a, b] : {point{20, 20}, point{30, 12}}) {
            arcpoints out;
            const pointset p = arcpixels(g.st, g.en, a, b, &out);
            const point start{out.xstart, out.ystart}, end{out.xend, out.yend};
            // the points reported are pixels of the arc, near the angles asked for
            EXPECT_TRUE(p.count(start) && p.count(end)) << g.st << ".." << g.en;
            EXPECT_TRUE(arcpixels(0, 360, a, b).count(start)) << g.st << ".." << g.en;
            // The start is brought into 0..359, so -30 becomes 330, and the span is measured the
            // same way: 300..60 is 120 and 359..1 is 2.
            const int st = ((g.st % 360) + 360) % 360;
            int span = (((g.en - g.st) % 360) + 360) % 360;
            auto off = [&](point q) {  // degrees past the start, -180..180
                return std::fmod(angleof(q, a, b) - st + 540, 360) - 180;
            };
            EXPECT_NEAR(off(start), 0, 4) << g.st << ".." << g.en;
            // A span over 180 shows as a negative offset in off's range: 10..200 spans 190, so the
            // end is expected near -170.
            EXPECT_NEAR(off(end), span > 180 ? span - 360 : span, 4) << g.st << ".." << g.en;
            // every pixel lies in the range (a pixel's width of slack)
            for (point q : p) {
                // d is the degrees past the start, allowing 6 before it; together with the 6
                // degrees allowed past the span, this is the slack for pixels near either end.
                const double d = std::fmod(angleof(q, a, b) - st + 360 + 6, 360) - 6;
                EXPECT_LE(d, span + 6)
                    << g.st << ".." << g.en << " at " << q.first << "," << q.second;
            }
            // an arc and the rest of the ellipse make the whole of it
            pointset both = p, rest = arcpixels(g.en, g.st, a, b);
            both.insert(rest.begin(), rest.end());
            EXPECT_EQ(both, arcpixels(0, 360, a, b)) << g.st << ".." << g.en;
        }
    }
}

// With equal angles only the point at that angle is drawn, and start and end are reported as that
// same pixel.
TEST(RasterArc, EqualAnglesDrawOnePoint)
{
    for (int t : {0, 45, 90, 217, -30}) {
        arcpoints out;
        const pointset p = arcpixels(t, t, 15, 9, &out);
        EXPECT_EQ(p, pointset({{out.xstart, out.ystart}})) << t;
        EXPECT_EQ(std::make_pair(out.xstart, out.ystart), std::make_pair(out.xend, out.yend)) << t;
    }
    // Angle 0 is on the right at cx + r, and angle 90 at the top, cy - r, since screen y grows
    // downward.
    EXPECT_EQ(arcpixels(0, 0, 10, 10), pointset({{cx + 10, cy}}));
    EXPECT_EQ(arcpixels(90, 90, 10, 10), pointset({{cx, cy - 10}}));
}

TEST(RasterArc, RadiiSignsAndFlatEllipses)
{
    // The signs of the radii are ignored.
    EXPECT_EQ(arcpixels(20, 250, -10, -6), arcpixels(20, 250, 10, 6));
    EXPECT_EQ(arcpixels(0, 360, 10, -6), arcpixels(0, 360, 10, 6));

    auto column = [](int x, int y0, int y1) {
        pointset p;
        for (int y = y0; y <= y1; ++y) p.insert({x, y});
        return p;
    };
    auto line = [](int y, int x0, int x1) {
        pointset p;
        for (int x = x0; x <= x1; ++x) p.insert({x, y});
        return p;
    };
    struct flatcase {
        int st, en, xr, yr;
        pointset arc, sector;
        point start, end;
    };
    // A zero radius flattens the ellipse to a segment along the other axis, and the point at an
    // angle moves from the centre only along that axis. So 30..60 on a 0x10 ellipse runs from cy -
    // 5 to cy - 9 (10 sin 30 and 10 sin 60, rounded), while its sector reaches down to the centre.
    // With both radii zero, one pixel is left.
    const flatcase cases[] = {
        {0, 360, 0, 5, column(cx, cy - 5, cy + 5), column(cx, cy - 5, cy + 5), {cx, cy}, {cx, cy}},
        {0, 90, 0, 5, column(cx, cy - 5, cy), column(cx, cy - 5, cy), {cx, cy}, {cx, cy - 5}},
        {30,
         60,
         0,
         10,
         column(cx, cy - 9, cy - 5),
         column(cx, cy - 9, cy),
         {cx, cy - 5},
         {cx, cy - 9}},
        {0,
         360,
         5,
         0,
         line(cy, cx - 5, cx + 5),
         line(cy, cx - 5, cx + 5),
         {cx + 5, cy},
         {cx + 5, cy}},
        {90, 180, -4, 0, line(cy, cx - 4, cx), line(cy, cx - 4, cx), {cx, cy}, {cx - 4, cy}},
        {200, 300, 0, 0, {{cx, cy}}, {{cx, cy}}, {cx, cy}, {cx, cy}},
    };
    for (const auto& c : cases) {
        arcpoints out;
        EXPECT_EQ(arcpixels(c.st, c.en, c.xr, c.yr, &out), c.arc)
            << c.st << ".." << c.en << " " << c.xr << "x" << c.yr;
        EXPECT_EQ(sectorpixels(c.st, c.en, c.xr, c.yr), c.sector) << c.st << ".." << c.en;
        EXPECT_EQ(point(out.xstart, out.ystart), c.start) << c.st << ".." << c.en;
        EXPECT_EQ(point(out.xend, out.yend), c.end) << c.st << ".." << c.en;
    }
}

TEST(RasterArc, HugeRadiiAndCentres)
{
    // radii above 65535 count as 65535: the left end of this circle is on the surface
    surface s = make(64, 48);
    arcpoints out;
    // INT_MAX and INT_MIN both count as 65535, so the circle's left end is at 65545 - 65535 = 10,
    // and its start, at angle 0, is at 65545 + 65535.
    rastarc(s, 65535 + 10, 20, 0, 360, INT_MAX, INT_MIN, 1, &out);
    EXPECT_EQ(rastgetpixel(s, 10, 20), 1u);
    EXPECT_EQ(rastgetpixel(s, 9, 20), 0u);
    EXPECT_EQ(point(out.xstart, out.ystart), point(65535 * 2 + 10, 20));

    // off the surface: nothing drawn, the points still reported (clamped to int)
    for (auto [x, y] : {point{INT_MIN, INT_MIN}, point{INT_MAX, 5}, point{20, INT_MAX}}) {
        surface t = make(64, 48);
        // For angles 0..90 the start is reported at x + 65535 and the end at y - 65535, clamped to
        // int where the sum overflows, as the checks below compute.
        rastarc(t, x, y, 0, 90, INT_MAX, INT_MAX, 1, &out);
        fillsettings f;
        f.colour = 1;
        rastsector(t, x, y, 10, 300, INT_MAX, 3, f);
        EXPECT_TRUE(lit(t).empty());
        EXPECT_EQ(point(out.x, out.y), point(x, y));
        EXPECT_EQ(out.xstart, static_cast<int>(std::clamp<i64>(i64{x} + 65535, INT_MIN, INT_MAX)));
        EXPECT_EQ(out.yend, static_cast<int>(std::clamp<i64>(i64{y} - 65535, INT_MIN, INT_MAX)));
    }

    // a huge circle around the surface leaves it alone; its filled sector covers it
    surface t = make(64, 48);
    // A radius of 100000 counts as 65535, far outside the 64x48 surface, so the outline misses
    // every pixel while the filled sector covers all 3072.
    rastarc(t, 32, 24, 0, 360, 100000, 100000, 1, nullptr);
    EXPECT_TRUE(lit(t).empty());
    fillsettings f;
    f.colour = 1;
    rastsector(t, 32, 24, 0, 360, 100000, 100000, f);
    EXPECT_EQ(lit(t).size(), 64u * 48u);
}

// Row widths as first computed, one row at a time: a square root, then
// corrected by the exact test 4 B^2 u^2 + 4 A^2 v^2 < A^2 B^2. The library
// walks the rows instead; both must take the same pixels.
i64 sqrtwidth(i64 a, i64 b, i64 v)
{
    v = v < 0 ? -v : v;
    // Rows beyond the radius have no width; -1 makes every test of |u| fail in rowsmatch.
    if (v > b) return -1;
    // The test is that of an ellipse with radii a + 1/2 and b + 1/2, doubled to stay in integers:
    // (2u / A)^2 + (2v / B)^2 < 1.
    const i64 A = 2 * a + 1, B = 2 * b + 1;
    const i64 rest = B * B - 4 * v * v;
    // A and B reach 131071, so A^2 times rest goes past 2^64 and needs 128 bits.
    const __int128 limit = static_cast<__int128>(A * A) * rest;
    auto inside = [&](i64 u) { return static_cast<__int128>(4 * B * B) * (u * u) < limit; };
    // The square root gives a near width in floating point. It is clamped to 0..a, then moved up
    // or down by the exact test until column u is inside and u + 1 is not, with u 0 kept either
    // way.
    i64 u = static_cast<i64>(double(A) * std::sqrt(double(rest)) / (2.0 * double(B)));
    u = std::clamp<i64>(u, 0, a);
    while (u < a && inside(u + 1)) ++u;
    while (u > 0 && !inside(u)) --u;
    return u;
}

// The whole ellipse and its filled sector around (x, y) on a w x h surface
// against the rows of sqrtwidth: the outline takes lowest <= |u| <= width,
// lowest being the next row's width + 1 (at most width), the sector |u| <=
// width. False, with the first difference printed, when they differ.
bool rowsmatch(int w, int h, int x, int y, int a, int b)
{
    surface arc = make(w, h), sector = make(w, h);
    fillsettings f;
    f.colour = 1;
    rastarc(arc, x, y, 0, 360, a, b, 1, nullptr);
    rastsector(sector, x, y, 0, 360, a, b, f);
    for (int py = 0; py < h; ++py) {
        // v is measured upward from the centre, like the angles' y axis.
        const i64 v = i64{y} - py, width = sqrtwidth(a, b, v);
        // A row's outline runs from one past the next outer row's width out to its own width, so
        // vertical steps leave no gap; it is capped at width so each row keeps at least its end
        // pixel. For the top row the next row's width is -1, so the whole top row is outline.
        const i64 lowest = std::min(sqrtwidth(a, b, std::abs(v) + 1) + 1, width);
        for (int px = 0; px < w; ++px) {
            const i64 u = std::abs(i64{px} - x);
            const uint32_t inarc = lowest <= u && u <= width, insector = u <= width;
            if (rastgetpixel(arc, px, py) != inarc || rastgetpixel(sector, px, py) != insector) {
                ADD_FAILURE() << "radii " << a << "x" << b << " centre " << x << "," << y
                              << ": pixel " << px << "," << py << " arc "
                              << rastgetpixel(arc, px, py) << " sector "
                              << rastgetpixel(sector, px, py) << ", row width " << width
                              << " lowest " << lowest;
                return false;
            }
        }
    }
    return true;
}

// Each a and b from 1 to 40, on a surface one pixel wider than the ellipse on every side, with the
// centre at (a + 1, b + 1).
TEST(RasterArc, WalkedRowWidthsMatchTheSquareRoot)
{
    // every small ellipse whole
    for (int a = 1; a <= 40; ++a)
        for (int b = 1; b <= 40; ++b)
            ASSERT_TRUE(rowsmatch(2 * a + 3, 2 * b + 3, a + 1, b + 1, a, b));
    // large radii and flat or tall aspects, seen through a small surface:
    // the top and bottom rows, the middle, bands that do not reach the
    // middle (the walk starts part way out), the ends of the horizontal
    // axis; up to the largest radius, whose squares' products pass 2^64.
    const int radii[] = {41, 60, 99, 128, 200, 201, 333, 640, 1000, 4095, 19500, 30000, 65535};
    for (int a : radii)
        for (int b : radii)
            for (int y : {b + 10, 24, 30 - b, 24 + b * 7 / 10, 24 - b * 7 / 10, 24 + b / 3})
                for (int x : {60 - a, 32, 4 + a, a * 7 / 10 - 20})
                    ASSERT_TRUE(rowsmatch(64, 48, x, y, a, b));
}

// A sector contains the centre, lies within the filled ellipse and holds its arc except the arc's
// two end points; together with the sector of the remaining angles, it covers the whole ellipse.
TEST(RasterSector, FillsTheRangeAndTheCentre)
{
    for (auto [a, b] : {point{20, 20}, point{25, 9}}) {
        const pointset full = sectorpixels(0, 360, a, b);
        struct range {
            int st, en;
        };
        for (const range g :
             {range{0, 90}, range{270, 90}, range{45, 135}, range{100, 80}, range{33, 33}}) {
            const pointset p = sectorpixels(g.st, g.en, a, b);
            EXPECT_TRUE(p.count({cx, cy})) << g.st << ".." << g.en;
            EXPECT_TRUE(std::includes(full.begin(), full.end(), p.begin(), p.end()));
            // the arc over the same range (but for its end points, the
            // outline pixels nearest the angles) lies in the sector
            arcpoints out;
            pointset arc = arcpixels(g.st, g.en, a, b, &out);
            arc.erase({out.xstart, out.ystart});
            arc.erase({out.xend, out.yend});
            EXPECT_TRUE(std::includes(p.begin(), p.end(), arc.begin(), arc.end()))
                << g.st << ".." << g.en;
            // with the rest of the ellipse it fills the whole
            pointset both = p, rest = sectorpixels(g.en, g.st + (g.st == g.en ? 360 : 0), a, b);
            both.insert(rest.begin(), rest.end());
            EXPECT_EQ(both, full) << g.st << ".." << g.en;
        }
        // The 0..90 sector lies right of and above the centre, axes included.
        for (auto [x, y] : sectorpixels(0, 90, a, b)) {
            EXPECT_GE(x, cx);
            EXPECT_LE(y, cy);
        }
        // a half turn: the right half, both axes' pixels included
        const pointset right = sectorpixels(270, 90, a, b);
        for (auto [x, y] : full) EXPECT_EQ(right.count({x, y}) == 1, x >= cx) << x << "," << y;
    }
}

// ---- flood fill ----

fillsettings solid(uint32_t c)
{
    // A fill with only the colour set, which the box tests expect to be solid.
    fillsettings f;
    f.colour = c;
    return f;
}

// A border of colour 4 holds the fill: the inside becomes 2, the border stays 4 and the outside
// stays 0.
TEST(RasterFlood, FillsInsideAnOutline)
{
    surface s = make(32, 24);
    rastrect(s, 5, 5, 20, 15, 4);
    rastfloodfill(s, 10, 10, 4, solid(2));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool edge = (x == 5 || x == 20) && y >= 5 && y <= 15;
            const bool edge2 = (y == 5 || y == 15) && x >= 5 && x <= 20;
            const bool inside = x > 5 && x < 20 && y > 5 && y < 15;
            ASSERT_EQ(rastgetpixel(s, x, y), edge || edge2 ? 4u
                                             : inside      ? 2u
                                                           : 0u)
                << x << "," << y;
        }
}

// The vertical wall stops at row 20, so a fill from the left flows under it and takes every pixel
// but the wall.
TEST(RasterFlood, OpenBorderFillsToTheEdgesButNotAcrossADiagonal)
{
    surface s = make(32, 24);
    rastline(s, 10, 0, 10, 20, 4);  // open at the bottom
    rastfloodfill(s, 2, 2, 4, solid(2));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(rastgetpixel(s, x, y), x == 10 && y <= 20 ? 4u : 2u) << x << "," << y;

    // neighbours are the four sides only: a diagonal line is a wall
    surface d = make(16, 16);
    // A 45-degree line has only corner contacts, yet a fill that moves to side neighbours only
    // cannot pass it, so only the side above the diagonal is filled.
    rastline(d, 0, 0, 15, 15, 4);
    rastfloodfill(d, 10, 2, 4, solid(2));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(rastgetpixel(d, x, y), x == y ? 4u : x > y ? 2u : 0u) << x << "," << y;
}

TEST(RasterFlood, NothingFromTheBorderOrOffTheSurface)
{
    surface s = make(16, 16);
    rastrect(s, 2, 2, 12, 12, 4);
    const auto before = s.pixels;
    // Starting on the border colour, or anywhere off the surface, even at the int extremes,
    // changes nothing.
    for (auto [x, y] : {point{2, 5}, point{-1, 5}, point{16, 0}, point{INT_MIN, INT_MAX}}) {
        rastfloodfill(s, x, y, 4, solid(2));
        EXPECT_EQ(s.pixels, before) << x << "," << y;
    }
    // the border is compared within the mask
    rastfloodfill(s, 2, 5, 0x14, solid(2));
    EXPECT_EQ(s.pixels, before);
}

TEST(RasterFlood, PatternedFillEndsAndFollowsThePattern)
{
    // the pattern writes the border colour and the colour already there
    const fillsettings f = {{0xAA, 0x55, 0xFF, 0x00, 0x81, 0x18, 0xF0, 0x0F}, 4, 0};
    surface s = make(40, 30);
    rastrect(s, 3, 2, 35, 27, 4);
    // Pixels written as 4 look like border and those written as 0 like unfilled ground, yet every
    // inside pixel is expected to follow the pattern, and (1,1) outside stays 0.
    rastfloodfill(s, 10, 10, 4, f);
    for (int y = 3; y < 27; ++y)
        for (int x = 4; x < 35; ++x) {
            const bool set = (f.pattern[y % 8] >> (7 - x % 8)) & 1;
            ASSERT_EQ(rastgetpixel(s, x, y), set ? 4u : 0u) << x << "," << y;
        }
    EXPECT_EQ(rastgetpixel(s, 1, 1), 0u);
}

// Run by hand (--gtest_also_run_disabled_tests) in a Release build: prints
// the time of a whole-screen fill.
TEST(RasterFlood, DISABLED_WholeScreenTiming)
{
    surface s = make(640, 480);
    const fillsettings patterned = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, 3, 1};
    for (const fillsettings& f : {solid(2), patterned}) {
        std::fill(s.pixels.begin(), s.pixels.end(), 0);
        const auto t0 = std::chrono::steady_clock::now();
        rastfloodfill(s, 320, 240, 15, f);
        const auto t1 = std::chrono::steady_clock::now();
        std::printf("640x480 fill: %.3f ms\n",
                    std::chrono::duration<double, std::milli>(t1 - t0).count());
        // Both fills must leave no pixel at 0: the solid one writes 2 everywhere, and the
        // patterned one writes 3 or 1.
        EXPECT_EQ(std::count(s.pixels.begin(), s.pixels.end(), 0u), 0);
    }
}

// ---- images ----

TEST(RasterImage, RoundTripForEachDepth)
{
    std::mt19937 rng(3);
    struct depth {
        int planes;
        uint8_t mask;
    };
    for (const depth d : {depth{1, 0x1}, depth{4, 0xF}, depth{8, 0xFF}}) {
        surface s = make(37, 23, d.mask);
        fillrandom(s, rng);
        const size_t size = rastimagesize(27, 19, d.planes);
        // Four header bytes, then for each row one run of bits per plane, with 27 pixels taking 4
        // bytes.
        EXPECT_EQ(size, 4u + 19u * d.planes * 4u);
        // Five spare bytes set to 0xEE show whether anything is written past the image.
        std::vector<uint8_t> img(size + 5, 0xEE);
        ASSERT_TRUE(rastgetimage(s, 29, 20, 3, 2, d.planes, img));
        EXPECT_EQ(img[size], 0xEE);  // nothing past the image
        EXPECT_EQ(rastimagebytes(img, d.planes), size);
        surface t = make(40, 30, d.mask);
        ASSERT_TRUE(rastputimage(t, 5, 1, img, d.planes, PUT_COPY));
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool in = x >= 5 && x < 32 && y >= 1 && y < 20;
                ASSERT_EQ(rastgetpixel(t, x, y), in ? rastgetpixel(s, x - 2, y + 1) : 0u)
                    << d.planes << " planes at " << x << "," << y;
            }
    }
}

// The header holds width - 1 and height - 1 as 16-bit values, low byte first. Each row then holds
// the planes from the lowest bit up, 10 pixels taking 2 bytes per plane, most significant bit
// first. Pixel (0,0) is 5, bits 0 and 2, hence 0x80 in planes 0 and 2; pixel (9,1) is 8, bit 3, so
// it sets bit 6 of plane 3's second byte.
TEST(RasterImage, LayoutOfTheStoredBytes)
{
    surface s = make(400, 4);
    rastpixel(s, 0, 0, 5);
    rastpixel(s, 9, 1, 8);
    std::vector<uint8_t> img(rastimagesize(10, 2, 4));
    ASSERT_EQ(img.size(), 4u + 2 * 4 * 2);
    ASSERT_TRUE(rastgetimage(s, 0, 0, 9, 1, 4, img));
    const std::vector<uint8_t> want = {9,    0, 1, 0,                     // width - 1, height - 1
                                       0x80, 0, 0, 0, 0x80, 0, 0, 0,      // row 0: planes 0..3
                                       0,    0, 0, 0, 0,    0, 0, 0x40};  // row 1
    EXPECT_EQ(img, want);

    // 300 pixels wide, from x 299 back to 0: width - 1 is 299, or 0x12B, stored as 0x2B then 0x01.
    std::vector<uint8_t> wide(rastimagesize(300, 1, 1));
    ASSERT_TRUE(rastgetimage(s, 299, 2, 0, 2, 1, wide));
    EXPECT_EQ(std::vector<uint8_t>(wide.begin(), wide.begin() + 4),
              std::vector<uint8_t>({0x2B, 0x01, 0, 0}));

    // pixels outside the surface are stored as 0
    surface f = make(8, 8);
    rastfillrect(f, 0, 0, 7, 7, 0xF);
    std::vector<uint8_t> part(rastimagesize(6, 6, 4));
    ASSERT_TRUE(rastgetimage(f, -2, -2, 3, 3, 4, part));
    surface t = make(8, 8);
    ASSERT_TRUE(rastputimage(t, 0, 0, part, 4, PUT_COPY));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(rastgetpixel(t, x, y), x >= 2 && y >= 2 && x < 6 && y < 6 ? 0xFu : 0u)
                << x << "," << y;
}

// Each op is checked against its rule on every pixel, within the mask. PUT_NOT takes the image's
// complement, and the unknown ops 7 and -1 are expected to act as XOR.
TEST(RasterImage, RasterOperations)
{
    std::mt19937 rng(11);
    struct opcase {
        int op;
        std::function<uint32_t(uint32_t, uint32_t)> f;  // surface, image
    };
    const opcase cases[] = {
        {PUT_COPY, [](uint32_t, uint32_t i) { return i; }},
        {PUT_XOR, [](uint32_t s, uint32_t i) { return s ^ i; }},
        {PUT_OR, [](uint32_t s, uint32_t i) { return s | i; }},
        {PUT_AND, [](uint32_t s, uint32_t i) { return s & i; }},
        {PUT_NOT, [](uint32_t, uint32_t i) { return ~i; }},
        {7, [](uint32_t s, uint32_t i) { return s ^ i; }},
        {-1, [](uint32_t s, uint32_t i) { return s ^ i; }},
    };
    for (uint8_t mask : {0x1, 0xF, 0xFF}) {
        const int planes = mask == 1 ? 1 : mask == 0xF ? 4 : 8;
        surface src = make(13, 9, mask);
        fillrandom(src, rng);
        std::vector<uint8_t> img(rastimagesize(13, 9, planes));
        ASSERT_TRUE(rastgetimage(src, 0, 0, 12, 8, planes, img));
        for (const auto& c : cases) {
            surface s = make(13, 9, mask);
            fillrandom(s, rng);
            const surface before = s;
            ASSERT_TRUE(rastputimage(s, 0, 0, img, planes, c.op));
            for (size_t k = 0; k < s.pixels.size(); ++k)
                ASSERT_EQ(s.pixels[k], c.f(before.pixels[k], src.pixels[k]) & mask)
                    << "op " << c.op << " mask " << mask << " pixel " << k;
        }
        // XOR twice puts the surface back
        surface s = make(13, 9, mask);
        fillrandom(s, rng);
        const auto before = s.pixels;
        rastputimage(s, 0, 0, img, planes, PUT_XOR);
        EXPECT_NE(s.pixels, before);
        rastputimage(s, 0, 0, img, planes, PUT_XOR);
        EXPECT_EQ(s.pixels, before);
    }
}

TEST(RasterImage, ClippedAtTheEdges)
{
    std::mt19937 rng(5);
    surface src = make(10, 10);
    fillrandom(src, rng);
    std::vector<uint8_t> img(rastimagesize(10, 10, 4));
    ASSERT_TRUE(rastgetimage(src, 0, 0, 9, 9, 4, img));
    for (auto [px, py] : {point{-3, -4}, point{35, 20}, point{-9, 24}, point{INT_MIN, 0},
                          point{INT_MAX, INT_MAX}, point{39, INT_MIN}}) {
        surface s = make(40, 25);
        ASSERT_TRUE(rastputimage(s, px, py, img, 4, PUT_COPY));
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 40; ++x) {
                // Worked out in 64 bits so that x - INT_MIN and similar cannot overflow.
                const i64 u = i64{x} - px, v = i64{y} - py;
                const bool in = u >= 0 && v >= 0 && u < 10 && v < 10;
                ASSERT_EQ(rastgetpixel(s, x, y), in ? rastgetpixel(src, int(u), int(v)) : 0u)
                    << "at " << px << "," << py << ": " << x << "," << y;
            }
    }
}

// A buffer one byte short is refused and left untouched. A width of 65537, or a box spanning the
// whole int range, is refused, while a width of 65536 fits in 4 + 8192 bytes.
TEST(RasterImage, ShortBuffersAndOversizedBoxesAreRefused)
{
    surface s = make(20, 20);
    rastfillrect(s, 0, 0, 19, 19, 9);
    const size_t size = rastimagesize(5, 4, 4);
    std::vector<uint8_t> img(size - 1, 0xAB);
    EXPECT_FALSE(rastgetimage(s, 0, 0, 4, 3, 4, img));
    EXPECT_EQ(std::count(img.begin(), img.end(), 0xAB), static_cast<long>(img.size()));
    std::vector<uint8_t> big(16 + 4 * 8192);
    EXPECT_FALSE(rastgetimage(s, 0, 0, 65536, 0, 1, big));  // 65537 wide
    EXPECT_FALSE(rastgetimage(s, 0, INT_MIN, 0, INT_MAX, 1, big));
    EXPECT_TRUE(rastgetimage(s, 0, 0, 65535, 0, 1, big));
    // The size is computed in size_t: 4 + 65536 rows of 8 planes of 8192 bytes, which goes past 32
    // bits.
    EXPECT_EQ(rastimagesize(65536, 65536, 8), 4u + 65536ull * 8 * 8192);
    EXPECT_EQ(rastimagesize(2, 2, 9), 0u);  // more planes than a pixel has bits

    img.resize(size);
    ASSERT_TRUE(rastgetimage(s, 0, 0, 4, 3, 4, img));
    surface t = make(20, 20);
    const std::span<const uint8_t> whole(img);
    // A put whose buffer is one byte shorter than its header requires is refused and draws
    // nothing.
    EXPECT_FALSE(rastputimage(t, 0, 0, whole.first(size - 1), 4, PUT_COPY));
    EXPECT_TRUE(lit(t).empty());
    // Fewer than the four header bytes give 0; four are enough to read the size from the header.
    EXPECT_EQ(rastimagebytes(whole.first(3), 4), 0u);
    EXPECT_EQ(rastimagebytes(whole.first(4), 4), size);

    // whatever bytes a program stores: accepted exactly when they are long enough
    std::mt19937 rng(9);
    for (int n = 0; n < 300; ++n) {
        std::vector<uint8_t> junk(rng() % 64);
        for (auto& b : junk) b = static_cast<uint8_t>(rng());
        // Zeroing the high bytes keeps width and height below 256, so some of these junk images
        // are small enough to fit in at most 63 bytes.
        if (junk.size() >= 4 && n % 2) junk[1] = junk[3] = 0;  // small sizes, some fit
        const size_t need = rastimagebytes(junk, 4);
        // A put succeeds exactly when the header gives a size and the bytes cover it, whatever the
        // op or position.
        EXPECT_EQ(rastputimage(t, int(rng() % 30) - 5, 3, junk, 4, n % 5),
                  need && junk.size() >= need);
    }
}

// ---- glyphs and moves ----

TEST(RasterGlyph, CellsClippedAndXored)
{
    // Glyph rows are 8 pixels wide, with bit 7 on the left.
    const uint8_t glyph[5] = {0x81, 0x42, 0xFF, 0x00, 0x3C};
    for (auto [gx, gy] : {point{3, 2}, point{-3, -1}, point{12, 13}, point{INT_MIN, 0}}) {
        for (bool x : {false, true}) {
            surface s = make(16, 16);
            rastfillrect(s, 0, 0, 15, 15, 5);
            // Without xor, set bits write the foreground and clear bits the background 2; with it,
            // set bits XOR the foreground into the surface and clear bits leave the 5 already
            // there.
            rastglyph(s, gx, gy, glyph, 5, 0x1A, 2, x);  // fg masked to 0xA
            for (int y = 0; y < 16; ++y)
                for (int px = 0; px < 16; ++px) {
                    const i64 c = i64{px} - gx, r = i64{y} - gy;
                    uint32_t want = 5;
                    if (c >= 0 && c < 8 && r >= 0 && r < 5) {
                        const bool set = (glyph[r] >> (7 - c)) & 1;
                        want = set ? (x ? 5 ^ 0xA : 0xA) : (x ? 5 : 2);
                    }
                    ASSERT_EQ(rastgetpixel(s, px, y), want)
                        << gx << "," << gy << " at " << px << "," << y;
                }
        }
    }
}

TEST(RasterMask, SetBitsTakeTheColourAndClearBitsLeaveTheSurface)
{
    // 10 x 3 bits in rows of 3 bytes (the third byte padding)
    const uint8_t bits[] = {0xC1, 0x80, 0xFF,  //
                            0x00, 0x40, 0xFF,  //
                            0xFF, 0xC0, 0xFF};
    for (auto [mx, my] : {point{0, 0}, point{5, 1}, point{-3, -1}, point{12, 14}, point{INT_MIN, 0},
                          point{INT_MAX, INT_MAX}}) {
        surface s = make(16, 16, 0xFF);
        std::fill(s.pixels.begin(), s.pixels.end(), 7);
        // Rows are stride bytes apart, so the third byte of each row is skipped; set bits write
        // the colour and clear bits leave the 7.
        rastmask(s, mx, my, bits, 10, 3, 3, 0x1C8);  // colour kept within the mask: 0xC8
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const i64 c = i64{x} - mx, r = i64{y} - my;
                bool set = false;
                if (c >= 0 && c < 10 && r >= 0 && r < 3)
                    set = (bits[r * 3 + c / 8] >> (7 - c % 8)) & 1;
                ASSERT_EQ(rastgetpixel(s, x, y), set ? 0xC8u : 7u)
                    << mx << "," << my << " at " << x << "," << y;
            }
    }
    // a stride too short for the width draws nothing
    surface s = make(16, 16);
    // A stride of 1 is shorter than the 2 bytes that 10 bits need.
    rastmask(s, 0, 0, bits, 10, 3, 1, 5);
    EXPECT_TRUE(lit(s).empty());
}

TEST(RasterMove, OverlappingAndClippedBlocks)
{
    struct movecase {
        int sx, sy, w, h, dx, dy;
    };
    // Source and destination overlap in most cases, so the expected result is copied from the
    // untouched before, and the move must act as if it read the whole source first.
    const movecase cases[] = {
        {0, 1, 20, 14, 0, 0},    // scroll up
        {0, 0, 20, 14, 0, 1},    // scroll down
        {1, 0, 19, 15, 0, 0},    // left
        {0, 0, 19, 15, 1, 0},    // right
        {2, 3, 9, 8, 5, 6},      // down and right, overlapping
        {5, 6, 9, 8, 2, 3},      // up and left, overlapping
        {-2, -1, 5, 4, 10, 10},  // source partly off the surface
        {3, 3, 10, 10, 15, -4},  // destination partly off the surface
        {0, 0, INT_MAX, INT_MAX, INT_MIN, 3},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0},
        {0, 0, 0, 5, 1, 1},
    };
    for (const auto& c : cases) {
        surface s = make(20, 15, 0xFF);
        for (size_t k = 0; k < s.pixels.size(); ++k) s.pixels[k] = static_cast<uint8_t>(k + 1);
        const surface before = s;
        surface want = s;
        // Capped at 100 steps each way: for these cases every pixel beyond that falls off the
        // 20x15 surface or never was on it.
        for (i64 j = 0; j < std::min(c.h, 100); ++j)
            for (i64 i = 0; i < std::min(c.w, 100); ++i) {
                const i64 sx = c.sx + i, sy = c.sy + j, dx = c.dx + i, dy = c.dy + j;
                if (sx < 0 || sy < 0 || sx >= 20 || sy >= 15 || dx < 0 || dy < 0 || dx >= 20 ||
                    dy >= 15)
                    continue;
                want.pixels[dy * 20 + dx] = before.pixels[sy * 20 + sx];
            }
        rastmove(s, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
        EXPECT_EQ(s.pixels, want.pixels)
            << c.sx << "," << c.sy << " " << c.w << "x" << c.h << " to " << c.dx << "," << c.dy;
    }
}

// ---- every primitive ----

TEST(RasterSurface, PrimitivesBumpTheGenerationAndLeaveEmptySurfacesAlone)
{
    const uint8_t glyph[1] = {0xFF};
    std::vector<uint8_t> img(rastimagesize(2, 2, 4));
    // The image is all zero bytes, so its OR changes no pixel, yet the generation is still
    // expected to change.
    const std::function<void(surface&)> calls[] = {
        [](surface& s) { rastpixel(s, 1, 1, 3); },
        [](surface& s) { rastline(s, 0, 0, 5, 3, 3); },
        [](surface& s) { rastrect(s, 0, 0, 5, 3, 3); },
        [](surface& s) { rastbar(s, 0, 0, 5, 3, fillsettings{}); },
        [](surface& s) { rastfillrect(s, 0, 0, 5, 3, 3); },
        [](surface& s) { rastarc(s, 3, 3, 0, 360, 2, 2, 3, nullptr); },
        [](surface& s) { rastsector(s, 3, 3, 0, 90, 2, 2, fillsettings{}); },
        [](surface& s) { rastfloodfill(s, 1, 1, 9, fillsettings{}); },
        [&](surface& s) { rastputimage(s, 0, 0, img, 4, PUT_OR); },
        [&](surface& s) { rastglyph(s, 0, 0, glyph, 1, 3, 0, false); },
        [&](surface& s) { rastmask(s, 0, 0, glyph, 8, 1, 1, 3); },
        [](surface& s) { rastmove(s, 0, 0, 2, 2, 1, 1); },
    };
    // Each call must change the generation, and on a surface with no columns it must leave no
    // pixels and still read 0.
    for (size_t k = 0; k < std::size(calls); ++k) {
        surface s = make(8, 8);
        const uint32_t g = s.generation;
        calls[k](s);
        EXPECT_NE(s.generation, g) << "call " << k;
        surface e = make(0, 5);
        EXPECT_EQ(e.width, 0);
        calls[k](e);
        EXPECT_TRUE(e.pixels.empty()) << "call " << k;
        EXPECT_EQ(rastgetpixel(e, 0, 0), 0u);
    }
    // Pixels are masked on write: 0xFE with mask 1 gives 0 and 0xFF gives 1, and a read past the
    // right edge gives 0.
    surface s = make(4, 4, 0x1);
    rastpixel(s, 2, 2, 0xFE);
    rastpixel(s, 3, 3, 0xFF);
    EXPECT_EQ(rastgetpixel(s, 2, 2), 0u);
    EXPECT_EQ(rastgetpixel(s, 3, 3), 1u);
    EXPECT_EQ(rastgetpixel(s, 4, 3), 0u);
}

}  // namespace
