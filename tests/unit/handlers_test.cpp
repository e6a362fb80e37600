// ON PAINT and ON CLOSE handlers run nested as a host with a window runs
// them, and heaps that grow (and move) while the program runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/core.h"
#include "core/personality.h"
#include "testpersonality.h"
#include "tools/listing.h"

namespace {
using kklisting::asmresult;
using kklisting::assemble;

// Assembles a listing and runs it; the program file is written where
// CHAIN can find it by `name`.
int runlisting(const std::string& text, const std::string& name = "")
{
    asmresult r = assemble(text);
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0].msg);
    std::string path = name.empty() ? writeprogram({}) : name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(r.file.data(), 1, r.file.size(), f);
        std::fclose(f);
    }
    return runprogram(path);
}

struct requestcase {
    const char* what;
    std::vector<testrequest> requests;
    const char* output;
};

TEST(Handlers, RunBetweenStatementsAndReturnToThem)
{
    // The first breakcheck is PRINT "a"'s: a handler flagged there runs
    // before the next statement; an unregistered one never runs.
    const std::string program = R"(
    onpaint paint
    onclose close
    print "a"
    print "b"
    print "c"
    end
paint:
    print "p"
    return
close:
    print "x"
    return
)";
    const requestcase cases[] = {
        {"repaint", {{1, 0}}, "a\np\nb\nc\n"},
        {"close", {{2, 1}}, "a\nb\nx\nc\n"},
        {"both at once, repaint first", {{1, 1}, {1, 0}}, "a\np\nx\nb\nc\n"},
    };
    for (const requestcase& c : cases) {
        testrequests = c.requests;
        EXPECT_EQ(0, runlisting(program)) << c.what;
        EXPECT_EQ(c.output, testoutput) << c.what;
        EXPECT_EQ(0, paintflag) << c.what;
        EXPECT_EQ(0, closeflag) << c.what;
        EXPECT_EQ(0, runtimegosubp) << c.what;
    }
    testrequests = {{1, 0}};
    EXPECT_EQ(0, runlisting("    print \"a\"\n    print \"b\"\n    end\n"));
    EXPECT_EQ("a\nb\n", testoutput);
    EXPECT_EQ(1, paintflag);  // no ON PAINT: nothing ran
    testrequests.clear();
}

