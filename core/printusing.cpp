// PRINT USING: statement 226 sets the format and writes its leading text;
// statements 227 and 230 print one item into the next field and write the
// text up to the field after it; 230 then ends the line.
#include "core.h"
#include "functions.h"
#include "personality.h"
#include "print.h"
#include "strconv.h"
#include "usingfmt.h"

// Before any format is set the format is empty (a lone end marker); a
// position outside the format is taken as its end marker.
static void checkformat()
{
    if (usingfmt.empty() || usingfmt.back() != '\n') usingfmt.assign(1, '\n');
    if (usingp < 0 || static_cast<size_t>(usingp) >= usingfmt.size())
        usingp = static_cast<int16_t>(usingfmt.size() - 1);
}

// Writes the literal text from usingp up to the next "#" or the end marker.
static void writeliteral()
{
    size_t from = static_cast<size_t>(usingp);
    size_t to = literalend(usingfmt, from);
    if (to > from)
        printstring(reinterpret_cast<const uint8_t*>(usingfmt.data()) + from,
                    static_cast<int32_t>(to - from));
    usingp = static_cast<int16_t>(to);
}

// Statement 226: the format operand; anything but text gives the empty format.
void rtprintu(int)
{
    int type, number;
    readref(&type, &number);
    uint8_t buf[strbufsize];
    double v = 0;
    int32_t len = 0, off = 0;
    buf[0] = 0;
    getdata(type, number, &v, buf, &len, &off);
    usingfmt = isstringtype(type, number) ? usingformat(buf, len) : std::string("\n");
    usingp = 0;
    writeliteral();
}

// Statements 227 and 230: one item. Text is printed whole; a number fills the
// field at usingp, or prints nothing once the format is used up.
void rtprintuc(int code)
{
    checkformat();
    usingfield f = scanfield(usingfmt, static_cast<size_t>(usingp));
    int type, number;
    readref(&type, &number);
    uint8_t buf[strbufsize];
    double v = 0;
    int32_t len = 0, off = 0;
    buf[0] = 0;
    getdata(type, number, &v, buf, &len, &off);
    checkformat();  // a function in the item may have run PRINT USING itself
    if (isstringtype(type, number)) {
        printstring(buf, len);
    } else {
        std::string out = printuinteger(singleof(v), f);
        printstring(reinterpret_cast<const uint8_t*>(out.data()), static_cast<int32_t>(out.size()));
    }
    size_t p = static_cast<size_t>(usingp);
    while (p < usingfmt.size() && isfieldbyte(static_cast<uint8_t>(usingfmt[p]))) ++p;
    usingp = static_cast<int16_t>(p);
    writeliteral();
    if (code == 230) {
        if (cprinterflag) {
            docrlf(bottomrow);
            pcurrentcol = 1;
        } else {
            pendingscroll = static_cast<int16_t>(cprint2(attribute, 10, pendingscroll));
        }
    }
}
