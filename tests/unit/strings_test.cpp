// The string store: descriptor and block formats, chains, reuse, temporaries,
// comparison order and the heap-full errors.
#include <gtest/gtest.h>

#include <cstring>

#include "core/core.h"
#include "image.h"
#include "testpersonality.h"

namespace {

// Every test starts from a freshly loaded image with five string variables, one single and two
// literals, "HELLO" as literal 0 and "AB" as literal 1. No test sees state left by another.
class StringStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        testimage im;
        im.nstring = 5;
        im.nsingle = 1;
        im.literals = {"HELLO", "AB"};
        im.stream = {214};  // STOP: loaded but never run
        // resetstate clears the runtime before readrt loads the written file. The stream is loaded
        // but not run, so the tests call the string routines directly.
        resetstate();
        readrt(writeprogram(im.bytes()).c_str(), 0);
    }
    static void set(int n, const std::string& s)
    {
        putstringa(T_STR, n, reinterpret_cast<const uint8_t*>(s.data()), (int32_t)s.size());
    }
    static std::string get(int type, int n)
    {
        uint8_t buf[strbufsize];
        double v;
        int32_t len = 0, off = 0;
        getdata(type, n, &v, buf, &len, &off);
        return std::string(reinterpret_cast<char*>(buf), len);
    }
    // Each descriptor takes 6 bytes. Byte 2 is the length. A value of up to 3 bytes sits inline in
    // bytes 3 to 5; a longer one keeps its first block number big-endian in bytes 4 and 5.
    static const uint8_t* desc(int n) { return &svindex[6 * n]; }
    static const uint8_t* tdesc(int n) { return &ssvindex[6 * n]; }
    static int blockof(const uint8_t* d) { return d[4] << 8 | d[5]; }
    // Blocks are 8 bytes: a big-endian link in the first two bytes, then 6 data bytes. 0xFFFF ends
    // a chain, and a freed block reads 0 (see the reassignment test).
    static int linkof(int b) { return svdata[8 * b] << 8 | svdata[8 * b + 1]; }
};

// The cases go 3 bytes inline, 4 and 6 bytes in one block, and 7 bytes in two. Blocks are handed
// out in order, so the variables get 0, 1, then 2 and 3.
TEST_F(StringStore, ShortValuesAreInlineLongerOnesChainBlocks)
{
    set(1, "ABC");
    EXPECT_EQ(0, std::memcmp(desc(1), "\0\0\3ABC", 6));
    EXPECT_EQ(0u, firstemptyblock);  // no block used

    set(2, "ABCD");  // one block
    EXPECT_EQ(4, desc(2)[2]);
    EXPECT_EQ(0, blockof(desc(2)));
    EXPECT_EQ(0xFFFF, linkof(0));

    set(3, "ABCDEF");  // exactly one block
    EXPECT_EQ(1, blockof(desc(3)));
    EXPECT_EQ(0xFFFF, linkof(1));

    set(4, "ABCDEFG");  // two blocks, the second ends the chain
    EXPECT_EQ(2, blockof(desc(4)));
    EXPECT_EQ(3, linkof(2));
    EXPECT_EQ(0xFFFF, linkof(3));
    // 'G' is the seventh byte, so it is the first data byte of block 3, two bytes past its link.
    EXPECT_EQ('G', svdata[8 * 3 + 2]);
    EXPECT_EQ("ABCDEFG", get(T_STR, 4));
    EXPECT_EQ("ABC", get(T_STR, 1));
}

TEST_F(StringStore, ReassignmentFreesTheOldChainForReuse)
{
    set(1, "0123456789AB");  // blocks 0, 1
    set(2, "XXXXXXX");       // blocks 2, 3
    EXPECT_EQ(4u, firstemptyblock);
    set(1, "short value!");
    // The 12-byte value again needs two blocks. The old chain of variable 1 was freed first, so
    // the search starts at block 0.
    EXPECT_EQ(0, blockof(desc(1)));  // the freed blocks came back first
    set(1, "");
    EXPECT_EQ(0, std::memcmp(desc(1), "\0\0\0", 3));
    EXPECT_EQ(0, linkof(0));
    EXPECT_EQ(0u, firstemptyblock);
    EXPECT_EQ("XXXXXXX", get(T_STR, 2));
}