TEST(Handlers, EndInAHandlerEndsTheProgram)
{
    testrequests = {{1, 1}};
    EXPECT_EQ(0, runlisting(R"(
    onclose close
    print "a"
    print "b"
    end
close:
    print "bye"
    end
)"));
    testrequests.clear();
    EXPECT_EQ("a\nbye\n", testoutput);
}

TEST(Handlers, InputStoresIntoTheElementLocatedBeforeItsWait)
{
    // The handler runs during INPUT's wait and overwrites the integer
    // temporary that held the element's index (3) with 5.
    testinputrequests = {0};
    testkeys = "9\r";
    EXPECT_EQ(0, runlisting(R"(
    dim 7, 0, 5
    onpaint paint
    let 2, i:1
    input [add.i 0, i:1, 1] ia:0(ti:0)
    print ia:0(3)
    print ia:0(5)
    end
paint:
    let [add.i 0, i:1, 3] ti:0, i:2
    print "p"
    return
)"));
    EXPECT_EQ("p\n\r 9 \n 0 \n", testoutput);  // \r: INPUT's own line end
    EXPECT_EQ(0, handlerwait);
}

TEST(Handlers, InputKeepsItsIndexErrorAfterTheWait)
{
    // An index out of bounds is still reported once the line is typed.
    testkeys = "9\r";
    EXPECT_EQ(532, runlisting(R"(
    dim 7, 0, 5
    input ia:0(9)
    end
)"));
    EXPECT_EQ(std::string::npos, testoutput.find("9\n"));
    EXPECT_NE(std::string::npos, testoutput.find(" runtime error 532 at "));
    EXPECT_TRUE(testkeys.empty());  // the line was read first
}

TEST(Handlers, ChainInAHandlerStartsTheNewProgramOnTop)
{
    const std::string target = writeprogram({}) + ".chained";
    asmresult b = assemble("    print \"B\"\n    end\n");
    ASSERT_TRUE(b.errors.empty());
    FILE* f = std::fopen(target.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(b.file.data(), 1, b.file.size(), f);
    std::fclose(f);
    const std::string handler = "paint:\n    chain \"" + target + "\"\n    return\n";
    // From INPUT's wait, and between decoded statements (a chain of LETs
    // and IFs that the handler interrupts).
    testinputrequests = {0};
    testkeys = "typed\r";
    EXPECT_EQ(0, runlisting("    onpaint paint\n    input s:1\n    print \"after\"\n    end\n" +
                            handler));
    EXPECT_EQ("B\n", testoutput);
    EXPECT_EQ("typed\r", testkeys);  // INPUT never read its line
    EXPECT_EQ(0, handlerdepth);
    EXPECT_EQ(0, paintflag);

    testrequests = {{1, 0}};
    EXPECT_EQ(0, runlisting(R"(
    onpaint paint
    print "a"
    let 1, i:1
top:
    let [add.i 0, i:1, 1] ti:0, i:1
    if [lt.i 0, i:1, 100] ti:0, done
    goto top
done:
    print "old"
    end
)" + handler));
    testrequests.clear();
    EXPECT_EQ("a\nB\n", testoutput);
    std::remove(target.c_str());
}

TEST(Heaps, GrowingStringHeapKeepsEveryValueUntil501)
{
    // Values built by concatenation into array elements, 30 bytes each,
    // until the heap has grown to its limit. The heap moves at each growth.
    const std::string program = R"(
    let "0123456789", s:1
    dim 5, 0, 2000
    let 0, i:1
top:
    let [add.f 0, "abcdefghijklmnopqrst", s:1] ts:0, sa:0(i:1)
    let [add.i 0, i:1, 1] ti:0, i:1
    goto top
)";
    heapsgrow = true;
    int status = runlisting(program);
    heapsgrow = false;
    EXPECT_EQ(501, status);
    EXPECT_GE(svdatamax, 60000u);
    EXPECT_GE(testsvgrowths, 10);
    EXPECT_GE(testfreegrowths, 1);  // the array did not fit in 1000 bytes
    const int stored = runtimeintvars[1];
    EXPECT_GT(stored, 1000);
    const arrayheader& a = arrayindex[0];
    for (int k = 0; k < stored; ++k) {
        uint8_t buf[strbufsize];
        int32_t len = readdescriptor(freespace, a.apointer + 3 + 6 * k, false, buf);
        ASSERT_EQ("abcdefghijklmnopqrst0123456789", std::string(reinterpret_cast<char*>(buf), len))
            << "element " << k;
    }
    // A heap of fixed size stops with the string store's own error.
    status = runlisting(program);
    EXPECT_TRUE(status == 241 || status == 525) << status;
    EXPECT_EQ(65535u, svdatamax);
}

TEST(Heaps, DimGrowsTheVariableAreaAndReports524AtItsLimit)
{
    const std::string program = R"(
    dim 7, 0, 20000
    print 1
    dim 7, 1, 20000
    print 2
    dim 7, 2, 20000
    print 3
    end
)";
    heapsgrow = true;
    EXPECT_EQ(524, runlisting(program));
    heapsgrow = false;
    EXPECT_EQ(2, testfreegrowths);
    EXPECT_NE(std::string::npos, testoutput.find(" 2 \n runtime error 524 at "));
    EXPECT_EQ(0, arrayindex[2].atype);
    EXPECT_EQ(524, runlisting(program));
    EXPECT_NE(std::string::npos, testoutput.find(" 1 \n runtime error 524 at "));
}

}  // namespace
