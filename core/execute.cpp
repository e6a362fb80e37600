// The statement loop: fetch a statement code, dispatch through the handler
// table, repeat until `done`. Handlers read their own operands. Control flow
// (jumps, IF, loops, FOR and NEXT, GOSUB and RETURN) lives here too, since it
// only moves `runpoint` and the two stacks.
#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "comsettings.h"
#include "core.h"
#include "decoded.h"
#include "dosservices.h"
#include "exprcache.h"
#include "files.h"
#include "functions.h"
#include "personality.h"
#include "print.h"

std::atomic<int> pollrequest{0};
// Statements run, for the platform's regular turn: a countdown to the next
// multiple of 4096 (one decrement a statement) and the count at the last one.
static uint32_t beatleft = 4096;
static uint32_t beatbase = 0;

uint32_t statementsrun()
{
    return beatbase + (4096 - beatleft);
}

// A 4096th statement: the platform is asked in.
[[gnu::cold, gnu::noinline]] static void beatturn()
{
    beatleft = 4096;
    beatbase += 4096;
    pollrequest.store(1, std::memory_order_relaxed);
}

// The checks before every statement, wherever it runs (the loop's dispatch
// or a decoded chain), so each statement is counted once. Every 4096
// statements the platform is asked in too, whether or not its timer has
// run: the host starts that timer only then, so a short program never pays
// for it. True when the platform must have its turn first.
[[gnu::always_inline]] static inline bool statementcheck()
{
    if (--beatleft == 0) [[unlikely]]
        beatturn();
    return pollrequest.load(std::memory_order_relaxed) || soundactive();
}

// A requested turn: the platform's check, then the handlers it has asked
// for (a host flags them only there, leaving the request set).
[[gnu::noinline]] static void pollturn()
{
    breakcheck();
    if (paintflag == 1 || closeflag == 1) handlerturn();
}

// The platform's turn between statements.
static void platformturn()
{
    if (pollrequest.load(std::memory_order_relaxed)) pollturn();
    if (soundactive()) soundcheck();
}

// ---- control flow ----

// Discards the FOR loops that a jump from `pos` to `target` leaves.
static void leaveloops(uint32_t pos, uint32_t target)
{
    while (forindex > 0) {
        const forentry& e = forstack[forindex];
        if (pos < e.foryes || pos >= e.forno) break;
        if (target >= e.foryes && target < e.forno) break;
        --forindex;
        cfor = forstack[forindex];
    }
    runpoint = checkaddress(target);
}

static void jumpout(uint16_t target)
{
    leaveloops(runpoint, target);
}

static void procfor()
{
    if (forindex + 1 >= maxfor) rtfatal(E_FORDEPTH);
    forentry e{};
    float start = static_cast<float>(numoperand());
    // The limit and the step: an integer-typed reference (a local integer,
    // 70, is not one) is kept as an integer, anything else as a single.
    auto forvalue = [](int16_t* i, float* f) {
        int t, n;
        readref(&t, &n);
        if (t == T_INT || t == T_INTA || t == T_LINTA || t == T_ICONST || t == T_ITEMP) {
            *i = fetchint(t, n);
            return uint16_t{1};
        }
        uint8_t tmp[strbufsize];
        int32_t l = 0, off = 0;
        double v = 0;
        getdata(t, n, &v, tmp, &l, &off);
        *f = static_cast<float>(v);
        return uint16_t{0};
    };
    e.fortoptype = forvalue(&e.fortopi, &e.fortop);
    e.forsteptype = forvalue(&e.forstepi, &e.forstep);
    if (!e.forsteptype) e.forstepi = e.forstep < 0 ? -1 : 1;
    e.fortype = static_cast<int16_t>(readbyte());
    e.fornumber = readword();
    e.forarraypt = runpoint;
    putdata(e.fortype, e.fornumber, start);
    e.forno = checkaddress(readaddress());
    e.foryes = runpoint;
    e.intloop = e.fortype == T_INT && e.forsteptype && e.fortoptype == 1;
    ++forindex;
    forstack[forindex] = e;
    cfor = e;
    double limit = e.fortoptype ? e.fortopi : e.fortop;
    bool skip = e.forstepi >= 0 ? limit < start : limit > start;
    if (skip) {
        runpoint = e.forno;
        --forindex;
        cfor = forstack[forindex];
    }
}

[[gnu::always_inline]] static inline void procnext()
{
    if (forindex == 0) rtfatal(E_NEXTNOFOR);
    const forentry& c = cfor;
    // The common loop: a global integer variable with an integer step and limit.
    if (c.intloop && c.fornumber < runtimeintvars.size()) {
        int16_t& v = runtimeintvars[c.fornumber];
        v = static_cast<int16_t>(v + c.forstepi);
        if (c.forstepi >= 0 ? v <= c.fortopi : v >= c.fortopi) {
            runpoint = c.foryes;
        } else {
            runpoint = c.forno;
            --forindex;
            cfor = forstack[forindex];
        }
        return;
    }
    double step = c.forsteptype ? c.forstepi : c.forstep;
    double newv;
    bool intcompare = false;
    int16_t newi = 0;
    if (c.fortype == T_SNG || c.fortype == T_LSNG) {
        size_t i = (c.fortype == T_LSNG ? lruntimedvars : 0) + c.fornumber;
        if (i >= runtimedvars.size()) rtfatal(E_BADOPERAND);
        runtimedvars[i] = static_cast<float>(runtimedvars[i] + step);
        newv = runtimedvars[i];
    } else if (c.fortype == T_INT) {
        if (c.fornumber >= runtimeintvars.size()) rtfatal(E_BADOPERAND);
        int16_t& v = runtimeintvars[c.fornumber];
        if (c.forsteptype)
            v = static_cast<int16_t>(v + c.forstepi);
        else
            v = toint16(v + static_cast<double>(c.forstep));
        newi = v;
        newv = v;
        intcompare = c.fortoptype == 1;
    } else {
        uint16_t save = runpoint;
        runpoint = static_cast<uint16_t>(c.forarraypt);
        uint8_t tmp[strbufsize];
        int32_t l = 0, off = 0;
        double v = 0;
        getdata(c.fortype, c.fornumber, &v, tmp, &l, &off);
        float sum = static_cast<float>(static_cast<float>(v) + step);
        runpoint = static_cast<uint16_t>(c.forarraypt);
        putdata(c.fortype, c.fornumber, sum);
        runpoint = save;
        newv = sum;
    }
    bool more;
    if (intcompare)
        more = c.forstepi >= 0 ? newi <= c.fortopi : newi >= c.fortopi;
    else {
        double limit = c.fortoptype ? c.fortopi : c.fortop;
        more = c.forstepi >= 0 ? !(newv > limit) : !(newv < limit);
    }
    if (more) {
        runpoint = c.foryes;
    } else {
        runpoint = c.forno;
        --forindex;
        cfor = forstack[forindex];
    }
}

static void procgosub(int)
{
    uint16_t target = readaddress();
    if (runtimegosubp >= maxgosubs) rtfatal(E_GOSUBDEPTH);
    runtimegosubs[runtimegosubp++] = runpoint;
    runpoint = checkaddress(target);
}

