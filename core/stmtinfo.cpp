// The statement code table and the expression operators (both from the list
// in stmtlist.h) and the built-in function table.
#include "stmtinfo.h"

#include <array>

namespace {

struct row {
    uint8_t code;
    stmtinfo info;
};

// Each KK_STMT row of stmtlist.h expands to one entry here; its name and handler arguments are
// dropped.
constexpr row rows[] = {
#define KK_STMT(code, name, mnemonic, layout, handler, flags, what) \
    {code, {mnemonic, layout, what, flags}},
#include "stmtlist.h"
};

// Runs at compile time; a code with no row keeps a value-initialised entry whose name is nullptr,
// the mark of an unused code, and a code listed twice would keep its later row.
constexpr std::array<stmtinfo, 256> buildstmts()
{
    std::array<stmtinfo, 256> t{};
    for (const row& r : rows) t[r.code] = r.info;
    return t;
}

struct frow {
    uint8_t id;
    funcinfo info;
};

// Built-in functions; each reads nargs bare operand references after its own.
constexpr frow frows[] = {
    {1, {"asc", 1}},          {3, {"int", 1}},        {5, {"len", 1}},
    {11, {"val", 1}},         {12, {"csrlin", 0}},    {13, {"pos", 1}},
    {15, {"rnd", 0}},         {18, {"eof", 1}},       {19, {"freemem", 0}},
    {20, {"timer", 0}},       {21, {"ostype", 0}},    {22, {"instr3", 3}},
    {23, {"instr", 2}},       {24, {"abs", 1}},       {25, {"fix", 1}},
    {26, {"loc", 1}},         {27, {"comstat", 1}},   {28, {"mouseon", 0}},
    {29, {"mousex", 0}},      {30, {"mousey", 0}},    {31, {"mouseb", 0}},
    {32, {"point", 2}},       {33, {"point1", 1}},    {34, {"fontmetric", 1}},
    {35, {"system", 1}},      {36, {"textwidth", 1}}, {37, {"cos", 1}},
    {38, {"sin", 1}},         {39, {"tan", 1}},       {40, {"atn", 1}},
    {41, {"bmpheader", 2}},   {42, {"bmpcolors", 2}}, {100, {"inkey$", 0}},
    {101, {"chr$", 1}},       {102, {"right$", 2}},   {103, {"left$", 2}},
    {104, {"mid$", 3}},       {105, {"str$", 1}},     {106, {"string$", 2}},
    {107, {"space$", 1}},     {108, {"time$", 0}},    {109, {"date$", 0}},
    {110, {"dirnext$", 0}},   {111, {"dir$", 1}},     {112, {"dirattr$", 2}},
    {113, {"ucase$", 1}},     {114, {"tab", 1}},      {115, {"input$", 1}},
    {116, {"finput$", 2}},    {117, {"font$", 1}},    {118, {"command$", 0}},
    {119, {"dlgresult$", 1}}, {120, {"curdir$", 0}},  {121, {"curdirof$", 1}},
};

constexpr std::array<funcinfo, 256> buildfuncs()
{
    std::array<funcinfo, 256> t{};
    // Every id first gets {nullptr, -1}, so an id missing from frows, such as 2 or 14, reads as
    // not a built-in.
    for (auto& f : t) f = {nullptr, -1};
    for (const frow& r : frows) t[r.id] = r.info;
    return t;
}

}  // namespace

const std::array<stmtinfo, 256> stmttable = buildstmts();
const std::array<funcinfo, 256> functable = buildfuncs();

// The bound 14 has to equal the number of KK_EXPROP rows: fewer rows leave entries with code 0 and
// a null name, more rows fail to compile.
const exprop exprops[14] = {
#define KK_EXPROP(code, name, mnemonic) {code, mnemonic},
#include "stmtlist.h"
};

// Linear search of the 14 operators; for example 217 gives "ge" and 0 gives nullptr.
const char* exprname(uint8_t code)
{
    for (const exprop& e : exprops)
        if (e.code == code) return e.name;
    return nullptr;
}

// The mask in isstringtype marks exactly the string types.
static_assert([] {
    // Checks every t from -300 to 299, so negative codes, the 64..127 band and 253 are all
    // covered; with 253, num 99 must give false and num 100 true.
    for (int t = -300; t < 300; ++t)
        for (int num : {0, 99, 100})
            if (isstringtype(t, num) != (t == 2 || t == 66 || t == 5 || t == 69 || t == 31 ||
                                         t == 33 || (t == 253 && num >= 100)))
                return false;
    return true;
}());
