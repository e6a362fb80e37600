// CHAIN with COMMON: which variables and arrays survive into the new program.
#include <gtest/gtest.h>

#include <cstring>

#include "core/core.h"
#include "core/exprcache.h"
#include "image.h"
#include "testpersonality.h"

namespace {

using bytes = std::vector<uint8_t>;
bytes ref(int type, int num)
{
    return {static_cast<uint8_t>(type), static_cast<uint8_t>(num >> 8), static_cast<uint8_t>(num)};
}
bytes cat(std::initializer_list<bytes> parts)
{
    bytes o;
    for (auto& p : parts) o.insert(o.end(), p.begin(), p.end());
    return o;
}
const bytes empty = {255, 254};

std::string get(int type, int n)
{
    uint8_t buf[strbufsize];
    double v;
    int32_t len = 0, off = 0;
    getdata(type, n, &v, buf, &len, &off);
    return std::string(reinterpret_cast<char*>(buf), len);
}

TEST(Chain, KeepsExactlyTheCommonVariablesAndArrays)
{
    testimage b;  // the program chained to: sizes differ, it just stops
    b.nint = 6, b.nsingle = 6, b.nstring = 4, b.narrays = 3;
    b.common[0] = 3, b.common[2] = 3, b.common[3] = 1, b.common[4] = 2;
    b.stream = {214};
    std::string bpath = writeprogram(b.bytes());

    testimage a;
    a.nint = 5, a.nsingle = 5, a.nstring = 3, a.narrays = 3;
    a.common[0] = 3, a.common[2] = 3, a.common[3] = 1, a.common[4] = 2;
    a.iconst = {0, 1, 2, 3, 4, 5};
    a.literals = {bpath, "kept string!", "lost string!", "elem"};
    std::vector<bytes> parts;
    for (int k = 0; k <= 5; ++k) {
        parts.push_back(cat({{61}, empty, ref(8, 5), empty, ref(6, k)}));
        parts.push_back(cat({{61}, empty, ref(8, 5), empty, ref(3, k)}));
    }
    parts.push_back(cat({{61}, empty, ref(31, 1), empty, ref(2, 1)}));
    parts.push_back(cat({{61}, empty, ref(31, 2), empty, ref(2, 2)}));
    // Array 1 (not COMMON) is made first, array 0 (COMMON, a string array)
    // above it, so CHAIN must move array 0 down.
    parts.push_back(cat({{207, 7, 0, 1, 1}, empty, ref(8, 4)}));
    parts.push_back(cat({{207, 5, 0, 0, 1}, empty, ref(8, 2)}));
    parts.push_back(cat({{61}, empty, ref(31, 1), empty, ref(5, 0), {1}, ref(8, 2)}));
    parts.push_back(cat({{207, 5, 0, 2, 1}, empty, ref(8, 1)}));
    parts.push_back(cat({{61}, empty, ref(31, 2), empty, ref(5, 2), {1}, ref(8, 1)}));
    parts.push_back(cat({{2}, empty, ref(31, 0)}));
    bytes stream;
    for (auto& p : parts) stream.insert(stream.end(), p.begin(), p.end());
    a.stream = stream;
    ASSERT_EQ(0, runprogram(writeprogram(a.bytes()))) << testoutput;
    std::remove(bpath.c_str());

    EXPECT_EQ(5, runtimeintvars[2]);
    EXPECT_EQ(0, runtimeintvars[3]);      // the integer boundary entry is cleared
    EXPECT_FLOAT_EQ(5, runtimedvars[3]);  // the single boundary entry is kept
    EXPECT_FLOAT_EQ(0, runtimedvars[4]);
    EXPECT_EQ("kept string!", get(T_STR, 1));
    EXPECT_EQ("", get(T_STR, 2));
    EXPECT_EQ(7, numruntimeintvars);
    EXPECT_EQ(254, svindexmax);

    const arrayheader& c = arrayindex[0];
    EXPECT_EQ(5, c.atype);
    EXPECT_EQ(0, c.apointer);  // moved to the bottom
    EXPECT_EQ(3 + 18, c.aend);
    EXPECT_EQ(c.aend, freepointer);
    EXPECT_EQ(0, arrayindex[1].atype);
    EXPECT_EQ(0, arrayindex[2].atype);
    istatementarea[0] = 2;
    runtime = cat({ref(5, 0), {1}, ref(34, 0), {0, 0}});
    exprcachereset();
    runpoint = 3;
    int32_t off = pointtoarrayelement(5, 0);
    uint8_t buf[strbufsize];
    EXPECT_EQ(12, readdescriptor(freespace, off, false, buf));
    EXPECT_EQ(0, std::memcmp(buf, "kept string!", 12));
    // The non-COMMON string array gave its text back: only the kept values'
    // blocks are in use.
    int used = 0;
    for (size_t blk = 0; blk * 8 + 8 <= svdata.size(); ++blk)
        if (svdata[8 * blk] | svdata[8 * blk + 1]) ++used;
    EXPECT_EQ(4, used);  // two blocks each for the two kept 12-byte values
}

}  // namespace