// Returns true when the current execute must return (the -1 marker).
static bool procreturn()
{
    if (runtimegosubp == 0) rtfatal(E_RETURN);
    int32_t r = runtimegosubs[--runtimegosubp];
    if (r == -1) return true;
    runpoint = checkaddress(static_cast<uint32_t>(r));
    return false;
}

// ---- DATA, READ, RESTORE ----

static void procdata(int)
{
    while (readbyte() != 0) {
    }
    readaddress();
}

static uint8_t databyte(int32_t p)
{
    return p >= 0 && static_cast<size_t>(p) < runtime.size() ? runtime[p] : 0;
}

static void rtfread(int)
{
    int type, number;
    readref(&type, &number);
    if (datapointer == 0) {
        uint8_t tmp[strbufsize];
        double v = 0;
        int32_t l = 0, off = 0;
        getdata(type, number, &v, tmp, &l, &off);
        displayrterror(E_NODATA);
        return;
    }
    // Items longer than 255 characters are cut to 255; the rest of the item
    // is skipped so the next READ starts at the next item.
    uint8_t item[256];
    int n = 0;
    int32_t p = datapointer;
    while (databyte(p) == ' ') ++p;
    bool quoted = databyte(p) == '"';
    if (quoted) ++p;
    for (;;) {
        uint8_t ch = databyte(p);
        if (ch == 0 || ch == '"' || (!quoted && ch == ',')) break;
        if (n < 255) item[n++] = ch;
        ++p;
        if (static_cast<size_t>(p) >= runtime.size()) break;
    }
    item[n] = 0;
    if (databyte(p) == '"') ++p;
    if (databyte(p) == ',') {
        datapointer = p + 1;
    } else {
        while (databyte(p) == ' ') ++p;
        // Skip the terminator and the two zero bytes of the link.
        p += 3;
        int32_t link = databyte(p) << 8 | databyte(p + 1);
        datapointer = link >= firstdatapointer ? link + 1 : 0;
    }
    switch (type) {
        case T_STR:
        case T_LSTR:
        case T_STRA:
        case T_LSTRA:
            storestring(type, number, item, n);
            break;
        case T_SNG:
        case T_LSNG:
        case T_SNGA:
        case T_LSNGA:
        case T_INT:
        case T_LINT:
        case T_INTA:
        case T_LINTA:
            putdata(type, number, std::strtod(reinterpret_cast<char*>(item), nullptr));
            break;
        case T_LNG:
        case T_LLNG:
        case T_LNGA:
        case T_LLNGA:
            putdata(type, number,
                    static_cast<double>(std::strtol(reinterpret_cast<char*>(item), nullptr, 10)));
            break;
        default:
            break;
    }
}

// ---- SUB and FUNCTION calls ----

struct localviews {
    uint32_t i, d, l, s, a;
};
static localviews views()
{
    return {lruntimeintvars, lruntimedvars, lruntimelongvars, lsvindex, larrayindex};
}
static void setviews(const localviews& v)
{
    lruntimeintvars = v.i;
    lruntimedvars = v.d;
    lruntimelongvars = v.l;
    lsvindex = v.s;
    larrayindex = v.a;
}

static uint8_t* stringdesc(int type, int number)
{
    uint32_t d = (type == T_LSTR ? lsvindex : 0) + 6u * static_cast<uint32_t>(number);
    if (d + 6 > svindex.size()) rtfatal(E_STRVAR);
    return &svindex[d];
}

static arrayheader& slot(int type, int number)
{
    size_t i = (type & 64 ? larrayindex : 0) + static_cast<size_t>(number);
    if (i >= arrayindex.size()) rtfatal(E_BADOPERAND);
    return arrayindex[i];
}

void proccall(int argcount, uint16_t arglist, uint16_t header, int flag)
{
    if (runtimesubindex > maxsubs - 2) rtfatal(E_CALLDEPTH);
    runpoint = checkaddress(header);
    substuff& r = runtimesubs[runtimesubindex];
    localviews caller = views();
    localviews callee{caller.i + r.intold, caller.d + r.dold, caller.l + r.lold,
                      caller.s + 6u * r.strold, caller.a + r.intaold};
    runpoint += 5;
    r.intnew = readword();
    if (callee.i + r.intnew > runtimeintvars.size()) rtfatal(E_CALLDEPTH);
    r.intanew = readword();
    r.strnew = readword();
    r.lnew = readword();
    readword();
    r.dnew = readword();
    if (callee.d + r.dnew > runtimedvars.size()) rtfatal(E_CALLDEPTH);
    if (callee.l + r.lnew > runtimelongvars.size()) rtfatal(E_CALLDEPTH);
    // String locals and array slots must fit their tables too.
    if (callee.s + 6u * r.strnew > svindex.size()) rtfatal(E_CALLDEPTH);
    if (callee.a + r.intanew > arrayindex.size()) rtfatal(E_CALLDEPTH);
    std::fill_n(runtimeintvars.begin() + callee.i, r.intnew, 0);
    std::fill_n(runtimedvars.begin() + callee.d, r.dnew, 0.0f);
    std::fill_n(runtimelongvars.begin() + callee.l, r.lnew, 0);
    r.freepoint = freepointer;
    ++runtimesubindex;
    substuff& nrec = runtimesubs[runtimesubindex];
    nrec.intold = r.intnew;
    nrec.intaold = r.intanew;
    nrec.strold = r.strnew;
    nrec.dold = r.dnew;
    nrec.lold = r.lnew;
    r.parmlist = runpoint;
    int pc = readbyte();
    if (pc != argcount) rtfatal(E_ARGCOUNT);
    uint16_t formals = runpoint;
    r.callparmlist = arglist;
    runpoint = arglist;
    uint8_t buf[strbufsize];
    for (int k = 0; k < pc; ++k) {
        setviews(caller);
        int at, an;
        if (flag == 0)
            readref(&at, &an);
        else {
            at = readbyte();
            an = readword();
        }
        double v = 0;
        int32_t len = 0, off = 0;
        getdata(at, an, &v, buf, &len, &off);
        uint16_t argend = runpoint;
        // The caller's descriptor or slot is found with the caller's views.
        uint8_t* argdesc = (at == T_STR || at == T_LSTR) ? stringdesc(at, an) : nullptr;
        arrayheader* argslot = isarraytype(at) ? &slot(at, an) : nullptr;
        setviews(callee);
        runpoint = formals;
        int ft = readbyte();
        int fn = readword();
        formals = runpoint;
        if (ft == T_LINT || ft == T_LSNG || ft == T_LLNG) {
            putdata(ft, fn, v);
        } else if (isarraytype(ft) || ft == T_STR || ft == T_LSTR) {
            if (argslot) {
                slot(ft, fn) = *argslot;
                arrayschanged();
            } else if (argdesc) {
                uint8_t* fd = stringdesc(ft, fn);
                std::copy(argdesc, argdesc + 6, fd);
            } else if (at == T_LIT) {
                putstringa(ft, fn, buf, len);
            }
        }
        runpoint = argend;
    }
    setviews(callee);
    r.creturn = runpoint;
    runpoint = formals;
}

