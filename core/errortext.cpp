// The table of error meanings: one row per number the runtime can report.
#include "errortext.h"

#include "errors.h"

namespace {

// One row ties an error number to its short text; n is compared with the number errortext is asked
// for, and text points to a string literal.
struct errorrow {
    int n;
    const char* text;
};

// The rows are not sorted by number, because errortext scans them all, so a new row may go
// anywhere. A number the runtime reports but that has no row here is described as "unknown error".
// Only E_MATH + 1 to E_MATH + 5 have rows, so E_MATH itself (2000) has no text of its own.
const errorrow rows[] = {
    {E_ALLOCSTREAM, "no memory for the statement stream"},
    {E_ALLOCLIT, "no memory for the literal table"},
    {E_ALLOCFREESPACE, "no memory for the array heap"},
    {E_ALLOCSV, "no memory for the string variables"},
    {E_ALLOCSSV, "no memory for the temporary strings"},
    {E_ALLOCHEAP, "no memory for the string heap"},
    {E_FILEREAD, "the program file cannot be read"},
    {E_ALLOCTABLE, "no memory for a run-time table"},
    {E_BADCOLOR, "COLOR in the two-colour mode"},
    {E_HEAPSEARCH_ASTR, "string heap full (string array element)"},
    {E_HEAPNEXT_STRA, "string heap full (string variable)"},
    {E_HEAPSEARCH_STRA, "string heap full (string variable)"},
    {E_HEAPSEARCH_TEMP, "string heap full (temporary string)"},
    {E_HEAPLIMIT, "string heap full (it cannot grow further)"},
    {E_HEAPNEXT_TEMP, "string heap full (temporary string)"},
    {E_STRVARNUM, "string variable number out of range"},
    {E_TEMPDEST, "bad temporary string target"},
    {E_TEMPSRC, "bad temporary string source"},
    {E_STEMPNUM, "temporary string number out of range"},
    {E_STRVAR, "a string where a number belongs"},
    {E_LITNUM, "literal number out of range"},
    {E_DIMCOUNT, "wrong number of array dimensions"},
    {E_DIMSPACE, "no room for the array"},
    {E_HEAPNEXT_ASTR, "string heap full (string array element)"},
    {E_RETURN, "RETURN without GOSUB"},
    {E_ENDSUB, "END SUB outside a SUB"},
    {E_CALLDEPTH, "SUB and FUNCTION calls nested too deep"},
    {E_ARGCOUNT, "wrong number of arguments"},
    {E_BADINDEX, "array index out of bounds"},
    {E_BADOPERAND, "operand number outside its table"},
    {E_BADADDRESS, "address outside the statement stream"},
    {E_FORDEPTH, "FOR loops nested too deep"},
    {E_GOSUBDEPTH, "GOSUBs nested too deep"},
    {E_BADFUNC, "function number outside the function table"},
    {E_NEXTNOFOR, "NEXT without FOR"},
    {E_FUNCNEST, "functions nested too deep"},
    {E_NUMASSTRING, "a number where a string belongs"},
    {E_UNUSEDCODE, "statement code not in use"},
    {E_OPENINPUT, "file not found"},
    {E_PASTEND, "input past end of file"},
    {E_BADFILENUM, "bad file number"},
    {E_READFAIL, "file read failed"},
    {E_ASCEMPTY, "ASC of an empty string"},
    {E_DIVZERO, "division by zero"},
    {E_NODATA, "out of DATA"},
    {E_FILEOPEN, "file already open"},
    {E_TOOMANYFILES, "too many files"},
    {E_OPENFAIL, "file cannot be opened"},
    {E_NOTINPUT, "file not open for input"},
    {E_NOTOUTPUT, "file not open for output"},
    {E_FUNCFILENUM, "bad file number in a function"},
    {E_WRITEFAIL, "write failed (disk full?)"},
    {E_RMDIR, "RMDIR failed"},
    {E_MKDIR, "MKDIR failed"},
    {E_KILL, "KILL failed"},
    {E_FILEMEM, "no memory for a record buffer"},
    {E_FIELDTYPE, "FIELD of something that is not a string"},
    {E_FIELDLONG, "FIELD past the record length"},
    {E_RECZERO, "record number 0"},
    {E_COMDEVICE, "serial port cannot be opened or set"},
    {E_BUTTONSFULL, "all 20 button slots are in use"},
    {E_MENUSAVE, "no memory to save the screen under a menu"},
    {E_MENUFULL, "too many items in a menu"},
    {E_MENUWIDE, "menu titles do not fit on the bar"},
    {E_SCREENMODE, "no such screen mode"},
    {E_GETARRAY, "graphics GET needs a numeric array"},
    {E_PUTARRAY, "graphics PUT needs a numeric array"},
    {E_TEXTMODE, "drawing on the text screen"},
    {E_FORECOLOR, "colour out of range"},
    {E_NOTYET, "statement not available in this runtime yet"},
    {E_BMPCOMPRESSION, "bitmap compression not supported"},
    {E_BMPSHORT, "bitmap file ends early"},
    {E_BMPHEADER, "bitmap header not supported"},
    {E_BMPMEMORY, "no memory for the bitmap"},
    {E_BMPQUERY, "bitmap query failed"},
    {E_BMPNOTBMP, "not a bitmap file"},
    {E_CHDIR, "CHDIR failed"},
    {E_CHDRIVE, "CHDRIVE failed"},
    {E_STRRANGE, "string position out of range"},
    {E_FIELDCOUNT, "too many FIELD entries"},
    {E_FIELDWIDTH, "bad FIELD width"},
    {E_RECLEN, "bad record length"},
    {E_DLGMEMORY, "no memory for the dialog"},
    {E_DLGCONTROLS, "too many dialog controls"},
    {E_DLGKEYWORD, "unknown dialog control"},
    {E_DLGID, "dialog control id out of range"},
    {E_DLGLINES, "dialog lines missing"},
    {E_DLGBOX, "dialog box does not fit on the screen"},
    {E_IMAGEROOM, "image does not fit in the array"},
    {E_IMAGEDATA, "array holds no image that fits"},
    {E_MATH + 1, "maths argument out of range"},
    {E_MATH + 2, "maths singularity"},
    {E_MATH + 3, "maths overflow"},
    {E_MATH + 4, "maths underflow"},
    {E_MATH + 5, "total loss of precision"},
};

}  // namespace

// The pointer returned always refers to a string literal with static storage, so the caller keeps
// it as long as it likes and never frees it.
const char* errortext(int n)
{
    // A linear scan of about a hundred rows, returning the first row whose number matches. For
    // example, errortext(1005) stops at the E_DIVZERO row and returns "division by zero".
    for (const errorrow& r : rows)
        if (r.n == n) return r.text;
    // Reached for any number with no row: zero, negative numbers, 2000, or a new error code left
    // out of the table.
    return "unknown error";
}
