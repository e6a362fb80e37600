// Expressions, assignments and conversions, arrays: run small statement
// streams on a loaded image and read the state tables.
#include <gtest/gtest.h>

#include <cmath>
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
bytes instr(int op, int mode, int d, bytes l, bytes r)
{
    bytes o = {static_cast<uint8_t>(op), static_cast<uint8_t>(mode), static_cast<uint8_t>(d)};
    o.insert(o.end(), l.begin(), l.end());
    o.insert(o.end(), r.begin(), r.end());
    return o;
}
bytes cat(std::initializer_list<bytes> parts)
{
    bytes o;
    for (auto& p : parts) o.insert(o.end(), p.begin(), p.end());
    return o;
}
bytes block(std::initializer_list<bytes> instrs)
{
    bytes o = {255};
    for (auto& i : instrs) o.insert(o.end(), i.begin(), i.end());
    o.push_back(254);
    return o;
}
const bytes empty = {255, 254};

class Core : public ::testing::Test {
protected:
    testimage im;
    void SetUp() override
    {
        im.nint = 9;
        im.nsingle = 9;
        im.nlong = 3;
        im.nstring = 3;
        im.narrays = 3;
        im.iconst = {0, 1, 2, 7, 32767, -7, 3, 65537, 5};
        im.sconst = {"2.9", "-2.9", "40000.7", "0.5", "3.5", " 1.0E+00"};
        im.literals = {"ABC", "ABD"};
    }
    // Loads the image with the given stream and runs it; returns the exit status.
    int run(const bytes& stream)
    {
        im.stream = stream;
        return runprogram(writeprogram(im.bytes()));
    }
    // Loads only, then runs `stream` bytes through evaluate().
    void load()
    {
        im.stream = {0};
        resetstate();
        readrt(writeprogram(im.bytes()).c_str(), 0);
    }
    void eval(const bytes& b)
    {
        runtime = b;
        runtime.push_back(0);
        runtime.push_back(0);
        exprcachereset();  // the stream was replaced behind the loader's back
        runpoint = 0;
        evaluate();
    }
};

TEST_F(Core, LoaderFillsEveryField)
{
    im.title = "Twenty-nine characters title!";
    im.rect[0] = 2, im.rect[1] = 3, im.rect[2] = 70, im.rect[3] = 20;
    im.funcs = {{0x1234, 67}};
    im.common[0] = 2;
    im.firstdata = 0xFFF0;  // sign-extended when loaded
    load();
    EXPECT_STREQ("Twenty-nine characters title!", windowname.data());
    EXPECT_EQ(2, leftcol);
    EXPECT_EQ(3, toprow);
    EXPECT_EQ(70, rightcol);
    EXPECT_EQ(20, bottomrow);
    EXPECT_EQ(0x1234, rtuserfuncs[0].rtfhaddress);
    EXPECT_EQ(67, rtuserfuncs[0].rtfhtype);
    EXPECT_EQ(2, endcomint);
    EXPECT_EQ(10, numruntimeintvars);
    EXPECT_EQ(260, maxruntimeintvars);
    EXPECT_EQ(260u, runtimedvars.size());
    EXPECT_EQ(254u, runtimelongvars.size());
    EXPECT_EQ(253, svindexmax);
    EXPECT_EQ(4, runtimesubs[0].strold);
    EXPECT_EQ(3, runtimesubs[0].intaold);
    EXPECT_EQ(1, runtimeintc[7]);  // 65537 keeps its low 16 bits
    EXPECT_FLOAT_EQ(2.9f, runtimefloatc[0]);
    EXPECT_EQ(-16, firstdatapointer);
    EXPECT_EQ(11, runpointmax);
}

TEST_F(Core, EmptyImageLoadsAndEnds)
{
    std::vector<uint8_t> zeros(200, 0);
    EXPECT_EQ(0, runprogram(writeprogram(zeros)));
    EXPECT_EQ(0, run({}));
    EXPECT_EQ(235, runprogram("/nonexistent/prog.exe"));
    EXPECT_EQ("Error #235\n", testoutput);
}

TEST_F(Core, ImageCutBeforeItsStreamIsRefusedACutStreamRuns)
{
    bytes b = im.bytes();
    b.resize(60);  // cut inside the COMMON records
    EXPECT_EQ(235, runprogram(writeprogram(b)));
    EXPECT_NE(std::string::npos, lastfailure.why.find("ends inside its header")) << lastfailure.why;
    // A stream of END (code 0) and two more bytes, cut after the END:
    // what is there runs, and the zero bytes after it end the run.
    im.stream = {0, 0, 0};
    b = im.bytes();
    b.resize(b.size() - 2);
    EXPECT_EQ(0, runprogram(writeprogram(b)));
    EXPECT_NE(std::string::npos, loadwarning.find("(1 of its 3 bytes are there)")) << loadwarning;
}