// Even a one-byte temporary goes into a block with an ending link. An empty temporary records a
// block number, but that block keeps its free link of 0.
TEST_F(StringStore, TemporariesAlwaysOwnABlock)
{
    set(1, "Z");
    stringtosv(0, T_STR, 1, T_STEMP, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(1, tdesc(0)[2]);
    int b = blockof(tdesc(0));
    EXPECT_EQ(0xFFFF, linkof(b));
    EXPECT_EQ("Z", get(T_STEMP, 0));

    set(2, "");
    stringtosv(0, T_STR, 2, T_STEMP, 1, 0, 0, nullptr, 0);
    int e = blockof(tdesc(1));
    EXPECT_EQ(0, linkof(e));  // recorded, but still free
}

TEST_F(StringStore, ConcatenationContinuesInLinkedBlocks)
{
    set(1, "");
    set(2, "ABCDEFGH");
    // A first argument of 0 starts the temporary and 1 appends to it. Eight bytes overflow one
    // 6-byte block, so the chain gets a second link.
    stringtosv(0, T_STR, 1, T_STEMP, 0, 0, 0, nullptr, 0);
    stringtosv(1, T_STR, 2, T_STEMP, 0, 0, 0, nullptr, 0);
    EXPECT_EQ("ABCDEFGH", get(T_STEMP, 0));
    int b = blockof(tdesc(0));
    EXPECT_NE(0xFFFF, linkof(b));

    stringtosv(0, T_LIT, 0, T_STEMP, 2, 0, 0, nullptr, 0);  // HELLO
    const uint8_t x[] = "X!";
    stringtosv(1, T_FUNC, 0, T_STEMP, 2, 0, 0, x, 2);
    EXPECT_EQ("HELLOX!", get(T_STEMP, 2));
    int first = blockof(tdesc(2));
    int second = linkof(first);
    EXPECT_GT(second, first);
    EXPECT_EQ(0xFFFF, linkof(second));
}

// A shorter string always orders first ("Z" before "AA" gives 1, "AB" after "B" gives 2). Equal
// lengths compare bytes as unsigned, so 0xFF after 0x01 gives 2 and "abc" after "ABC" gives 2.
TEST_F(StringStore, ComparisonIsByLengthThenBytes)
{
    struct {
        const char* a;
        const char* b;
        int want;
    } cases[] = {
        {"Z", "AA", 1}, {"ABC", "ABC", 0}, {"abc", "ABC", 2},
        {"AB", "B", 2}, {"", "", 0},       {"\xff", "\x01", 2},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.want, comparestring(0, 0, 0, 0, reinterpret_cast<const uint8_t*>(c.a),
                                        (int32_t)strlen(c.a), reinterpret_cast<const uint8_t*>(c.b),
                                        (int32_t)strlen(c.b)))
            << c.a << " vs " << c.b;
}

TEST_F(StringStore, LongValuesAreDeliveredCutTo2048)
{
    std::string big(3000, 'q');
    set(1, big);
    EXPECT_EQ(2048u, get(T_STR, 1).size());
}

TEST_F(StringStore, FullHeapStopsWithTheOperationsErrorNumber)
{
    // The test personality's moresvdata refuses to grow the heap, so this limit holds.
    svdatamax = 16 + 8 * 2;  // blocks 0 to 2 only
    std::string seven = "1234567";
    set(1, seven);  // blocks 0, 1
    testoutput.clear();
    try {
        set(2, seven);  // block 2, then the next block is past the limit
        FAIL() << "no error";
    } catch (const rtstop& s) {
        EXPECT_EQ(242, s.code);
    }
    try {
        set(3, "1234");  // search finds no free block
        FAIL() << "no error";
    } catch (const rtstop& s) {
        EXPECT_EQ(243, s.code);
    }
    EXPECT_NE(std::string::npos, testoutput.find(" runtime error 242 at "));
}

TEST_F(StringStore, BadNumbersAreErrorsNotStrayAccesses)
{
    try {
        set(100000 % 65536, "x");
        FAIL();
    } catch (const rtstop& s) {
        EXPECT_EQ(511, s.code);
    }
    try {
        stringtosv(0, T_STR, 1, T_STEMP, 300, 0, 0, nullptr, 0);  // 8 bytes an entry are allocated
        FAIL();
    } catch (const rtstop& s) {
        EXPECT_EQ(513, s.code);
    }
    try {
        // Literal 9 does not exist, since the image has only literals 0 and 1.
        stringtosv(0, T_LIT, 9, T_STEMP, 0, 0, 0, nullptr, 0);
        FAIL();
    } catch (const rtstop& s) {
        EXPECT_EQ(522, s.code);
    }
    try {
        stringtosv(0, T_SCONST, 0, T_STEMP, 0, 0, 0, nullptr, 0);
        FAIL();
    } catch (const rtstop& s) {
        EXPECT_EQ(600, s.code);
    }
}

}  // namespace
