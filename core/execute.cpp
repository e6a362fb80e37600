// The statement loop: fetch a statement code, dispatch through the handler
// table, repeat until `done`. Handlers read their own operands. Control flow
// (jumps, IF, loops, FOR and NEXT, GOSUB and RETURN) lives here too, since it
// only moves `runpoint` and the two stacks.
#include <array>
#include <cstdlib>
#include <string_view>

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
static uint32_t heartbeat = 0;  // statements run, for the platform's regular turn

uint32_t statementsrun()
{
    return heartbeat;
}

// The checks before every statement, wherever it runs (the loop's dispatch
// or a decoded chain), so each statement is counted once. Every 4096
// statements the platform is asked in too, whether or not its timer has
// run: the host starts that timer only then, so a short program never pays
// for it. True when the platform must have its turn first.
[[gnu::always_inline]] static inline bool statementcheck()
{
    if ((++heartbeat & 4095) == 0) pollrequest.store(1, std::memory_order_relaxed);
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
           c == ST_PRINTC;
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

// Assignments, IF and NEXT that follow one another run on here from their
// decoded form instead of going back through the statement loop's
// dispatch, with the same checks before each statement: each statement
// names the one it goes on to, so there is no lookup and no shared jump,
// which the processor predicts badly. `s` is the statement at runpoint,
// its checks already made. True when the statement at runpoint on return
// has had its checks too (the loop then runs it without them); false when
// the chain ended with a statement of its own finished.
static bool runchain(decoded::cstmt* s)
{
    using namespace decoded;
    for (;;) {
        switch (s->kind) {
            case S_IF: {
                const centry& e = *s->src;
                runinstrs(e);
                int16_t v;
                if (e.ref.kind == K_I16) {
                    v = *static_cast<const int16_t*>(e.ref.p);
                } else if (!getiany(e.ref, v)) {
                    // runpoint is after the block: the reference reports its error.
                    v = getintresult();
                    uint16_t target = readaddress();
                    if (v != -1) jumpout(target);
                    s = stmtat(runpoint);
                    break;
                }
                runpoint = s->after;
                if (v == -1) {
                    s = follow(s->next, s->after);
                } else {
                    jumpout(s->target);
                    s = follow(s->jump, s->target);
                }
                break;
            }
            case S_NEXT:
                ++runpoint;
                procnext();
                if (!s->jump || s->jump->pos != runpoint) s->jump = stmtat(runpoint);
                s = s->jump;
                break;
            case S_IFBYTES:
                ++runpoint;
                ifstatement();
                s = stmtat(runpoint);
                break;
            case S_PRINTLIT:
            case S_PRINTNUM:
                // PRINT is a break point: the check comes first, with runpoint
                // after the code, as in the statement loop's dispatch.
                runpoint = static_cast<uint16_t>(s->pos + 1);
                breakcheck();
                if (runpoint != s->pos + 1) [[unlikely]] {
                    printitem(s->code);
                    s = stmtat(runpoint);
                    break;
                }
                runprint(*s);
                s = follow(s->next, s->after);
                break;
            case S_PRINTBYTES:
                return true;  // the statement loop's dispatch runs it
            case S_ASSIGNSTR: {
                // As assignment(): the temporary read where its reference
                // ends, stored where the destination's ends.
                runinstrs(*s->src);
                runpoint = s->src->end + 3u;
                if (6u * s->num + 6 > ssvindex.size()) rtfatal(E_STEMPNUM);
                uint8_t buf[strbufsize];
                int32_t len;
                const uint8_t* text = descriptortext(ssvindex, 6u * s->num, true, buf, &len);
                runpoint = s->after;
                putstringa(T_STR, s->target, text, len);
                s = follow(s->next, s->after);
                break;
            }
// clang-format off
#define KK_ASSIGN(a, d)                                       \
    case S_ASSIGN + 3 * (a) + (d):                            \
        if (!runassign<a, d>(*s)) return assignbytes(s->pos); \
        s = follow(s->next, s->after);                        \
        break;
            KK_ASSIGN(A_I16, D_SNG) KK_ASSIGN(A_I16, D_INT) KK_ASSIGN(A_I16, D_ELEM)
            KK_ASSIGN(A_ELEM, D_SNG) KK_ASSIGN(A_ELEM, D_INT) KK_ASSIGN(A_ELEM, D_ELEM)
            KK_ASSIGN(A_F64, D_SNG) KK_ASSIGN(A_F64, D_INT) KK_ASSIGN(A_F64, D_ELEM)
            KK_ASSIGN(A_F32, D_SNG) KK_ASSIGN(A_F32, D_INT) KK_ASSIGN(A_F32, D_ELEM)
            KK_ASSIGN(A_NUM, D_SNG) KK_ASSIGN(A_NUM, D_INT) KK_ASSIGN(A_NUM, D_ELEM)
#undef KK_ASSIGN
            case S_ASSIGNBYTES: return assignbytes(runpoint);
            default: return true;  // the statement loop's dispatch runs it
                // clang-format on
        }
        // The checks before the next statement; the platform's turn, like
        // any statement the chain cannot run, goes back to the loop.
        if (done != 0) return true;
        if (statementcheck()) {
            platformturn();
            return true;
        }
    }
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
                checked = runchain(decoded::stmtat(runpoint));
                continue;
            case ST_PRINT:
            case ST_PRINTS:
            case ST_PRINTC: {
                if (nodecode) break;
                decoded::cstmt* s = decoded::stmtat(runpoint - 1u);
                if (s->kind == decoded::S_PRINTBYTES) break;  // the table's handler below
                --runpoint;
                checked = runchain(s);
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
