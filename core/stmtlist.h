// The statement codes, named once: one row per code in code order, from which
// come the code names (stmtinfo.h), the mnemonics and operand layouts of
// kkasm and kkdis (stmttable), the statement loop's handler table and its
// break points (execute.cpp) and the statements that run decoded.
//
// KK_STMT(code, name, mnemonic, layout, handler, flags, what)
//   name      ST_name is the code's name in the source
//   mnemonic  the listing's name for it (kkasm, kkdis)
//   layout    the operands in stream order, letters as in stmtinfo.h
//   handler   the function that runs it, called with the code:
//             skipoperands: its operands are read and it has no effect here;
//             inloop: the statement loop's own switch runs it
//   flags     SF_BREAK: a Ctrl-Break check point (the platform is asked in
//             first); SF_DECODED: runs from its decoded form unless decoding
//             is off (the handler runs it then)
//   what      one line for kkdis
// Codes without a row are unused: the loop stops with error 999.
//
// KK_EXPROP(code, name, mnemonic): the expression operators (OP_name).
//
// Include with KK_STMT and/or KK_EXPROP defined; both are undefined after.
// clang-format off
#ifndef KK_STMT
#define KK_STMT(code, name, mnemonic, layout, handler, flags, what)
#endif
#ifndef KK_EXPROP
// The file has no include guard, so each include expands the rows again; a macro the includer
// leaves undefined expands to nothing, which lets stmtinfo.h take only the KK_STMT rows for one
// enum and only the KK_EXPROP rows for the other, and the #undef at the end means every include
// must define its macros afresh.
#define KK_EXPROP(code, name, mnemonic)
#endif

