// INPUT # and LINE INPUT # into variables, and the functions that report on
// an open file: EOF, LOC and INPUT$. The byte readers are in seqread.cpp.
#include "core.h"
#include "dosservices.h"
#include "files.h"
#include "funcargs.h"
#include "functions.h"
#include "personality.h"
#include "print.h"

namespace {

// A target read from the stream: its reference and where its index
// references lie, so they can be read again when the value is stored.
struct target {
    int type = 0, number = 0;
    uint16_t indices = 0, after = 0;
};

target readtarget()
{
    target t;
    readref(&t.type, &t.number);
    t.indices = runpoint;
    if (isarraytype(t.type)) pointtoarrayelement(t.type, t.number);
    t.after = runpoint;
    return t;
}

bool isstringtarget(int t)
{
    return t == T_STR || t == T_LSTR || t == T_STRA || t == T_LSTRA;
}

bool isnumtarget(int t)
{
    switch (t & ~64) {
        case T_SNG:
        case T_SNGA:
        case T_INT:
        case T_INTA:
        case T_LNG:
        case T_LNGA:
            return true;
        default:
            return false;
    }
}

void storetext(const target& t, const std::string& s)
{
    runpoint = t.indices;
    storestring(t.type, t.number, reinterpret_cast<const uint8_t*>(s.data()),
                static_cast<int32_t>(s.size()));
    runpoint = t.after;
}

void storenumber(const target& t, double v)
{
    runpoint = t.indices;
    putdata(t.type, t.number, v);
    runpoint = t.after;
}

// The selected file, checked for sequential input; -1 after reporting.
int inputentry()
{
    int i = findfcb(currentfile);
    if (i < 0) {
        displayrterror(E_BADFILENUM);
        return -1;
    }
    if (fcbs[i].opentype != FM_INPUT) {
        displayrterror(E_NOTINPUT);
        return -1;
    }
    if (fcbs[i].eofstatus == 1) {
        displayrterror(E_PASTEND);
        return -1;
    }
    return i;
}

// A line from the keyboard for an entry open on the console, read with the
// INPUT line editor (stype as rtinputstring takes it); the cursor then goes
// to a new line, as DOS echoed the Enter.
std::string conline(int stype)
{
    uint8_t line[256];
    int n = rtinputstring(line, stype);
    docrlf(bottomrow);
    return std::string(reinterpret_cast<const char*>(line), static_cast<size_t>(n));
}

}  // namespace

void rtfinput(int)
{
    target t = readtarget();
    int i = inputentry();
    if (i < 0) return;
    bool numeric = isnumtarget(t.type);
    std::string item;
    // The console gives one item per statement, as keyboard INPUT does.
    if (fcbs[i].fdevice == DOSDEV_CON) item = conline(isstringtarget(t.type) ? 1 : 0);
    // An abandoned item (end of the data or a failed read) leaves the target as it was.
    else if (int e = finputitem(fcbs[i], numeric, item)) {
        displayrterror(e);
        return;
    }
    if (isstringtarget(t.type))
        storetext(t, item);
    else if (numeric)
        storenumber(t, dosatof(item.c_str()));
}

void rtflineinput(int)
{
    target t = readtarget();
    int i = inputentry();
    if (i < 0) return;
    std::string line;
    int e = 0;
    if (fcbs[i].fdevice == DOSDEV_CON)
        line = conline(2);
    else
        e = flineitem(fcbs[i], line);
    if (e) line.clear();
    if (isstringtarget(t.type)) storetext(t, line);
    if (e) displayrterror(e);
}

void rtfeof(int id, double* value, uint8_t* buf, int32_t* len)
{
    int n = toint16(readfuncnumber());
    *value = 0;
    *len = 0;
    buf[0] = 0;
    int i = findfcb(n);
    if (i < 0) {
        displayrterror(E_FUNCFILENUM);
        return;
    }
    const fcblayout& f = fcbs[i];
    if (id == 18) {
        *value = f.eofstatus == 1 ? -1 : 0;
    } else if (f.opentype == FM_COM) {
        *value = comloc(i);
    } else if (f.filenumber) {
        long pos = std::ftell(f.filenumber);
        *value = pos < 0 ? 0 : static_cast<double>(pos);
    }
}

void rtfinputd(int id, double* value, uint8_t* buf, int32_t* len)
{
    *value = 0;
    *len = 0;
    buf[0] = 0;
    int count = toint16(readfuncnumber());
    if (id == 115) return;
    // The file number is always read, so the stream stays in step also for
    // a count of 0.
    int n = toint16(readfuncnumber());
    if (count == 0) return;
    int i = findfcb(n);
    if (i < 0) {
        displayrterror(E_FUNCFILENUM);
        return;
    }
    // Disk files deliver nothing; serial ports deliver what they received,
    // at most a string's worth.
    if (fcbs[i].opentype == FM_COM)
        *len = cominput(count < maxstringlen ? count : maxstringlen, i, buf);
}
