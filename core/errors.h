// Run-time error numbers and the one route every failure takes.
// Numbers below 1000 always stop the program; 1000 and above can be trapped
// (error mode 5) into single-precision variable 0.
#pragma once
#include <cstdint>
#include <string>

enum rterr : int {
    // loader
    E_ALLOCSTREAM = 220,
    E_ALLOCLIT = 223,
    E_ALLOCFREESPACE = 224,
    E_ALLOCSV = 226,
    E_ALLOCSSV = 227,
    E_ALLOCHEAP = 229,
    E_FILEREAD = 235,
    E_ALLOCTABLE = 236,
    // string store
    E_HEAPSEARCH_ASTR = 241,
    E_HEAPNEXT_STRA = 242,
    E_HEAPSEARCH_STRA = 243,
    E_HEAPSEARCH_TEMP = 244,
    E_HEAPNEXT_TEMP = 245,
    E_STRVARNUM = 511,
    E_TEMPDEST = 513,
    E_TEMPSRC = 514,
    E_LITNUM = 522,
    E_HEAPNEXT_ASTR = 525,
    E_HEAPLIMIT = 501,  // a string heap that grows cannot grow further
    E_NUMASSTRING = 600,
    // operands
    E_STEMPNUM = 515,
    E_STRVAR = 516,
    E_DIMCOUNT = 523,
    E_DIMSPACE = 524,
    // control flow and calls
    E_RETURN = 526,
    E_ENDSUB = 529,
    E_CALLDEPTH = 530,
    E_ARGCOUNT = 531,
    // our own bounds checks on numbers a program file carries
    E_BADINDEX = 532,    // an array index outside its bounds
    E_BADOPERAND = 533,  // a variable, constant, temporary or slot number outside its table
    E_BADADDRESS = 534,  // a jump target or stream read outside the statement stream
    E_FORDEPTH = 535,    // more than 49 nested FOR loops
    E_GOSUBDEPTH = 536,  // more than 50 pending GOSUBs
    E_BADFUNC = 537,     // a user function number outside the function table
    E_NEXTNOFOR = 538,   // NEXT with no FOR loop active
    E_FUNCNEST = 539,    // built-in function references nested more than 64 deep
    E_UNUSEDCODE = 999,
    // trappable
    E_ASCEMPTY = 1004,  // ASC of the empty string
    E_DIVZERO = 1005,
    E_NODATA = 1006,
    E_STRRANGE = 1048,  // LEFT$, RIGHT$ count or MID$ start beyond the string
    // files and directories
    E_OPENINPUT = 1000,     // OPEN for input: the file cannot be opened
    E_PASTEND = 1001,       // input past the end of a file; FIELD or PUT after a short GET
    E_BADFILENUM = 1002,    // no open file has the number
    E_READFAIL = 1003,      // a read failed before the end of the file
    E_FILEOPEN = 1007,      // OPEN of a number that is open
    E_TOOMANYFILES = 1008,  // OPEN with every file table entry in use
    E_OPENFAIL = 1009,      // OPEN: the file cannot be opened or created
    E_NOTINPUT = 1010,      // the file is not open for this kind of reading
    E_NOTOUTPUT = 1011,     // PRINT # or WRITE # to a file not open for output
    E_FUNCFILENUM = 1012,   // EOF, LOC, INPUT$: no open file has the number
    E_WRITEFAIL = 1013,     // a write to a file, the printer or a serial port failed (disk full)
    E_RMDIR = 1014,
    E_MKDIR = 1015,
    E_KILL = 1016,
    E_FILEMEM = 1017,    // no memory for a record buffer
    E_FIELDTYPE = 1018,  // FIELD target is not a string
    E_FIELDLONG = 1019,  // FIELD past the record length
    E_RECZERO = 1020,    // GET or PUT of record or position 0
    E_COMDEVICE = 1021,  // Windows: a serial port cannot be opened, read or set
    E_CHDIR = 1045,
    E_CHDRIVE = 1046,
    E_FIELDCOUNT = 1050,  // FIELD beyond the 128 descriptors of a file
    E_FIELDWIDTH = 1051,  // FIELD width negative or above the work buffer
    E_RECLEN = 1052,      // OPEN of a random file: record length negative or too long
    // dialogs
    E_DLGMEMORY = 1044,    // no memory for a dialog, or its box too large to save
    E_DLGCONTROLS = 1060,  // a dialog description with more than 20 controls
    E_DLGKEYWORD = 1061,   // a dialog description line with no known keyword
    E_DLGID = 1062,        // a dialog control id outside 1..255
    E_DLGLINES = 1063,     // a dialog line count below 0 or beyond the array's end
    E_DLGBOX = 1064,       // a dialog box that does not fit on the screen
    // buttons
    E_BUTTONSFULL = 1022,  // create button: all 20 slots in use
    // menu bar
    E_MENUSAVE = 527,   // no room to save the screen under a drop-down
    E_MENUFULL = 1055,  // add a menu item: the menu already has 10 items
    E_MENUWIDE = 1056,  // define the menu bar: the titles do not fit on one row
    // graphics
    E_BADCOLOR = 237,     // COLOR in the two-colour mode
    E_SCREENMODE = 1023,  // SCREEN: no such mode, or not on this adapter
    E_GETARRAY = 1025,    // graphics GET into something that is no numeric array element
    E_PUTARRAY = 1026,    // graphics PUT from something that is no numeric array element
    E_TEXTMODE = 1028,    // a drawing statement on the text screen
    E_FORECOLOR = 1029,   // COLOR above the highest colour of the mode
    E_IMAGEROOM = 1053,   // graphics GET: the image does not fit in the rest of the array
    E_IMAGEDATA = 1054,   // graphics PUT: the array holds no image that fits in it
    E_NOTYET = 1070,      // a statement this runtime does not have yet (wkkl150)
    // BMP files
    E_BMPCOMPRESSION = 1033,  // LOADBITMAP: a compression other than none, RLE8, RLE4
    E_BMPSHORT = 1035,        // LOADBITMAP: the file ends inside the pixel data
    E_BMPHEADER = 1036,       // LOADBITMAP: header size not 40, a delta code, a form not drawn
    E_BMPMEMORY = 1037,       // STOREBITMAP: no memory for the header block
    E_BMPQUERY = 1038,        // BMP queries: no such file, or not a long-integer array
    E_BMPNOTBMP = 1039,       // BMP queries: the file does not start with "BM"
    E_MATH = 2000,
};

// Thrown to end the program: every way out (END, a fatal error, a closed
// window, a timeout) unwinds to the host, which returns `code` as the exit
// status. Never thrown for a trapped error.
struct rtstop {
    int code;
};

// The error that ended the run (number 0 for none), kept for the host's
// one-line report after the front end has closed. pos is the statement
// stream position of a run-time error, -1 for a loader error; why says what
// the loader could not do (empty when it has nothing to add).
struct rtfailure {
    int number = 0;
    int32_t pos = -1;
    std::string why;
};
extern rtfailure lastfailure;

// Reports run-time error n: stores it into single variable 0 and returns when
// it is trapped; otherwise prints the report, waits, cleans up and throws rtstop.
void displayrterror(int n);

// A fatal error (below 1000): reported like any other, never returns.
[[noreturn]] void rtfatal(int n);

// Loader failure: prints "Error #n" and throws rtstop{n} (no cleanup wait);
// why, when given, says what failed (see rtfailure).
[[noreturn]] void kkerror(int n, std::string why = {});

// Releases what the runtime holds: closes files, stops sound, restores the screen.
void cleanup();

// Ends the program normally or with the given code after cleanup.
[[noreturn]] void rtexit(int code);