TEST_F(Core, IntegerInstructions)
{
    load();
    struct {
        int op;
        int a, b;
        int want;
    } cases[] = {
        {43, 4, 1, -32768},  // 32767 + 1 wraps
        {92, 5, 2, -3},      // -7 \ 2 truncates toward zero
        {47, 3, 2, 3},       // 7 / 2
        {45, 1, 3, -6},     {42, 3, 2, 14}, {60, 1, 2, -1},  {61, 1, 2, 0},  {62, 3, 2, -1},
        {217, 2, 2, -1},    {219, 3, 2, 0}, {220, 1, 2, -1}, {216, 3, 1, 7}, {218, 5, 2, 0},
    };
    for (auto& c : cases) {
        eval(block({instr(c.op, 1, 5, ref(8, c.a), ref(8, c.b))}));
        EXPECT_EQ(c.want, istatementarea[5]) << "op " << c.op;
    }
    eval(block({instr(94, 1, 6, ref(8, 2), ref(8, 6))}));  // 2 ^ 3
    EXPECT_EQ(8, istatementarea[6]);
    EXPECT_DOUBLE_EQ(8.0, statementarea[6]);
}

TEST_F(Core, FloatingInstructionsFollowTheIntegerTypeSets)
{
    load();
    runtimeintvars[1] = 7;
    runtimeintvars[2] = 2;
    runtimedvars[1] = 7;
    // 7 / 2 with two global integer variables: integer result.
    eval(block({instr(47, 0, 0, ref(6, 1), ref(6, 2))}));
    EXPECT_EQ(3, istatementarea[0]);
    // Single or local integer (70) on the left: floating result.
    eval(block({instr(47, 0, 1, ref(3, 1), ref(6, 2))}));
    EXPECT_DOUBLE_EQ(3.5, statementarea[1]);
    eval(block({instr(47, 0, 2, ref(70, 1), ref(6, 2))}));
    EXPECT_DOUBLE_EQ(3.5, statementarea[2]);
    // add int var + int const: integer; multiply: floating; add with type 70: floating.
    eval(block({instr(43, 0, 3, ref(6, 1), ref(8, 1))}));
    EXPECT_EQ(8, istatementarea[3]);
    eval(block({instr(42, 0, 4, ref(6, 1), ref(8, 1))}));
    EXPECT_DOUBLE_EQ(7.0, statementarea[4]);
    eval(block({instr(43, 0, 5, ref(70, 1), ref(8, 1))}));
    EXPECT_DOUBLE_EQ(8.0, statementarea[5]);
    // 2 ^ 0.5
    eval(block({instr(94, 0, 6, ref(8, 2), ref(1, 3))}));
    EXPECT_NEAR(1.41421356, statementarea[6], 1e-7);
    // Strings compare: ABC < ABD.
    eval(block({instr(60, 0, 7, ref(31, 0), ref(31, 1))}));
    EXPECT_EQ(-1, istatementarea[7]);
    // An empty block changes nothing.
    istatementarea[8] = 42;
    eval(empty);
    EXPECT_EQ(42, istatementarea[8]);
}

TEST_F(Core, DivisionByZeroTrappedAndUntrapped)
{
    // error mode 5; f:1 = 10 / 0; stop
    bytes prog = cat({{242},
                      empty,
                      ref(8, 8) /* 5 */,
                      {61},
                      block({instr(47, 0, 0, ref(1, 4), ref(8, 0))}),
                      ref(32, 0),
                      empty,
                      ref(3, 1),
                      {214}});
    EXPECT_EQ(0, run(prog));
    EXPECT_FLOAT_EQ(1005.0f, runtimedvars[0]);
    EXPECT_FLOAT_EQ(0.0f, runtimedvars[1]);
    // Error mode 7: reported, exit status 1005.
    prog[5] = 6;  // error mode 3 means 7
    EXPECT_EQ(1005, run(prog));
    EXPECT_NE(std::string::npos, testoutput.find(" runtime error 1005 at "));
}

TEST_F(Core, AssignmentsConvertAsTheRuntimeDoes)
{
    load();
    auto let = [&](bytes src, bytes dst) {
        runtime = cat({{61}, empty, src, empty, dst, {0, 0}});
        exprcachereset();
        runpoint = 0;
        execute(0);
    };
    let(ref(8, 3), ref(3, 0));  // integer constant to single
    EXPECT_FLOAT_EQ(7.0f, runtimedvars[0]);
    let(ref(1, 0), ref(6, 1));  // 2.9 to integer: 2
    EXPECT_EQ(2, runtimeintvars[1]);
    let(ref(1, 1), ref(6, 1));  // -2.9: -2
    EXPECT_EQ(-2, runtimeintvars[1]);
    let(ref(1, 2), ref(6, 1));  // 40000.7: low 16 bits of 40000
    EXPECT_EQ(-25536, runtimeintvars[1]);
    let(ref(1, 0), ref(10, 1));  // to long
    EXPECT_EQ(2, runtimelongvars[1]);
    let(ref(31, 0), ref(2, 1));  // literal to string variable
    uint8_t buf[strbufsize];
    double v;
    int32_t len, off;
    getdata(2, 1, &v, buf, &len, &off);
    EXPECT_EQ(3, len);
    // Error mode statement: 6 sets 7, 5 sets 5.
    runtime = cat({{242}, empty, ref(8, 8), {0, 0}});
    exprcachereset();
    runpoint = 0;
    execute(0);
    EXPECT_EQ(5, debuglevel);
}