// Codes with no row here are 9, 54 to 60, 62 to 199, 203 to 205, 208, 216 to 220, 233 and 253 to
// 255. Rows sharing a handler, such as FIELD and FIELDNEXT with rtfield, are told apart by the
// code the handler receives. A layout is read letter by letter: LINE's "biibiiibi" is a byte, two
// integer operands, a byte, three integer operands, a byte and one more integer operand.
KK_STMT(  0, END,           "end",           "",                 inloop,          0,                    "end of program")
KK_STMT(  1, ONCLOSE,       "onclose",       "a",                onclose,         0,                    "register the ON CLOSE handler")
KK_STMT(  2, CHAIN,         "chain",         "s",                chainstmt,       0,                    "CHAIN to another program file")
KK_STMT(  3, FIELD,         "field",         "iv",               rtfield,         0,                    "FIELD, first field of the statement")
KK_STMT(  4, FIELDNEXT,     "fieldnext",     "iv",               rtfield,         0,                    "FIELD, further field")
KK_STMT(  5, PUTREC,        "putrec",        "in",               rtput,           0,                    "PUT # with a record number")
KK_STMT(  6, PUTRECT,       "putrect",       "ins",              rtput,           0,                    "PUT # with a record number and a text")
KK_STMT(  7, GETREC,        "getrec",        "in",               rtget,           0,                    "GET # with a record number")
KK_STMT(  8, GETRECV,       "getrecv",       "inv",              rtget,           0,                    "GET # with a record number into a variable")
KK_STMT( 10, SETCOM,        "setcom",        "is",               rtsetcom,        0,                    "serial port settings")
KK_STMT( 11, BUTTON,        "button",        "siiiiiiiiii",      buttonstmt,      0,                    "create a button")
KK_STMT( 12, DELBUTTON,     "delbutton",     "i",                buttonopstmt,    0,                    "remove a button")
KK_STMT( 13, MARKBUTTON,    "markbutton",    "i",                buttonopstmt,    0,                    "set a radio or check marker")
KK_STMT( 14, UNMARKBUTTON,  "unmarkbutton",  "i",                buttonopstmt,    0,                    "clear a radio or check marker")
KK_STMT( 15, SCROLLAREA,    "scrollarea",    "iiii",             scrollstmt,      0,                    "set the scroll area")
KK_STMT( 16, MENUBAR,       "menubar",       "ssssssiiiis",      menubarstmt,     0,                    "define the menu bar")
KK_STMT( 17, MENUITEM,      "menuitem",      "isi",              menuitemstmt,    0,                    "add a menu item")
KK_STMT( 18, MENUGREY,      "menugrey",      "i",                menugreystmt,    0,                    "grey out menu items")
KK_STMT( 19, MENUENABLE,    "menuenable",    "i",                menugreystmt,    0,                    "enable menu items")
KK_STMT( 20, SCREEN,        "screen",        "iiii",             screenstmt,      0,                    "SCREEN")
KK_STMT( 21, LINE,          "line",          "biibiiibi",        linestmt,        SF_BREAK|SF_DECODED,  "LINE")
KK_STMT( 22, COLOR,         "color",         "g",                colorstmt,       0,                    "COLOR with one colour")
KK_STMT( 23, CIRCLE,        "circle",        "biininnn",         circlestmt,      SF_BREAK,             "CIRCLE")
KK_STMT( 24, PAINT,         "paint",         "biigig",           paintstmt,       0,                    "PAINT")
KK_STMT( 25, PSET,          "pset",          "biii",             psetstmt,        SF_BREAK|SF_DECODED,  "PSET")
KK_STMT( 26, PRESET,        "preset",        "biii",             psetstmt,        SF_BREAK|SF_DECODED,  "PRESET")
KK_STMT( 27, GGET,          "gget",          "biibiig",          getgstmt,        0,                    "graphics GET")
KK_STMT( 28, GPUT,          "gput",          "biigb",            putgstmt,        SF_BREAK,             "graphics PUT")
KK_STMT( 29, POSITION,      "position",      "iiiii",            positionstmt,    0,                    "window position")
KK_STMT( 30, MKFONT,        "mkfont",        "iiiiiiiiiiiiiis",  createfontstmt,  0,                    "create a font")
KK_STMT( 31, ONPAINT,       "onpaint",       "a",                onpaint,         0,                    "register the ON PAINT handler")
KK_STMT( 32, PALETTE,       "palette",       "ig",               palettestmt,     SF_BREAK,             "PALETTE")
KK_STMT( 33, RANDOMIZE,     "randomize",     "n",                rtrandomize,     0,                    "RANDOMIZE")
KK_STMT( 34, SELFONT,       "selfont",       "i",                selfontstmt,     0,                    "select a font")
KK_STMT( 35, LOADBMP,       "loadbmp",       "siiiiiiiiii",      loadbmpstmt,     0,                    "load a bitmap file")
KK_STMT( 36, STOREBMP,      "storebmp",      "isiiiiii",         storebmpstmt,    0,                    "store a bitmap file")
KK_STMT( 37, SHELL,         "shell",         "s",                rtshell,         0,                    "SHELL")
KK_STMT( 38, SOUND,         "sound",         "ii",               soundstmt,       0,                    "SOUND")
KK_STMT( 39, MKBITMAP,      "mkbitmap",      "iiii",             mkbitmapstmt,    0,                    "create an off-screen bitmap")
KK_STMT( 40, SELBITMAP,     "selbitmap",     "i",                selbitmapstmt,   0,                    "select a bitmap")
KK_STMT( 41, COPYBITS,      "copybits",      "iiiiiiiig",        copybitsstmt,    SF_BREAK,             "copy bitmap bits")
KK_STMT( 42, DIALOG,        "dialog",        "giiiiig",          dialogstmt,      0,                    "dialog")
KK_STMT( 43, CHDRIVE,       "chdrive",       "s",                rtdirstuff,      0,                    "change the current drive")
KK_STMT( 44, CHDIR,         "chdir",         "s",                rtdirstuff,      0,                    "change the current directory")
KK_STMT( 45, OPENDLG,       "opendlg",       "gggg",             filedlgstmt,     0,                    "open-file dialog")
KK_STMT( 46, SAVEDLG,       "savedlg",       "gggg",             filedlgstmt,     0,                    "save-file dialog")
KK_STMT( 47, LOOPHEAD,      "loophead",      "H",                inloop,          0,                    "loop head test")
KK_STMT( 48, LOOPFOOT,      "loopfoot",      "F",                inloop,          0,                    "loop foot test")
KK_STMT( 49, LEAVE,         "leave",         "a",                inloop,          0,                    "jump leaving loops")
KK_STMT( 50, GOTO,          "goto",          "a",                inloop,          0,                    "GOTO")
KK_STMT( 51, CALL,          "call",          "C",                proccallstmt,    0,                    "CALL a SUB")
KK_STMT( 52, ENDSUB,        "endsub",        "",                 procendsubstmt,  0,                    "END SUB")
KK_STMT( 53, ENDFUNC,       "endfunc",       "",                 inloop,          0,                    "leave the statement loop (end of a FUNCTION body)")
KK_STMT( 61, LET,           "let",           "gv",               assignment,      SF_DECODED,           "assignment")
KK_STMT(200, PRINT,         "print",         "g",                printitem,       SF_BREAK|SF_DECODED,  "PRINT item, new line after it")
KK_STMT(201, LEAVE2,        "leave2",        "a",                inloop,          0,                    "jump leaving loops")
KK_STMT(202, IF,            "if",            "ia",               ifstmt,          SF_DECODED,           "IF: continue when -1, else jump")
KK_STMT(206, PRINTS,        "prints",        "g",                printitem,       SF_BREAK|SF_DECODED,  "PRINT item, nothing after it")
KK_STMT(207, DIM,           "dim",           "D",                dimstmt,         0,                    "DIM")
KK_STMT(209, PRINTC,        "printc",        "g",                printitem,       SF_BREAK|SF_DECODED,  "PRINT item, next print zone after it")
KK_STMT(210, INPUT,         "input",         "v",                procinput,       SF_BREAK,             "INPUT to a variable, last item")
KK_STMT(211, PRINTLN,       "println",       "",                 printnone,       0,                    "PRINT with no items")
KK_STMT(212, GOSUB,         "gosub",         "a",                procgosub,       SF_DECODED,           "GOSUB")
KK_STMT(213, RETURN,        "return",        "",                 inloop,          SF_DECODED,           "RETURN")
KK_STMT(214, STOP,          "stop",          "",                 inloop,          0,                    "STOP and END")
KK_STMT(215, LOCATE,        "locate",        "iii",              locatestmt,      0,                    "LOCATE row, column, cursor")
KK_STMT(221, CLS,           "cls",           "",                 clsstmt,         0,                    "CLS")
KK_STMT(222, BEEP,          "beep",          "",                 beepstmt,        0,                    "BEEP")
KK_STMT(223, DATA,          "data",          "T",                procdata,        0,                    "DATA")
KK_STMT(224, RESTORE,       "restore",       "a",                restorestmt,     0,                    "RESTORE")
KK_STMT(225, READ,          "read",          "v",                rtfread,         0,                    "READ")
KK_STMT(226, USING,         "using",         "s",                rtprintu,        SF_BREAK,             "PRINT USING format")
KK_STMT(227, USINGC,        "usingc",        "g",                rtprintuc,       SF_BREAK,             "PRINT USING item, another follows")
KK_STMT(228, COLOR2,        "color2",        "gi",               colorstmt,       0,                    "COLOR with two colours")
KK_STMT(229, OPEN,          "open",          "siibbb",           rtopen,          0,                    "OPEN")
KK_STMT(230, USINGL,        "usingl",        "g",                rtprintuc,       SF_BREAK,             "PRINT USING item, the last")
KK_STMT(231, CLOSE,         "close",         "i",                rtclose,         0,                    "CLOSE")
KK_STMT(232, FPRINT,        "fprint",        "g",                printitem,       0,                    "PRINT # item, line end after it")
KK_STMT(234, FPRINTS,       "fprints",       "g",                printitem,       0,                    "PRINT # item, nothing after it")
KK_STMT(235, FPRINTC,       "fprintc",       "g",                printitem,       0,                    "PRINT # item, next print zone after it")
KK_STMT(236, FILE,          "file",          "i",                selectfile,      0,                    "select the file for the next file statement")
KK_STMT(237, INPUTC,        "inputc",        "v",                procinput,       SF_BREAK,             "INPUT to a variable, more items follow")
KK_STMT(238, FINPUT,        "finput",        "v",                rtfinput,        0,                    "INPUT # item")
KK_STMT(239, FOR,           "for",           "nnnra",            inloop,          0,                    "FOR")
KK_STMT(240, NEXT,          "next",          "",                 nextstmt,        SF_DECODED,           "NEXT")
KK_STMT(241, LPON,          "lpon",          "",                 printeron,       0,                    "printer output on")
KK_STMT(242, ERRMODE,       "errmode",       "i",                errmode,         0,                    "error mode: 5 traps, 7 stops")
KK_STMT(243, FLINEINPUT,    "flineinput",    "v",                rtflineinput,    0,                    "LINE INPUT #")
KK_STMT(244, GETNEXT,       "getnext",       "i",                rtget,           0,                    "GET # without a record number")
KK_STMT(245, PUTNEXT,       "putnext",       "i",                rtput,           0,                    "PUT # without a record number")
KK_STMT(246, MKDIR,         "mkdir",         "s",                rtfilestuff,     0,                    "make a directory")
KK_STMT(247, RMDIR,         "rmdir",         "s",                rtfilestuff,     0,                    "remove a directory")
KK_STMT(248, KILL,          "kill",          "s",                rtfilestuff,     0,                    "delete a file")
KK_STMT(249, LPOFF,         "lpoff",         "",                 printeroff,      0,                    "printer output off")
KK_STMT(250, WRITE,         "write",         "g",                printitem,       0,                    "WRITE # item, line end after it")
KK_STMT(251, WRITEC,        "writec",        "g",                printitem,       0,                    "WRITE # item, comma after it")
KK_STMT(252, LSET,          "lset",          "gv",               assignment,      0,                    "padded assignment to a field string")

// Expression operators. The comparisons give -1 or 0; OR and AND work on
// 16-bit integers.
KK_EXPROP( 42, MUL,  "mul")
KK_EXPROP( 43, ADD,  "add")   // also concatenates two strings
KK_EXPROP( 45, SUB,  "sub")
KK_EXPROP( 47, DIV,  "div")
KK_EXPROP( 92, IDIV, "idiv")
KK_EXPROP( 94, POW,  "pow")
KK_EXPROP( 60, LT,   "lt")
KK_EXPROP( 61, EQ,   "eq")
KK_EXPROP( 62, GT,   "gt")
KK_EXPROP(217, GE,   "ge")
KK_EXPROP(219, LE,   "le")
KK_EXPROP(220, NE,   "ne")
KK_EXPROP(216, OR,   "or")
KK_EXPROP(218, AND,  "and")
// clang-format on

#undef KK_STMT
#undef KK_EXPROP
