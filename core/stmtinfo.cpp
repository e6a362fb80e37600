// The statement code table, the built-in function table and the expression
// operators. One row per code; the comment column says what it does.
#include "stmtinfo.h"

#include <array>

namespace {

struct row {
    uint8_t code;
    stmtinfo info;
};

constexpr row rows[] = {
    {0, {"end", "", "end of program"}},
    {1, {"onclose", "a", "register the ON CLOSE handler"}},
    {2, {"chain", "s", "CHAIN to another program file"}},
    {3, {"field", "iv", "FIELD, first field of the statement"}},
    {4, {"fieldnext", "iv", "FIELD, further field"}},
    {5, {"putrec", "in", "PUT # with a record number"}},
    {6, {"putrect", "ins", "PUT # with a record number and a text"}},
    {7, {"getrec", "in", "GET # with a record number"}},
    {8, {"getrecv", "inv", "GET # with a record number into a variable"}},
    {10, {"setcom", "is", "serial port settings"}},
    {11, {"button", "siiiiiiiiii", "create a button"}},
    {12, {"delbutton", "i", "remove a button"}},
    {13, {"markbutton", "i", "set a radio or check marker"}},
    {14, {"unmarkbutton", "i", "clear a radio or check marker"}},
    {15, {"scrollarea", "iiii", "set the scroll area"}},
    {16, {"menubar", "ssssssiiiis", "define the menu bar"}},
    {17, {"menuitem", "isi", "add a menu item"}},
    {18, {"menugrey", "i", "grey out menu items"}},
    {19, {"menuenable", "i", "enable menu items"}},
    {20, {"screen", "iiii", "SCREEN"}},
    {21, {"line", "biibiiibi", "LINE"}},
    {22, {"color", "g", "COLOR with one colour"}},
    {23, {"circle", "biininnn", "CIRCLE"}},
    {24, {"paint", "biigig", "PAINT"}},
    {25, {"pset", "biii", "PSET"}},
    {26, {"preset", "biii", "PRESET"}},
    {27, {"gget", "biibiig", "graphics GET"}},
    {28, {"gput", "biigb", "graphics PUT"}},
    {29, {"position", "iiiii", "window position"}},
    {30, {"mkfont", "iiiiiiiiiiiiiis", "create a font"}},
    {31, {"onpaint", "a", "register the ON PAINT handler"}},
    {32, {"palette", "ig", "PALETTE"}},
    {33, {"randomize", "n", "RANDOMIZE"}},
    {34, {"selfont", "i", "select a font"}},
    {35, {"loadbmp", "siiiiiiiiii", "load a bitmap file"}},
    {36, {"storebmp", "isiiiiii", "store a bitmap file"}},
    {37, {"shell", "s", "SHELL"}},
    {38, {"sound", "ii", "SOUND"}},
    {39, {"mkbitmap", "iiii", "create an off-screen bitmap"}},
    {40, {"selbitmap", "i", "select a bitmap"}},
    {41, {"copybits", "iiiiiiiig", "copy bitmap bits"}},
    {42, {"dialog", "giiiiig", "dialog"}},
    {43, {"chdrive", "s", "change the current drive"}},
    {44, {"chdir", "s", "change the current directory"}},
    {45, {"opendlg", "gggg", "open-file dialog"}},
    {46, {"savedlg", "gggg", "save-file dialog"}},
    {47, {"loophead", "H", "loop head test"}},
    {48, {"loopfoot", "F", "loop foot test"}},
    {49, {"leave", "a", "jump leaving loops"}},
    {50, {"goto", "a", "GOTO"}},
    {51, {"call", "C", "CALL a SUB"}},
    {52, {"endsub", "", "END SUB"}},
    {53, {"endfunc", "", "leave the statement loop (end of a FUNCTION body)"}},
    {61, {"let", "gv", "assignment"}},
    {200, {"print", "g", "PRINT item, new line after it"}},
    {201, {"leave2", "a", "jump leaving loops"}},
    {202, {"if", "ia", "IF: continue when -1, else jump"}},
    {206, {"prints", "g", "PRINT item, nothing after it"}},
    {207, {"dim", "D", "DIM"}},
    {209, {"printc", "g", "PRINT item, next print zone after it"}},
    {210, {"input", "v", "INPUT to a variable, last item"}},
    {211, {"println", "", "PRINT with no items"}},
    {212, {"gosub", "a", "GOSUB"}},
    {213, {"return", "", "RETURN"}},
    {214, {"stop", "", "STOP and END"}},
    {215, {"locate", "iii", "LOCATE row, column, cursor"}},
    {221, {"cls", "", "CLS"}},
    {222, {"beep", "", "BEEP"}},
    {223, {"data", "T", "DATA"}},
    {224, {"restore", "a", "RESTORE"}},
    {225, {"read", "v", "READ"}},
    {226, {"using", "s", "PRINT USING format"}},
    {227, {"usingc", "g", "PRINT USING item, another follows"}},
    {228, {"color2", "gi", "COLOR with two colours"}},
    {229, {"open", "siibbb", "OPEN"}},
    {230, {"usingl", "g", "PRINT USING item, the last"}},
    {231, {"close", "i", "CLOSE"}},
    {232, {"fprint", "g", "PRINT # item, line end after it"}},
    {234, {"fprints", "g", "PRINT # item, nothing after it"}},
    {235, {"fprintc", "g", "PRINT # item, next print zone after it"}},
    {236, {"file", "i", "select the file for the next file statement"}},
    {237, {"inputc", "v", "INPUT to a variable, more items follow"}},
    {238, {"finput", "v", "INPUT # item"}},
    {239, {"for", "nnnra", "FOR"}},
    {240, {"next", "", "NEXT"}},
    {241, {"lpon", "", "printer output on"}},
    {242, {"errmode", "i", "error mode: 5 traps, 7 stops"}},
    {243, {"flineinput", "v", "LINE INPUT #"}},
    {244, {"getnext", "i", "GET # without a record number"}},
    {245, {"putnext", "i", "PUT # without a record number"}},
    {246, {"mkdir", "s", "make a directory"}},
    {247, {"rmdir", "s", "remove a directory"}},
    {248, {"kill", "s", "delete a file"}},
    {249, {"lpoff", "", "printer output off"}},
    {250, {"write", "g", "WRITE # item, line end after it"}},
    {251, {"writec", "g", "WRITE # item, comma after it"}},
    {252, {"lset", "gv", "padded assignment to a field string"}},
};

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
    {1, {"asc", 1}},       {3, {"int", 1}},        {5, {"len", 1}},
    {11, {"val", 1}},      {12, {"csrlin", 0}},    {13, {"pos", 1}},
    {15, {"rnd", 0}},      {18, {"eof", 1}},       {19, {"freemem", 0}},
    {20, {"timer", 0}},    {21, {"ostype", 0}},    {22, {"instr3", 3}},
    {23, {"instr", 2}},    {24, {"abs", 1}},       {25, {"fix", 1}},
    {26, {"loc", 1}},      {27, {"comstat", 1}},   {28, {"mouseon", 0}},
    {29, {"mousex", 0}},   {30, {"mousey", 0}},    {31, {"mouseb", 0}},
    {32, {"point", 2}},    {33, {"point1", 1}},    {34, {"fontmetric", 1}},
    {35, {"system", 1}},   {36, {"textwidth", 1}}, {37, {"cos", 1}},
    {38, {"sin", 1}},      {39, {"tan", 1}},       {40, {"atn", 1}},
    {41, {"bmpheader", 2}}, {42, {"bmpcolors", 2}}, {100, {"inkey$", 0}},
    {101, {"chr$", 1}},    {102, {"right$", 2}},   {103, {"left$", 2}},
    {104, {"mid$", 3}},    {105, {"str$", 1}},     {106, {"string$", 2}},
    {107, {"space$", 1}},  {108, {"time$", 0}},    {109, {"date$", 0}},
    {110, {"dirnext$", 0}}, {111, {"dir$", 1}},    {112, {"dirattr$", 2}},
    {113, {"ucase$", 1}},  {114, {"tab", 1}},      {115, {"input$", 1}},
    {116, {"finput$", 2}}, {117, {"font$", 1}},    {118, {"command$", 0}},
    {119, {"dlgresult$", 1}}, {120, {"curdir$", 0}}, {121, {"curdirof$", 1}},
};

constexpr std::array<funcinfo, 256> buildfuncs()
{
    std::array<funcinfo, 256> t{};
    for (auto& f : t) f = {nullptr, -1};
    for (const frow& r : frows) t[r.id] = r.info;
    return t;
}

}  // namespace

const std::array<stmtinfo, 256> stmttable = buildstmts();
const std::array<funcinfo, 256> functable = buildfuncs();

const exprop exprops[14] = {
    {42, "mul"}, {43, "add"}, {45, "sub"}, {47, "div"}, {92, "idiv"}, {94, "pow"},
    {60, "lt"},  {61, "eq"},  {62, "gt"},  {217, "ge"}, {219, "le"},  {220, "ne"},
    {216, "or"}, {218, "and"},
};

const char* exprname(uint8_t code)
{
    for (const exprop& e : exprops)
        if (e.code == code) return e.name;
    return nullptr;
}

// The mask in isstringtype marks exactly the string types.
static_assert([] {
    for (int t = -300; t < 300; ++t)
        for (int num : {0, 99, 100})
            if (isstringtype(t, num) !=
                (t == 2 || t == 66 || t == 5 || t == 69 || t == 31 || t == 33 || (t == 253 && num >= 100)))
                return false;
    return true;
}());
