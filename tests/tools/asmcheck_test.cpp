// kkasm's operand checks: each statement's operands are checked against the
// kinds it takes, a missing or wrong one is named, errors come in line
// order, and an unknown mnemonic gets the nearest one suggested. Files kkdis
// prints (damaged ones included) must still assemble.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/stmtinfo.h"
#include "tools/listing.h"

using namespace kklisting;

namespace {

std::string errtext(const asmresult& r)
{
    std::string o;
    for (const diag& d : r.errors) o += std::to_string(d.line) + ": " + d.msg + "\n";
    return o;
}

}  // namespace

// Wrong listings and the one message each gives (the whole text).
TEST(OperandChecks, WrongListingsAndMessages)
{
    struct {
        const char* text;
        int line;
        const char* msg;
    } cases[] = {
        {"    locate 1, 2\n", 1,
         "locate needs 3 operands (row, column, cursor); the cursor is missing"},
        {"    locate 1, 2, 1, 4\n", 1, "locate takes 3 operands (row, column, cursor)"},
        {"    close\n", 1, "close needs 1 operand (file number); the file number is missing"},
        {"    let 1\n", 1,
         "let needs 2 operands (source, destination); the destination is missing"},
        {"    let \"abc\", i:0\n", 1, "let: a string cannot go into integer variable i:0"},
        {"    let 5, s:1\n", 1, "let: a number cannot go into string variable s:1"},
        {"    let [add.i 0, i:1, 1] ti:0, ls:2\n", 1,
         "let: a number cannot go into local string variable ls:2"},
        {"    lset \"a\", ia:0(1)\n", 1,
         "lset: a string cannot go into integer array element ia:0(1)"},
        {"    input 5\n", 1, "input needs a variable, not the constant 5"},
        {"    read \"x\"\n", 1, "read needs a variable, not the literal \"x\""},
        {"    let 1, fn:rnd\n", 1,
         "let needs a variable for the destination, not the function fn:rnd"},
        {"    dim 7, 0\n", 1, "dim needs at least one upper bound"},
        {"    dim 7, 0, \"ten\"\n", 1, "dim needs a number for upper bound 1, not \"ten\""},
        {"    chain 5\n", 1, "chain needs a string for the file name, not 5"},
        {"    open 1, 1, 128, 3, 0, 0\n", 1, "open needs a string for the file name, not 1"},
        {"    locate \"a\", 1, 1\n", 1, "locate needs a number for the row, not \"a\""},
        {"\n    if s:1, x\nx:\n", 2, "if needs a number for the condition, not s:1"},
        {"    for 1, 10, 1, 5, x\nx:\n", 1,
         "for needs a variable for the loop variable, not the constant 5"},
        {"    for 1, 10, 1, s:0, x\nx:\n", 1,
         "for needs a numeric loop variable, not string variable s:0"},
        {"x:\n    loopfoot 1, x, s:1\n", 2, "loopfoot needs a number for operand 3, not s:1"},
        {"    PRINT 1\n", 1, "unknown statement PRINT (did you mean print?)"},
        {"    prnt 1\n", 1, "unknown statement prnt (did you mean print?)"},
        {"    Locate 1, 1, 1\n", 1, "unknown statement Locate (did you mean locate?)"},
        {"    xyzzyq\n", 1, "unknown statement xyzzyq"},
    };
    for (const auto& c : cases) {
        asmresult r = assemble(c.text);
        ASSERT_EQ(r.errors.size(), 1u) << c.text << errtext(r);
        EXPECT_TRUE(r.file.empty());
        EXPECT_EQ(r.errors[0].line, c.line) << c.text;
        EXPECT_EQ(r.errors[0].msg, c.msg) << c.text;
    }
}

// Forms that look wrong but that programs and kkdis rely on.
TEST(OperandChecks, AcceptedForms)
{
    const char* ok[] = {
        "    let \"XY\", fn:mid$(s:1, 2, 3)\n",  // assignment to MID$
        "    using 7\n",                         // a number is an empty format
        "    let ref:31:0, i:0\n",               // explicit references are not checked
        ".unchecked\n    let \"abc\", i:0\n    input 5\n    dim 7, 0\n",
        ".rawimage\n    input 5\n",  // raw forms kkdis falls back to
        "    let fn:left$(s:1, 2), sa:0(i:1)\n    input ts:0\n    let 1, ti:0\n",
        "    for 1, 10, 1, la:0(2), x\nx:\n",
    };
    for (const char* t : ok) EXPECT_TRUE(assemble(t).errors.empty()) << t << errtext(assemble(t));
}

// Every statement with a plain layout names all of its operands, one per
// layout letter, when they are all missing.
TEST(OperandChecks, EveryStatementNamesItsOperands)
{
    for (int c = 0; c < 256; c++) {
        const stmtinfo& si = stmttable[c];
        if (!si.name || !*si.layout || (si.layout[0] >= 'A' && si.layout[0] <= 'Z')) continue;
        asmresult r = assemble(std::string("    ") + si.name + "\n");
        ASSERT_EQ(r.errors.size(), 1u) << si.name;
        const std::string& m = r.errors[0].msg;
        size_t n = std::string(si.layout).size();
        std::string head = std::string(si.name) + " needs " + std::to_string(n) + " operand";
        EXPECT_EQ(m.rfind(head, 0), 0u) << m;
        size_t open = m.find('('), close = m.find(')');
        ASSERT_NE(close, std::string::npos) << m;
        std::string names = m.substr(open + 1, close - open - 1);
        size_t commas = 0;
        for (size_t i = 0; (i = names.find(", ", i)) != std::string::npos; i++) commas++;
        EXPECT_EQ(commas + 1, n) << m;
        EXPECT_EQ(names.find("operand "), std::string::npos) << "unnamed operand: " << m;
    }
}

// Errors come out in line order, an undefined label among the others.
TEST(OperandChecks, ErrorsInLineOrder)
{
    asmresult r =
        assemble("    goto nowhere\n    frob\n    input 5\n    print 1 2\n    let \"a\", i:0\n");
    ASSERT_EQ(r.errors.size(), 5u) << errtext(r);
    for (int i = 0; i < 5; i++) EXPECT_EQ(r.errors[size_t(i)].line, i + 1) << errtext(r);
    EXPECT_EQ(r.errors[0].msg, "undefined label 'nowhere'");
}

// A program file whose statements mix kinds (as a damaged file may) is
// printed by kkdis in a form that kkasm takes back, giving the same bytes.
TEST(OperandChecks, DisassembledMismatchesStillAssemble)
{
    asmresult a =
        assemble(".unchecked\n    let \"abc\", i:0\n    input 5\n    locate s:1, \"x\", 1\n");
    ASSERT_TRUE(a.errors.empty()) << errtext(a);
    std::string l = disassemble(a.file);
    asmresult b = assemble(l);
    EXPECT_TRUE(b.errors.empty()) << errtext(b) << l;
    EXPECT_EQ(b.file, a.file) << l;
}
