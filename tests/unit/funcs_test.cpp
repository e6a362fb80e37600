// The built-in functions, the MID$ statement and PRINT USING run through the
// statement loop with hand-made streams (the program tests cover the rest).
#include <gtest/gtest.h>

#include "core/core.h"
#include "image.h"
#include "testpersonality.h"

namespace {

std::string run(testimage& im)
{
    int status = runprogram(writeprogram(im.bytes()));
    return testoutput + (status ? "[" + std::to_string(status) + "]" : "");
}

TEST(Funcs, MidStatementAndFunctionResults)
{
    testimage im;
    im.nstring = 1;
    im.nsingle = 1;
    im.iconst = {2, 3, 4, 5};
    im.literals = {"ABCDE", "XY", "WXYZ"};
    im.stream = {
        61, 255, 254, 31, 0, 0, 255, 254, 2, 0, 0,                          // A$ = "ABCDE"
        61, 255, 254, 31, 0, 1, 255, 254, 253, 0, 104, 2, 0, 0, 8, 0, 0, 8, 0, 1,  // MID$(A$,2,3)="XY"
        200, 255, 254, 2, 0, 0,                                             // PRINT A$
        61, 255, 254, 31, 0, 0, 255, 254, 2, 0, 0,
        61, 255, 254, 31, 0, 2, 255, 254, 253, 0, 104, 2, 0, 0, 8, 0, 2, 8, 0, 3,  // MID$(A$,4,5)="WXYZ"
        200, 255, 254, 2, 0, 0,
        200, 255, 254, 253, 0, 103, 2, 0, 0, 8, 0, 0,                       // PRINT LEFT$(A$, 2)
        0};
    EXPECT_EQ(run(im), "AXYDE\nABCWX\nAB\n");
}

TEST(Funcs, PrintUsingSetsTheFormatAndFillsFields)
{
    testimage im;
    im.nsingle = 1;
    im.sconst = {"12.5", "-9.96"};
    im.literals = {"Total: $###.##", "x##.#y"};
    im.stream = {
        226, 255, 254, 31, 0, 0,  // PRINT USING "Total: $###.##"; 12.5
        230, 255, 254, 1, 0, 0,
        226, 255, 254, 31, 0, 1,  // PRINT USING "x##.#y"; -9.96, 12.5
        227, 255, 254, 1, 0, 1,
        230, 255, 254, 1, 0, 0,   // the format is used up: nothing
        0};
    EXPECT_EQ(run(im), "Total: $ 12.50\nx-10.y\n");
}

TEST(Funcs, TrappedErrorsLeaveTheShownResults)
{
    testimage im;
    im.nsingle = 2;
    im.iconst = {5, 4};
    im.sconst = {"1E17"};
    im.literals = {"", "ABC"};
    im.stream = {
        242, 255, 254, 8, 0, 0,                      // error mode 5
        200, 255, 254, 253, 0, 1, 31, 0, 0,          // ASC("") traps 1004, gives 0
        200, 255, 254, 3, 0, 0,
        200, 255, 254, 253, 0, 103, 31, 0, 1, 8, 0, 1,  // LEFT$("ABC", 4): 1048, empty
        200, 255, 254, 3, 0, 0,
        200, 255, 254, 253, 0, 38, 1, 0, 0,          // SIN(1E17): total loss, 0
        200, 255, 254, 3, 0, 0,
        0};
    EXPECT_EQ(run(im), " 0 \n 1004 \n\n 1048 \n 0 \n 2005 \n");
}

}  // namespace