void procendsub(int flag)
{
    if (runtimesubindex == 0) rtfatal(E_ENDSUB);
    --runtimesubindex;
    substuff& r = runtimesubs[runtimesubindex];
    localviews callee = views();
    localviews caller{callee.i - r.intold, callee.d - r.dold, callee.l - r.lold,
                      callee.s - 6u * r.strold, callee.a - r.intaold};
    uint16_t remembered = runpoint;
    runpoint = checkaddress(r.parmlist);
    int pc = readbyte();
    uint16_t formals = runpoint;
    runpoint = r.callparmlist;
    uint8_t buf[strbufsize];
    for (int k = 0; k < pc; ++k) {
        uint16_t argpos = runpoint;
        runpoint = formals;
        int ft = readbyte();
        int fn = readword();
        formals = runpoint;
        double fv = 0;
        if (ft == T_LINT || ft == T_LSNG || ft == T_LLNG) {
            int32_t len = 0, off = 0;
            getdata(ft, fn, &fv, buf, &len, &off);
        }
        uint8_t* fdesc = (ft == T_STR || ft == T_LSTR) ? stringdesc(ft, fn) : nullptr;
        arrayheader* fslot = isarraytype(ft) ? &slot(ft, fn) : nullptr;
        setviews(caller);
        runpoint = argpos;
        if (flag == 0) {
            int at, an;
            readref(&at, &an);
            if ((at == T_STR || at == T_LSTR) && fdesc) {
                uint8_t* adesc = stringdesc(at, an);
                if (adesc != fdesc) {
                    std::copy(fdesc, fdesc + 6, adesc);
                    std::fill_n(fdesc, 6, 0);
                }
            } else if (isarraytype(at) && fslot) {
                pointtoarrayelement(at, an);
                fslot->atype = 0;
                arrayschanged();
            } else {
                putdata(at, an, fv);
            }
        }
        setviews(callee);
    }
    runpoint = remembered;
    // Release the callee's string locals and local string arrays.
    static const uint8_t empty[1] = {0};
    for (uint32_t k = 0; k < r.intanew; ++k) {
        arrayheader& a = arrayindex[callee.a + k];
        if (a.atype == T_LSTRA && a.aend <= static_cast<int32_t>(freespace.size())) {
            for (int32_t o = a.apointer + 3 * a.adimensions; o + 6 <= a.aend; o += 6)
                putastring(T_LSTRA, 0, empty, 0, o);
        }
    }
    for (uint32_t k = 0; k < r.strnew; ++k) {
        uint8_t* d = &svindex[callee.s + 6 * k];
        if ((d[1] | d[2]) != 0) {
            putstringa(T_LSTR, k, empty, 0);
            std::fill_n(d, 6, 0);
        }
    }
    if (r.freepoint != freepointer && r.freepoint >= 0 && r.freepoint < freepointer) {
        std::fill(freespace.begin() + r.freepoint, freespace.begin() + freepointer, 0);
        freepointer = r.freepoint;
        arrayschanged();
    }
    setviews(caller);
    runpoint = checkaddress(static_cast<uint32_t>(r.creturn));
}

void rtfuserfunc(int id, double* value, int32_t* len, uint8_t* buf)
{
    int k = id < 180 ? id - 80 : id - 180;
    if (k < 0 || k >= maxuserfuncs) rtfatal(E_BADFUNC);
    uint16_t a = rtuserfuncs[k].rtfhaddress;
    uint32_t pcpos = static_cast<uint32_t>(a) + 17;
    if (pcpos >= runtime.size()) rtfatal(E_BADADDRESS);
    int pc = runtime[pcpos];
    proccall(pc, runpoint, a, 1);
    execute(0);
    // A CHAIN in the body replaced the program and dropped every frame; once
    // the chained program has ended there is no call left to return to, and
    // the rest of the calling statement is gone with the old program.
    if (done != 0 && runtimesubindex == 0) rtexit(0);
    int rt = rtuserfuncs[k].rtfhtype;
    int32_t off = 0;
    switch (rt) {
        case T_SNG:
        case T_LSNG:
            getdata(T_LSNG, 0, value, buf, len, &off);
            break;
        case T_INT:
        case T_LINT:
            getdata(T_LINT, 0, value, buf, len, &off);
            break;
        case T_LNG:
        case T_LLNG:
            getdata(T_LLNG, 0, value, buf, len, &off);
            break;
        case T_STR:
        case T_LSTR:
            getdata(rt, 0, value, buf, len, &off);
            break;
        default:
            *value = 0;
            break;
    }
    if (rt != T_STR && rt != T_LSTR) *value = static_cast<float>(*value);
    procendsub(1);
}

static void proccallstmt(int)
{
    uint16_t header = readaddress();
    int argcount = readbyte();
    proccall(argcount, runpoint, header, 0);
}

static void procendsubstmt(int)
{
    procendsub(0);
}

// ---- the statements the loop runs itself ----

static void assignment(int code)
{
    uint8_t buf[strbufsize];
    int st, sn;
    readref(&st, &sn);
    bool intsource =
        st == T_INT || st == T_ICONST || st == T_ITEMP || st == T_INTA || st == T_LINTA;
    int16_t ival = 0;
    double dval = 0;
    int32_t len = 0, off = 0;
    buf[0] = 0;
    if (intsource)
        ival = fetchint(st, sn);
    else
        getdata(st, sn, &dval, buf, &len, &off);
    int dt, dn;
    readref(&dt, &dn);
    if (dt == T_FUNC && dn == 104) {
        rtsmid(buf, intsource ? 0 : len);
        return;
    }
    bool strdest = dt == T_STR || dt == T_LSTR || dt == T_STRA || dt == T_LSTRA;
    if (strdest) {
        if (intsource) len = 0;
        if (code == ST_LSET) {
            int32_t doff = (dt == T_STRA || dt == T_LSTRA) ? pointtoarrayelement(dt, dn) : 0;
            putsbuffer(dt, dn, buf, len, doff);
        } else {
            storestring(dt, dn, buf, len);
        }
        return;
    }
    if (intsource) {
        switch (dt) {
            case T_INT:
            case T_LINT:
            case T_INTA:
            case T_LINTA:
                putint(dt, dn, ival);
                return;
            default:
                putdata(dt, dn, ival);
                return;
        }
    }
    switch (dt) {
        case T_INTA:
        case T_LINTA:
            putint(dt, dn, toint16(static_cast<float>(dval)));
            return;
        default:
            putdata(dt, dn, dval);
            return;
    }
}

static void printitem(int code)
{
    uint8_t buf[strbufsize];
    int type, number;
    double v;
    int32_t len;
    genoperand(&type, &number, &v, buf, &len);
    switch (code) {
        case ST_PRINT:
        case ST_PRINTS:
        case ST_PRINTC:
            rtprint(code, type, v, buf, len, number);
            break;
        case ST_FPRINT:
        case ST_FPRINTS:
        case ST_FPRINTC:
            rtfprint(code, type, static_cast<float>(v), buf, len, number);
            break;
        default:
            rtfwrite(code, type, static_cast<float>(v), buf, len, number);
            break;
    }
}