TEST_F(Core, ArraysLayoutOffsetsAndChecks)
{
    // DIM integer array 0 with bounds 2 and 3; element (1, 2) = 5; (2, 3) = 7.
    bytes dim = cat({{207, 7, 0, 0, 2}, empty, ref(8, 2), empty, ref(8, 6)});
    bytes set12 = cat({{61}, empty, ref(8, 8), empty, ref(7, 0), {2}, ref(8, 1), ref(8, 2)});
    bytes set23 = cat({{61}, empty, ref(8, 3), empty, ref(7, 0), {2}, ref(8, 2), ref(8, 6)});
    EXPECT_EQ(0, run(cat({dim, set12, set23, {214}})));
    const arrayheader& a = arrayindex[0];
    EXPECT_EQ(7, a.atype);
    EXPECT_EQ(0, a.apointer);
    EXPECT_EQ(30, a.aend);  // 6 header bytes + 12 elements of 2
    EXPECT_EQ(2, a.adimensions);
    EXPECT_EQ(0, freespace[1]);
    EXPECT_EQ(2, freespace[2]);
    EXPECT_EQ(3, freespace[5]);
    EXPECT_EQ(5, freespace[6 + 12]);  // (1 * 4 + 2) * 2
    EXPECT_EQ(7, freespace[6 + 22]);  // the last element
    EXPECT_EQ(30, freepointer);

    // Three dimensions 1, 1, 1: (0, 1, 0) is element 2, (1, 0, 0) element 4.
    bytes dim3 = cat({{207, 4, 0, 1, 3}, empty, ref(8, 1), empty, ref(8, 1), empty, ref(8, 1)});
    bytes s010 =
        cat({{61}, empty, ref(8, 3), empty, ref(4, 1), {3}, ref(8, 0), ref(8, 1), ref(8, 0)});
    bytes s100 =
        cat({{61}, empty, ref(8, 8), empty, ref(4, 1), {3}, ref(8, 1), ref(8, 0), ref(8, 0)});
    EXPECT_EQ(0, run(cat({dim3, s010, s100, {214}})));
    float f;
    std::memcpy(&f, &freespace[9 + 2 * 4], 4);
    EXPECT_FLOAT_EQ(7.0f, f);
    std::memcpy(&f, &freespace[9 + 4 * 4], 4);
    EXPECT_FLOAT_EQ(5.0f, f);

    // DIM with a bound of 2.9 gives bound 2.
    EXPECT_EQ(0, run(cat({{207, 7, 0, 0, 1}, empty, ref(1, 0), {214}})));
    EXPECT_EQ(2, freespace[2]);
    EXPECT_EQ(3 + 6, arrayindex[0].aend);

    // Wrong index count: 523; index past the bound: 532; no DIM: 533.
    EXPECT_EQ(523,
              run(cat({dim, {61}, empty, ref(8, 1), empty, ref(7, 0), {1}, ref(8, 1), {214}})));
    EXPECT_EQ(
        532,
        run(cat(
            {dim, {61}, empty, ref(8, 1), empty, ref(7, 0), {2}, ref(8, 6), ref(8, 1), {214}})));
    EXPECT_EQ(533, run(cat({{61}, empty, ref(8, 1), empty, ref(7, 2), {0}, {214}})));
    // An array too large for the variable area: 524.
    EXPECT_EQ(524, run(cat({{207, 4, 0, 0, 2}, empty, ref(8, 4), empty, ref(8, 4), {214}})));
}

TEST_F(Core, BadNumbersInTheStreamAreFatalErrors)
{
    struct {
        bytes prog;
        int want;
    } cases[] = {
        {{9}, 999},                                               // unused statement code
        {{255}, 999},                                             // above 252
        {cat({{61}, empty, ref(8, 99), empty, ref(3, 0)}), 533},  // constant number past the pool
        {cat({{61}, empty, ref(8, 1), empty, ref(6, 5000)}),
         533},                                                    // variable number past the table
        {cat({{61}, empty, ref(31, 7), empty, ref(2, 0)}), 522},  // literal number past the table
        {cat({{61}, empty, ref(2, 9000), empty, ref(2, 0)}),
         516},                          // string variable past the table
        {{50, 0, 0, 0x7f, 0xff}, 534},  // GOTO outside the stream
        {{61, 255}, 534},               // statement cut off
        {{213}, 526},                   // RETURN without GOSUB
        {{240}, 538},                   // NEXT without FOR
        {{52}, 529},                    // END SUB without CALL
    };
    for (auto& c : cases) EXPECT_EQ(c.want, run(c.prog)) << testoutput;
}

}  // namespace