static void colorstmt(int code)
{
    uint8_t buf[strbufsize];
    int type, number;
    double fg;
    int32_t len;
    genoperand(&type, &number, &fg, buf, &len);
    int bg = code == ST_COLOR2 ? intoperand() : 0;
    rtcolor(code, fg, bg);
}

// Menu bar (16): six titles, the three colours and the menu key (32001
// keeps a default), then a text that is read and not used.
static void menubarstmt(int)
{
    std::array<std::array<uint8_t, strbufsize>, 6> bufs;
    std::array<std::string_view, 6> titles;
    for (size_t k = 0; k < titles.size(); ++k) {
        int32_t len;
        stroperand(bufs[k].data(), &len);
        titles[k] = std::string_view(reinterpret_cast<const char*>(bufs[k].data()),
                                     static_cast<size_t>(len));
    }
    int back = intoperand(), fore = intoperand(), grey = intoperand(), key = intoperand();
    uint8_t unused[strbufsize];
    int32_t unusedlen;
    stroperand(unused, &unusedlen);
    rtmainmenu(titles, back, fore, grey, key);
}

// Menu item (17): menu number, text (empty for a separator), key code.
static void menuitemstmt(int)
{
    int menu = intoperand();
    uint8_t buf[strbufsize];
    int32_t len;
    stroperand(buf, &len);
    int key = intoperand();
    rtaddsubmenu(
        menu, std::string_view(reinterpret_cast<const char*>(buf), static_cast<size_t>(len)), key);
}

// Grey out (18) or enable (19) the menu items with a key code.
static void menugreystmt(int code)
{
    rtmenuitem(code, intoperand());
}

// Create a button (11): the label, then ten integers.
static void buttonstmt(int)
{
    uint8_t buf[strbufsize];
    int32_t len;
    stroperand(buf, &len);
    std::array<int, 10> values;
    for (int& v : values) v = intoperand();
    rtcbutton(std::string_view(reinterpret_cast<const char*>(buf), static_cast<size_t>(len)),
              values);
}

// Remove (12), set (13) or clear (14) the marker of a button by key code.
static void buttonopstmt(int code)
{
    rtbutton(code, intoperand());
}

static void soundstmt(int)
{
    int f = intoperand();
    int d = intoperand();
    rtsound(f, d);
}

static void locatestmt(int)
{
    int row = intoperand();
    int col = intoperand();
    int cur = intoperand();
    rtlocate(row, col, cur);
}

static void scrollstmt(int)
{
    int l = intoperand(), t = intoperand(), r = intoperand(), b = intoperand();
    rtscrollarea(l, t, r, b);
}

static void chainstmt(int)
{
    uint8_t buf[strbufsize];
    int32_t len;
    stroperand(buf, &len);
    // The program names the file the DOS way; a name that does not map to a
    // host file still goes to the loader, which then stops with error 235.
    std::string host;
    std::string_view name(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
    if (!namefits(operandname(buf, len)))
        kkerror(E_FILEREAD,
                "CHAIN: a program name of more than " + std::to_string(maxnamelen) + " bytes");
    if (dos_hostpath(name, host) != 0) host.assign(name);
    readrt(host.c_str(), 1);
    // Inside a handler the interrupted statements belong to the old program
    // (a decoded chain among them, now freed): the new one starts on top.
    if (handlerdepth > 0) throw chainunwind{};
}

static void dimstmt(int)
{
    int status;
    makedim(&status);
}

static void onpaint(int)
{
    proconpaint(readaddress());
}
static void onclose(int)
{
    proconclose(readaddress());
}
static void selectfile(int)
{
    currentfile = intoperand();
}
static void errmode(int)
{
    int v = intoperand();
    debuglevel = static_cast<int16_t>(v == 5 || v == 7 ? v : 7);
}
static void restorestmt(int)
{
    datapointer = static_cast<int32_t>(readaddress()) + 1;
}
static void clsstmt(int)
{
    proccls();
}
static void beepstmt(int)
{
    procbeep();
}
static void printnone(int)
{
    rtprintnewline();
}
static void printeron(int)
{
    cprinterflag = 1;
}
static void printeroff(int)
{
    cprinterflag = 0;
}

void skipoperands(int code)
{
    const char* lay = stmttable[code].layout;
    uint8_t buf[strbufsize];
    for (; *lay; ++lay) {
        switch (*lay) {
            case 'b':
                readbyte();
                break;
            case 'a':
                readaddress();
                break;
            case 'w':
                readword();
                break;
            case 'r': {
                int t = readbyte(), n = readword();
                if (isarraytype(t)) pointtoarrayelement(t, n);
                break;
            }
            default: {
                int t, n;
                double v;
                int32_t len;
                genoperand(&t, &n, &v, buf, &len);
            }
        }
    }
}

// IF (statement 202): continue with the next statement when the condition
// is -1, else leave loops as needed and jump.
static inline void ifstatement()
{
    int16_t v;
    uint16_t target;
    const uint16_t at = runpoint;
    if (!cachedif(&v, &target)) {
        v = runpoint == at ? intoperand() : getintresult();
        target = readaddress();
    }
    if (v != -1) jumpout(target);
}

static void ifstmt(int)
{
    ifstatement();
}
static void nextstmt(int)
{
    procnext();
}

// Handlers by statement code and the break points, from the statement list.
namespace {
constexpr rthandler inloop = nullptr;  // the statement loop's switch runs it
struct dispatch {
    rthandler fn[256];
    bool breakpoint[256];
};
const dispatch table = [] {
    dispatch t{};
#define KK_STMT(code, name, mnemonic, layout, handler, flags, what) \
    t.fn[code] = handler;                                           \
    t.breakpoint[code] = ((flags)&SF_BREAK) != 0;
#include "stmtlist.h"
    return t;
}();

// The loop's switch (execute) sends exactly the SF_DECODED statements to the
// decoded chain and runs exactly the inloop ones itself.
constexpr bool decodedcode(int c)
{
    return c == ST_LET || c == ST_IF || c == ST_NEXT || c == ST_PRINT || c == ST_PRINTS ||
           c == ST_PRINTC || c == ST_GOSUB || c == ST_RETURN || c == ST_PSET || c == ST_PRESET ||
           c == ST_LINE;
}
constexpr bool inloopcode(int c)
{
    return c == ST_END || c == ST_ENDFUNC || c == ST_GOTO || c == ST_LEAVE || c == ST_LEAVE2 ||
           c == ST_LOOPHEAD || c == ST_LOOPFOOT || c == ST_FOR || c == ST_RETURN || c == ST_STOP;
}
static_assert([] {
    bool ok = true;
#define KK_STMT(code, name, mnemonic, layout, handler, flags, what) \
    ok = ok && (((flags)&SF_DECODED) != 0) == decodedcode(code) &&  \
         (std::string_view(#handler) == "inloop") == inloopcode(code);
#include "stmtlist.h"
    return ok;
}());
}  // namespace

// A decoded assignment (decoded.h): A says how the value is fetched, D
// where it goes. False when the value or the element cannot be had as plain
// numbers: the caller then runs the whole statement byte by byte.
template <int A, int D>
[[gnu::always_inline]] static inline bool runassign(const decoded::cstmt& st)
{
    using namespace decoded;
    const centry& s = *st.src;
    const centry& d = *st.dst;
    runinstrs(s);
    constexpr bool intsource = A == A_I16 || A == A_ELEM;
    int16_t ival = 0;
    double dval = 0;
    if constexpr (A == A_I16)
        ival = *static_cast<const int16_t*>(s.ref.p);
    else if constexpr (A == A_ELEM) {
        if (!element(s.ref, ival)) return false;
    } else if constexpr (A == A_F64)
        dval = *static_cast<const double*>(s.fref.p);
    else if constexpr (A == A_F32)
        dval = *static_cast<const float*>(s.fref.p);
    else if (!getfany(s.fref, dval))
        return false;
    if (st.dstcode) {
        runpoint = s.refend;  // the destination's block
        runinstrs(d);
    }
    if constexpr (D == D_SNG) {
        *static_cast<float*>(const_cast<void*>(d.ref.p)) =
            intsource ? ival : static_cast<float>(dval);
    } else if constexpr (D == D_INT) {
        *static_cast<int16_t*>(const_cast<void*>(d.ref.p)) = intsource ? ival : toint16(dval);
    } else {
        int32_t off = elementoffset(d.ref);
        if (off < 0) return false;
        int16_t v = intsource ? ival : toint16(static_cast<float>(dval));
        std::memcpy(&freespace[off], &v, 2);
    }
    runpoint = d.refend;
    return true;
}

// The assignment whose code is at `pos`, byte by byte, after which the
// chain ends as it always has there. A decoded assignment comes here when
// its value or element is out of the ordinary: the byte-level statement
// then raises the error at its own position.
static bool assignbytes(uint16_t pos)
{
    runpoint = static_cast<uint16_t>(pos + 1);
    assignment(ST_LET);
    return false;
}

// A decoded PRINT to the screen: the literal's text as it stands in the
// literal table, or the variable's value, with runpoint after the operand
// (where an error in the item reports itself).
static void runprint(const decoded::cstmt& s)
{
    if (s.kind == decoded::S_PRINTLIT) {
        runpoint = s.after;
        int32_t len;
        const uint8_t* text = literaltext(s.target, &len);
        rtprint(s.code, T_LIT, 0, text, len, s.target);
        return;
    }
    const decoded::centry& e = *s.src;
    decoded::runinstrs(e);
    runpoint = s.after;
    double v = e.reftype == T_INT ? *static_cast<const int16_t*>(e.ref.p)
                                  : *static_cast<const float*>(e.fref.p);
    rtprint(s.code, e.reftype, v, nullptr, 0, 0);
}

// The statement `s` leads on to: `link` caches it (nullptr until looked up).
static inline decoded::cstmt* follow(decoded::cstmt*& link, uint16_t pos)
{
    if (!link) link = decoded::stmtat(pos);
    return link;
}

// A jump from runpoint: leaveloops, with the common case (no loop, or a
// jump inside the innermost loop or from outside it) inline.
[[gnu::always_inline]] static inline void jumpto(uint16_t target)
{
    const uint32_t pos = runpoint;
    if (forindex > 0) {
        const forentry& e = forstack[forindex];
        if (pos >= e.foryes && pos < e.forno && !(target >= e.foryes && target < e.forno))
            return leaveloops(pos, target);
    }
    if (target >= runtime.size()) [[unlikely]]
        rtfatal(E_BADADDRESS);
    runpoint = target;
}

// ---- the decoded chain ----
//
// Statements of the kinds the chain runs follow one another here instead
// of going back through the statement loop's dispatch: each statement's
// runner (decoded::cstmt::run) runs it, makes the checks before the next
// statement and jumps to that statement's runner itself, so the hand-over
// is a jump from a place of its own, which the processor predicts well.
// The common one-instruction shapes (V = A op B, IF A op B, V = A) have
// runners of their own that read the operands through the pointers picked
// once and store or branch straight from registers; they still write the
// instruction's temporary, and anything out of the ordinary goes to the
// general runner of the statement's kind, so nothing observable changes.
// With decoding off no statement comes here.
namespace chain {
using namespace decoded;

// How the chain ended (the runners set it as they stop).
enum : uint8_t {
    X_CHECKED,    // the statement at runpoint has had its checks
    X_UNCHECKED,  // it has not (a statement finished byte by byte)
    X_DEPTH,      // `resume`, checked, goes on from the chain's loop
};
uint8_t exitstate;
cstmt* resume;

// Runners before the chain's loop takes over again: the hand-overs are
// tail calls in an optimised build; elsewhere each runner returns, so the
// stack never grows with the statements run.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && !defined(KK_NO_TAILS)
constexpr uint32_t maxdepth = 4096;
#else
constexpr uint32_t maxdepth = 1;
#endif

// The platform's turn, or the end of the run, before the next statement.
[[gnu::cold, gnu::noinline]] void stop()
{
    if (done == 0) platformturn();
    exitstate = X_CHECKED;
}

[[gnu::cold, gnu::noinline]] void pause(cstmt* n)
{
    resume = n;
    exitstate = X_DEPTH;
}

// Goes on to statement n (at runpoint) with the checks before it.
[[gnu::always_inline]] inline void go(cstmt* n, uint32_t depth)
{
    if (done != 0) [[unlikely]]
        return stop();
    if (--beatleft == 0) [[unlikely]] {
        beatturn();
        return stop();
    }
    if (pollrequest.load(std::memory_order_relaxed) || soundactive()) [[unlikely]]
        return stop();
    if (--depth == 0) [[unlikely]]
        return pause(n);
    return n->run(n, depth);
}

// Any statement the chain does not run: the statement loop's dispatch runs it.
void rexit(cstmt*, uint32_t)
{
    exitstate = X_CHECKED;
}

// The assignment at `pos` byte by byte; the statement after it has not had
// its checks.
[[gnu::noinline]] void rassignbytes(uint16_t pos)
{
    assignbytes(pos);
    exitstate = X_UNCHECKED;
}

void rassignbytesat(cstmt*, uint32_t)
{
    rassignbytes(runpoint);
}

template <int A, int D>
void rassign(cstmt* s, uint32_t depth)
{
    if (!runassign<A, D>(*s)) return rassignbytes(s->pos);
    return go(follow(s->next, s->after), depth);
}

// IF whose reference after the block cannot be fetched as a plain number:
// runpoint is after the block, and the reference reports its error.
[[gnu::noinline]] void rifref(cstmt*, uint32_t depth)
{
    int16_t v = getintresult();
    uint16_t target = readaddress();
    if (v != -1) jumpout(target);
    return go(stmtat(runpoint), depth);
}

void rif(cstmt* s, uint32_t depth)
{
    const centry& e = *s->src;
    runinstrs(e);
    int16_t v;
    if (e.ref.kind == K_I16) {
        v = *static_cast<const int16_t*>(e.ref.p);
    } else if (!getiany(e.ref, v)) {
        return rifref(s, depth);
    }
    runpoint = s->after;
    if (v == -1) return go(follow(s->next, s->after), depth);
    jumpto(s->target);
    return go(follow(s->jump, s->target), depth);
}

void rifbytes(cstmt*, uint32_t depth)
{
    ++runpoint;
    ifstatement();
    return go(stmtat(runpoint), depth);
}

// NEXT remembers the statement it last went on to and where that is, a
// statement the chain does not run included.
[[gnu::noinline]] void nextgeneral()
{
    procnext();
}

void rnext(cstmt* s, uint32_t depth)
{
    runpoint = static_cast<uint16_t>(s->pos + 1);
    // The common loop inline (procnext's first case); any other in procnext.
    const forentry& c = cfor;
    if (forindex != 0 && c.intloop && c.fornumber < runtimeintvars.size()) [[likely]] {
        int16_t& v = runtimeintvars[c.fornumber];
        v = static_cast<int16_t>(v + c.forstepi);
        if (c.forstepi >= 0 ? v <= c.fortopi : v >= c.fortopi) {
            runpoint = c.foryes;
        } else {
            runpoint = c.forno;
            --forindex;
            cfor = forstack[forindex];
        }
    } else {
        nextgeneral();
    }
    if (s->jumppos != runpoint || !s->jump) [[unlikely]] {
        s->jump = stmtat(runpoint);
        s->jumppos = runpoint;
    }
    return go(s->jump, depth);
}

void rprint(cstmt* s, uint32_t depth)
{
    // PRINT is a break point: the check comes first, with runpoint after the
    // code, as in the statement loop's dispatch.
    runpoint = static_cast<uint16_t>(s->pos + 1);
    breakcheck();
    if (runpoint != s->pos + 1) [[unlikely]] {
        printitem(s->code);
        return go(stmtat(runpoint), depth);
    }
    runprint(*s);
    return go(follow(s->next, s->after), depth);
}

// As assignment(): the temporary read where its reference ends, stored
// where the destination's ends.
[[gnu::noinline]] void assignstr(const cstmt& s)
{
    runinstrs(*s.src);
    runpoint = s.src->end + 3u;
    if (6u * s.num + 6 > ssvindex.size()) rtfatal(E_STEMPNUM);
    uint8_t buf[strbufsize];
    int32_t len;
    const uint8_t* text = descriptortext(ssvindex, 6u * s.num, true, buf, &len);
    runpoint = s.after;
    putstringa(T_STR, s.target, text, len);
}

void rassignstr(cstmt* s, uint32_t depth)
{
    assignstr(*s);
    return go(follow(s->next, s->after), depth);
}

void rgosub(cstmt* s, uint32_t depth)
{
    runpoint = s->after;
    if (runtimegosubp >= maxgosubs) rtfatal(E_GOSUBDEPTH);
    runtimegosubs[runtimegosubp++] = runpoint;
    runpoint = checkaddress(s->target);
    return go(follow(s->jump, s->target), depth);
}

void rreturn(cstmt* s, uint32_t depth)
{
    // No address, or the marker that ends an execute: the loop's own RETURN.
    if (runtimegosubp == 0 || runtimegosubs[runtimegosubp - 1] == -1) [[unlikely]]
        return rexit(s, depth);
    ++runpoint;
    runpoint = checkaddress(static_cast<uint32_t>(runtimegosubs[--runtimegosubp]));
    if (s->jumppos != runpoint || !s->jump) {
        s->jump = stmtat(runpoint);
        s->jumppos = runpoint;
    }
    return go(s->jump, depth);
}

// An integer operand as intoperand() reads it from its decoded block.
[[gnu::always_inline]] inline int16_t operand(const centry& e)
{
    runinstrs(e);
    int16_t v;
    if (getiany(e.ref, v))
        runpoint = e.refend;
    else
        v = getintresult();
    return v;
}

// A graphics statement is a break point: the check comes first, as in the
// statement loop's dispatch; when it moves runpoint, the statement's
// handler reads on from there.
[[gnu::always_inline]] inline bool graphicscheck(const cstmt& s)
{
    runpoint = static_cast<uint16_t>(s.pos + 1);
    breakcheck();
    if (runpoint == s.pos + 1) [[likely]]
        return true;
    table.fn[s.code](s.code);
    return false;
}

void rpset(cstmt* s, uint32_t depth)
{
    if (!graphicscheck(*s)) return go(stmtat(runpoint), depth);
    runpoint = static_cast<uint16_t>(s->pos + 2);
    const int x = operand(*s->opnd[0]);
    const int y = operand(*s->opnd[1]);
    const int colour = operand(*s->opnd[2]);
    rtpset(s->code, x, y, colour);
    return go(follow(s->next, s->after), depth);
}

// PSET of plain variables or constants: nothing to run, nothing that fails.
void rpsetplain(cstmt* s, uint32_t depth)
{
    if (!graphicscheck(*s)) return go(stmtat(runpoint), depth);
    runpoint = s->after;
    rtpset(s->code, *static_cast<const int16_t*>(s->pa), *static_cast<const int16_t*>(s->pb),
           *static_cast<const int16_t*>(s->pv));
    return go(follow(s->next, s->after), depth);
}

void rline(cstmt* s, uint32_t depth)
{
    if (!graphicscheck(*s)) return go(stmtat(runpoint), depth);
    runpoint = static_cast<uint16_t>(s->pos + 2);
    const int x1 = operand(*s->opnd[0]);
    const int y1 = operand(*s->opnd[1]);
    ++runpoint;
    const int x2 = operand(*s->opnd[2]);
    const int y2 = operand(*s->opnd[3]);
    const int colour = operand(*s->opnd[4]);
    ++runpoint;
    const int style = operand(*s->opnd[5]);
    rtline(s->bytes[0], x1, y1, s->bytes[1], x2, y2, colour, s->bytes[2], style);
    return go(follow(s->next, s->after), depth);
}

// ---- superinstructions ----

// Operand kinds of the superinstructions: the plain ones, read through a
// value pointer, and integer array elements, through their reference.
template <int K>
[[gnu::always_inline]] inline double valf(const void* p)
{
    if constexpr (K == K_F32)
        return *static_cast<const float*>(p);
    else if constexpr (K == K_I16)
        return *static_cast<const int16_t*>(p);
    else
        return *static_cast<const double*>(p);
}

template <int K>
[[gnu::always_inline]] inline bool vali(const void* p, int16_t& v)
{
    if constexpr (K == K_ELEM)
        return element(*static_cast<const cref*>(p), v);
    else if constexpr (K == K_F32)
        v = toint16(*static_cast<const float*>(p));
    else if constexpr (K == K_I16)
        v = *static_cast<const int16_t*>(p);
    else
        v = toint16(*static_cast<const double*>(p));
    return true;
}

template <int OP, typename T>
[[gnu::always_inline]] inline bool compare(T a, T b)
{
    if constexpr (OP == OP_LT)
        return a < b;
    else if constexpr (OP == OP_EQ)
        return a == b;
    else if constexpr (OP == OP_GT)
        return a > b;
    else if constexpr (OP == OP_GE)
        return a >= b;
    else if constexpr (OP == OP_LE)
        return a <= b;
    else
        return a != b;
}

// IF A op B: the comparison written to its temporary (pv) and branched on.
template <int OP, int LK, int RK, bool IM>
void rifop(cstmt* s, uint32_t depth)
{
    bool t;
    if constexpr (IM) {
        int16_t a, b;
        vali<LK>(s->pa, a);
        vali<RK>(s->pb, b);
        t = compare<OP>(a, b);
    } else {
        t = compare<OP>(valf<LK>(s->pa), valf<RK>(s->pb));
    }
    *static_cast<int16_t*>(s->pv) = t ? -1 : 0;
    runpoint = s->after;
    if (t) return go(follow(s->next, s->after), depth);
    jumpto(s->target);
    return go(follow(s->jump, s->target), depth);
}

// Stores a value to an assignment's destination (runassign's conversions);
// false when the element cannot be had.
template <int D, bool INTSOURCE>
[[gnu::always_inline]] inline bool store(const cstmt& s, int16_t ival, double dval)
{
    if constexpr (D == D_SNG) {
        *static_cast<float*>(s.pv) = INTSOURCE ? ival : static_cast<float>(dval);
    } else if constexpr (D == D_INT) {
        *static_cast<int16_t*>(s.pv) = INTSOURCE ? ival : toint16(dval);
    } else {
        int32_t off = elementoffset(s.dst->ref);
        if (off < 0) return false;
        int16_t v = INTSOURCE ? ival : toint16(static_cast<float>(dval));
        std::memcpy(&freespace[off], &v, 2);
    }
    return true;
}

// V = A op B: the instruction's temporary written, and the value stored.
template <int OP, int LK, int RK, bool IM, int D>
void rassignop(cstmt* s, uint32_t depth)
{
    const int d = s->ins->d;
    if constexpr (IM) {
        int16_t a, b;
        if (!vali<LK>(s->pa, a) || !vali<RK>(s->pb, b)) [[unlikely]]
            return rassign<A_I16, D>(s, depth);
        int16_t r;
        if constexpr (OP == OP_ADD)
            r = static_cast<int16_t>(a + b);
        else if constexpr (OP == OP_SUB)
            r = static_cast<int16_t>(a - b);
        else
            r = static_cast<int16_t>(a * b);
        istatementarea[d] = r;
        if (!store<D, true>(*s, r, 0)) [[unlikely]]
            return rassignbytes(s->pos);
    } else {
        const double a = valf<LK>(s->pa), b = valf<RK>(s->pb);
        double r;
        if constexpr (OP == OP_ADD)
            r = a + b;
        else if constexpr (OP == OP_SUB)
            r = a - b;
        else
            r = a * b;
        statementarea[d] = r;
        if (!store<D, false>(*s, 0, r)) [[unlikely]]
            return rassignbytes(s->pos);
    }
    runpoint = s->after;
    return go(follow(s->next, s->after), depth);
}

// V = A: a plain number with no instructions before it.
template <int A, int D>
void rcopy(cstmt* s, uint32_t depth)
{
    bool ok;
    if constexpr (A == A_I16)
        ok = store<D, true>(*s, *static_cast<const int16_t*>(s->pa), 0);
    else if constexpr (A == A_F64)
        ok = store<D, false>(*s, 0, *static_cast<const double*>(s->pa));
    else
        ok = store<D, false>(*s, 0, *static_cast<const float*>(s->pa));
    if (!ok) [[unlikely]]
        return rassignbytes(s->pos);
    runpoint = s->after;
    return go(follow(s->next, s->after), depth);
}

// ---- picking a statement's runner ----

constexpr int ncmp = 6;  // OP_LT .. OP_NE by their index in cmpops
constexpr int cmpops[ncmp] = {OP_LT, OP_EQ, OP_GT, OP_GE, OP_LE, OP_NE};
constexpr int arops[3] = {OP_ADD, OP_SUB, OP_MUL};

template <bool IM, int... I>
constexpr std::array<srunner, ncmp * 9> iftable(std::integer_sequence<int, I...>)
{
    return {&rifop<cmpops[I / 9], I / 3 % 3, I % 3, IM>...};
}
const auto ifruns = iftable<false>(std::make_integer_sequence<int, ncmp * 9>{});
const auto ifrunsint = iftable<true>(std::make_integer_sequence<int, ncmp * 9>{});

// Floating: operands F32, I16, F64; integer: I16 and elements (index 0, 1).
template <int D, int... I>
constexpr std::array<srunner, 27> floatassigns(std::integer_sequence<int, I...>)
{
    return {&rassignop<arops[I / 9], I / 3 % 3, I % 3, false, D>...};
}
constexpr int intkinds[2] = {K_I16, K_ELEM};
template <int D, int... I>
constexpr std::array<srunner, 12> intassigns(std::integer_sequence<int, I...>)
{
    return {&rassignop<arops[I / 4], intkinds[I / 2 % 2], intkinds[I % 2], true, D>...};
}
const std::array<srunner, 27> floatops[3] = {
    floatassigns<D_SNG>(std::make_integer_sequence<int, 27>{}),
    floatassigns<D_INT>(std::make_integer_sequence<int, 27>{}),
    floatassigns<D_ELEM>(std::make_integer_sequence<int, 27>{})};
const std::array<srunner, 12> intops[3] = {
    intassigns<D_SNG>(std::make_integer_sequence<int, 12>{}),
    intassigns<D_INT>(std::make_integer_sequence<int, 12>{}),
    intassigns<D_ELEM>(std::make_integer_sequence<int, 12>{})};

template <int... I>
constexpr std::array<srunner, 15> assigntable(std::integer_sequence<int, I...>)
{
    return {&rassign<I / 3, I % 3>...};
}
constexpr auto assigns = assigntable(std::make_integer_sequence<int, 15>{});
constexpr srunner copies[3][3] = {{rcopy<A_I16, D_SNG>, rcopy<A_I16, D_INT>, rcopy<A_I16, D_ELEM>},
                                  {nullptr, nullptr, nullptr},
                                  {rcopy<A_F64, D_SNG>, rcopy<A_F64, D_INT>, rcopy<A_F64, D_ELEM>}};
constexpr srunner copyf32[3] = {rcopy<A_F32, D_SNG>, rcopy<A_F32, D_INT>, rcopy<A_F32, D_ELEM>};

int indexof(const int* ops, int n, int op)
{
    for (int k = 0; k < n; ++k)
        if (ops[k] == op) return k;
    return -1;
}

// The block's one instruction, when that is all it holds.
const cinstr* single(const centry* e)
{
    return e && !e->tail && e->code.size() == 2 ? &e->code[0] : nullptr;
}

bool plainkind(int k)
{
    return k == K_F32 || k == K_I16 || k == K_F64;
}

// IF A op B whose reference is the comparison's own temporary.
srunner pickif(cstmt& s)
{
    const cinstr* c = single(s.src);
    if (!c || c->d >= maxtemps) return rif;
    const int k = indexof(cmpops, ncmp, c->op);
    if (k < 0 || !plainkind(c->l.kind) || !plainkind(c->r.kind)) return rif;
    if (s.src->ref.kind != K_I16 || s.src->ref.p != &istatementarea[c->d]) return rif;
    s.ins = c;
    s.pa = c->l.p;
    s.pb = c->r.p;
    s.pv = &istatementarea[c->d];
    const int i = k * 9 + c->l.kind * 3 + c->r.kind;
    return c->mode == 1 ? ifrunsint[i] : ifruns[i];
}

srunner pickassign(cstmt& s)
{
    const int a = (s.kind - S_ASSIGN) / 3, d = (s.kind - S_ASSIGN) % 3;
    const srunner general = assigns[a * 3 + d];
    if (s.dstcode) return general;
    if (d != D_ELEM) s.pv = const_cast<void*>(s.dst->ref.p);
    // V = A
    if (s.src->code.size() == 1 && !s.src->tail) {
        if (a == A_I16) {
            s.pa = s.src->ref.p;
            return copies[0][d];
        }
        if (a == A_F64 || a == A_F32) {
            s.pa = s.src->fref.p;
            return a == A_F64 ? copies[2][d] : copyf32[d];
        }
        return general;
    }
    // V = A op B, the value being the instruction's temporary
    const cinstr* c = single(s.src);
    if (!c || c->d >= maxtemps) return general;
    const int k = indexof(arops, 3, c->op);
    if (k < 0) return general;
    if (c->mode == 1) {
        const int lk = indexof(intkinds, 2, c->l.kind), rk = indexof(intkinds, 2, c->r.kind);
        if (lk < 0 || rk < 0 || a != A_I16 || s.src->ref.p != &istatementarea[c->d]) return general;
        s.ins = c;
        s.pa = c->l.kind == K_ELEM ? static_cast<const void*>(&c->l) : c->l.p;
        s.pb = c->r.kind == K_ELEM ? static_cast<const void*>(&c->r) : c->r.p;
        return intops[d][k * 4 + lk * 2 + rk];
    }
    if (c->intres || !plainkind(c->l.kind) || !plainkind(c->r.kind) || a != A_F64 ||
        s.src->fref.p != &statementarea[c->d])
        return general;
    s.ins = c;
    s.pa = c->l.p;
    s.pb = c->r.p;
    return floatops[d][k * 9 + c->l.kind * 3 + c->r.kind];
}

srunner pickpset(cstmt& s)
{
    for (int k = 0; k < 3; ++k) {
        const centry& e = *s.opnd[k];
        if (e.code.size() != 1 || e.tail || e.ref.kind != K_I16) return rpset;
    }
    s.pa = s.opnd[0]->ref.p;
    s.pb = s.opnd[1]->ref.p;
    s.pv = const_cast<void*>(s.opnd[2]->ref.p);
    return rpsetplain;
}

srunner pick(cstmt& s)
{
    switch (s.kind) {
        case S_IF:
            return pickif(s);
        case S_IFBYTES:
            return rifbytes;
        case S_NEXT:
            return rnext;
        case S_PRINTLIT:
        case S_PRINTNUM:
            return rprint;
        case S_ASSIGNSTR:
            return rassignstr;
        case S_ASSIGNBYTES:
            return rassignbytesat;
        case S_GOSUB:
            return rgosub;
        case S_RETURN:
            return rreturn;
        case S_PSET:
            return pickpset(s);
        case S_LINE:
            return rline;
        default:
            if (s.kind >= S_ASSIGN && s.kind < S_ASSIGN + 15) return pickassign(s);
            return rexit;  // S_OTHER, S_PRINTBYTES
    }
}

// Runs the chain from `s` (at runpoint, its checks made). True when the
// statement at runpoint on return has had its checks too (the loop then
// runs it without them); false when the chain ended with a statement of
// its own finished.
bool run(cstmt* s)
{
    for (;;) {
        s->run(s, maxdepth);
        if (exitstate != X_DEPTH) return exitstate == X_CHECKED;
        s = resume;
    }
}

}  // namespace chain

void decoded::firstrun(cstmt* s, uint32_t depth)
{
    s->run = chain::pick(*s);
    return s->run(s, depth);
}

static void statementloop();

void execute(int level)
{
    if (level == 0 && runtimesubindex == 0) {
        debuglevel = 7;
        currentcol = 1;
        cprinterflag = 0;
        forindex = 0;
        firstemptyblock = 0;
        runpoint = 0;
        startrun();
        for (;;) {
            try {
                statementloop();
                return;
            } catch (const chainunwind&) {
                handlersunwound();
            }
        }
    }
    statementloop();
}

static void statementloop()
{
    done = 0;
    bool checked = false;  // the statement at runpoint has had its checks in a chain
    while (done == 0) {
        if (!checked && statementcheck()) platformturn();
        checked = false;
        if (runpoint >= runtime.size()) rtfatal(E_BADADDRESS);
        uint8_t code = runtime[runpoint++];
        switch (code) {
            // The statements that run decoded (SF_DECODED) go to the chain;
            // with decoding off, to their handlers in the table.
            case ST_LET:
            case ST_IF:
            case ST_NEXT:
                if (nodecode) break;
                --runpoint;  // the chain reads the statement from its code
                checked = chain::run(decoded::stmtat(runpoint));
                continue;
            case ST_PRINT:
            case ST_PRINTS:
            case ST_PRINTC:
            case ST_GOSUB:
            case ST_PSET:
            case ST_PRESET:
            case ST_LINE: {
                if (nodecode) break;
                decoded::cstmt* s = decoded::stmtat(runpoint - 1u);
                // Not decoded (or PRINT of anything else): the table's handler below.
                if (s->kind == decoded::S_OTHER || s->kind == decoded::S_PRINTBYTES) break;
                --runpoint;
                checked = chain::run(s);
                continue;
            }
            // The statements the loop runs itself (handler inloop).
            case ST_END:
                done = 1;
                continue;
            case ST_ENDFUNC:
                return;
            case ST_GOTO:
                runpoint = checkaddress(readaddress());
                continue;
            case ST_LEAVE:
            case ST_LEAVE2:
                jumpout(readaddress());
                continue;
            case ST_LOOPHEAD: {
                int form = readbyte();
                if (form == 1 || form == 2) {
                    uint16_t target = readaddress();
                    int16_t v = intoperand();
                    if (form == 1 ? v != -1 : v != 0) jumpout(target);
                }
                continue;
            }
            case ST_LOOPFOOT: {
                int form = readbyte();
                if (form == 0) {
                    jumpout(readaddress());
                } else if (form == 1 || form == 2) {
                    uint16_t target = readaddress();
                    int16_t v = intoperand();
                    if (form == 1 ? v != 0 : v != -1) jumpout(target);
                }
                continue;
            }
            case ST_FOR:
                procfor();
                continue;
            case ST_RETURN:
                // To an address: the chain goes on from there. No address,
                // or the marker that ends this execute: here.
                if (!nodecode && runtimegosubp > 0 && runtimegosubs[runtimegosubp - 1] != -1) {
                    --runpoint;
                    checked = chain::run(decoded::stmtat(runpoint));
                    continue;
                }
                if (procreturn()) return;
                continue;
            case ST_STOP:
                done = 1;
                continue;
            default:
                break;
        }
        rthandler fn = table.fn[code];
        if (!fn) rtfatal(E_UNUSEDCODE);
        if (table.breakpoint[code]) breakcheck();
        fn(code);
    }
}
