// Decoded expression blocks (see exprcache.h). A decoded instruction gives
// exactly the result the byte-level evaluator gives; whenever the outcome
// needs more than plain arithmetic (a division by zero, an array element
// whose slot or index is not in order) runpoint is set back to the
// instruction and the byte-level evaluator finishes the block, so errors
// are raised at the same place with the same number.
//
// Each instruction gets a handler specialised for its operator and the kinds
// of its two operands, so running it is one indirect call with no decoding.
#include "exprcache.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core.h"
#include "decoded.h"
#include "funcargs.h"
#include "functions.h"
#include "intrules.h"
#include "strconv.h"

bool nodecode = [] {
    const char* v = std::getenv("KK_NODECODE");
    return v && *v && std::strcmp(v, "0") != 0;
}();

namespace decoded {
uint64_t arraystamp = 1;
std::vector<uint16_t> blockmap;
std::vector<centry*> entries;
std::vector<uint16_t> stmtmap;
std::vector<cstmt*> stmts;
cstmt otherstmt;
}  // namespace decoded

using namespace decoded;

void arrayschanged()
{
    ++arraystamp;  // a fresh reference (0) has not been checked
}

int32_t decoded::elementcheck(const cref& r)
{
    const arrayheader& a = arrayindex[r.slot];
    if (a.adimensions != 1 || a.atype == 0 || a.apointer < 0) return -1;
    const uint32_t start = static_cast<uint32_t>(a.apointer) + 3;
    const uint32_t end = static_cast<uint32_t>(a.aend);
    if (a.aend < 0 || start > end || end > freespace.size()) return -1;
    const uint8_t* h = freespace.data() + a.apointer;
    const uint32_t bound = h[1] << 8 | h[2];
    r.estart = start;
    r.eend = end;
    r.ecount = std::min(bound + 1, (end - start) / 2);
    r.stamp = arraystamp;
    return elementoffset(r);
}

namespace {

std::vector<std::unique_ptr<centry>>
    owned;  // each entry stays where it is: references point into it
std::vector<std::unique_ptr<cstmt>> ownedstmts;  // likewise: statements point to one another

// ---- handlers ----

// A handler ends by going on to the next instruction of its block; the last
// one is followed by an end marker (hend, hendtail) that leaves runpoint
// after the block. Going on is a tail call, so a block runs as a row of
// jumps, each from a place of its own, which the processor predicts well.
[[gnu::always_inline]] inline void next(const cinstr& c)
{
    const cinstr& n = (&c)[1];
    n.fn(n);
}

// An instruction whose outcome needs more than plain arithmetic: the
// byte-level evaluator runs the block from this instruction to its end.
[[gnu::noinline, gnu::cold]] void fallback(const cinstr& c)
{
    runpoint = c.start;
    evalinstrs();
}

// End markers: `start` holds the stream position after the block (hend) or
// of the first instruction left to the byte-level evaluator (hendtail).
void hend(const cinstr& c)
{
    runpoint = c.start;
}
void hendtail(const cinstr& c)
{
    runpoint = c.start;
    evalinstrs();
}

template <int OP, int LK, int RK, bool IR>
void hfloat(const cinstr& c)
{
    double a, b;
    if (!getf<LK>(c.l, a) || !getf<RK>(c.r, b)) return fallback(c);
    const int d = c.d;
    if constexpr (OP == OP_ADD || OP == OP_MUL || OP == OP_SUB || OP == OP_DIV) {
        double r;
        if constexpr (OP == OP_ADD)
            r = a + b;
        else if constexpr (OP == OP_MUL)
            r = a * b;
        else if constexpr (OP == OP_SUB)
            r = a - b;
        else {
            if (b == 0) return fallback(c);
            r = a / b;
        }
        if constexpr (IR)
            istatementarea[d] = toint16(r);
        else
            statementarea[d] = r;
    } else if constexpr (OP == OP_LT)
        istatementarea[d] = a < b ? -1 : 0;
    else if constexpr (OP == OP_EQ)
        istatementarea[d] = a == b ? -1 : 0;
    else if constexpr (OP == OP_GT)
        istatementarea[d] = a > b ? -1 : 0;
    else if constexpr (OP == OP_GE)
        istatementarea[d] = a >= b ? -1 : 0;
    else if constexpr (OP == OP_LE)
        istatementarea[d] = a <= b ? -1 : 0;
    else
        istatementarea[d] = a != b ? -1 : 0;
    return next(c);
}

template <int OP, int LK, int RK>
void hint(const cinstr& c)
{
    int16_t a, b;
    if (!geti<LK>(c.l, a) || !geti<RK>(c.r, b)) return fallback(c);
    int16_t r;
    if constexpr (OP == OP_MUL)
        r = static_cast<int16_t>(a * b);
    else if constexpr (OP == OP_ADD)
        r = static_cast<int16_t>(a + b);
    else if constexpr (OP == OP_SUB)
        r = static_cast<int16_t>(a - b);
    else if constexpr (OP == OP_DIV || OP == OP_IDIV) {
        if (b == 0) return fallback(c);
        r = static_cast<int16_t>(a / b);  // -32768 / -1 wraps to -32768
    } else if constexpr (OP == OP_LT)
        r = a < b ? -1 : 0;
    else if constexpr (OP == OP_EQ)
        r = a == b ? -1 : 0;
    else if constexpr (OP == OP_GT)
        r = a > b ? -1 : 0;
    else if constexpr (OP == OP_GE)
        r = a >= b ? -1 : 0;
    else if constexpr (OP == OP_LE)
        r = a <= b ? -1 : 0;
    else if constexpr (OP == OP_NE)
        r = a != b ? -1 : 0;
    else if constexpr (OP == OP_OR)
        r = a | b;
    else
        r = a & b;
    istatementarea[c.d] = r;
    return next(c);
}

// Integer division (OP_DIV, OP_IDIV) by a nonzero constant: a multiplication. For
// |a| <= 2^15 and magic = 2^32 / d + 1 the product's high half is exactly
// |a| / d truncated (the error of magic stays below 1 / d); the sign and the
// 16-bit wrap of -32768 / -1 follow as in the division.
template <int LK>
void hdivconst(const cinstr& c)
{
    int16_t a;
    if (!geti<LK>(c.l, a)) return fallback(c);
    uint32_t ax =
        a < 0 ? static_cast<uint32_t>(-static_cast<int32_t>(a)) : static_cast<uint32_t>(a);
    auto q = static_cast<int32_t>((static_cast<uint64_t>(ax) * c.magic) >> 32);
    if ((a < 0) != (c.dneg != 0)) q = -q;
    istatementarea[c.d] = static_cast<int16_t>(q);
    return next(c);
}

bool decoderef(uint32_t& p, cref& r, bool intmode);

// Concatenation (OP_ADD, floating) of a global string variable (l.slot) and a
// global string variable or literal (r.slot), or CHR$ of a plain number (r):
// the store's operations in the byte-level evaluator's order, runpoint
// where it would stand at each (so a full heap reports the same place).
void hconcat(const cinstr& c)
{
    const uint32_t at = c.start;
    if (c.rtype == T_FUNC) {
        double v;
        if (builtins[101] == rtfchr && funcargdepth() + 1 <= maxfuncargdepth && getfany(c.r, v)) {
            // CHR$ reads nothing the build writes: its byte is had first.
            const uint8_t ch = chrcode(v);
            runpoint = static_cast<uint16_t>(at + 12);
            if (concattemp(c.l.slot, c.d, &ch, 1)) return next(c);
            runpoint = static_cast<uint16_t>(at + 6);
            stringtosv(0, T_STR, c.l.slot, T_STEMP, c.d, 0, 0, nullptr, 0);
            runpoint = static_cast<uint16_t>(at + 12);
            stringtosv(1, T_FUNC, 101, T_STEMP, c.d, 0, 0, &ch, 1);
            return next(c);
        }
        runpoint = static_cast<uint16_t>(at + 6);
        stringtosv(0, T_STR, c.l.slot, T_STEMP, c.d, 0, 0, nullptr, 0);
        uint8_t buf[strbufsize];
        double b = 0;
        int32_t len = 0, off = 0;
        runpoint = static_cast<uint16_t>(at + 9);
        getdata(T_FUNC, 101, &b, buf, &len, &off);
        stringtosv(1, T_FUNC, 101, T_STEMP, c.d, 0, 0, buf, len);
        return next(c);
    }
    if (c.rtype == T_LIT) {
        // A literal inside its tables: its bytes never change.
        const size_t e = 6u * c.r.slot;
        if (e + 6 <= sliteralpbuf.size()) {
            const uint32_t o = sliteralpbuf[e + 1] << 8 | sliteralpbuf[e + 2];
            const uint32_t l = sliteralpbuf[e + 4] << 8 | sliteralpbuf[e + 5];
            runpoint = static_cast<uint16_t>(at + 9);
            if (o + l <= sliteralbuf.size() &&
                concattemp(c.l.slot, c.d, sliteralbuf.data() + o, static_cast<int32_t>(l)))
                return next(c);
        }
    }
    runpoint = static_cast<uint16_t>(at + 6);
    stringtosv(0, T_STR, c.l.slot, T_STEMP, c.d, 0, 0, nullptr, 0);
    runpoint = static_cast<uint16_t>(at + 9);
    stringtosv(1, c.rtype, c.r.slot, T_STEMP, c.d, 0, 0, nullptr, 0);
    return next(c);
}

// Decodes a concatenation at p (the instruction's fields read into c) of the
// kinds hconcat runs; false otherwise. *argtype: CHR$'s argument type, or 0.
bool decodeconcat(uint32_t& p, cinstr& c, int* argtype)
{
    if (c.op != OP_ADD || c.mode == 1 || p + 6 > runtime.size() || runtime[p] != T_STR)
        return false;
    const uint32_t ln = runtime[p + 1] << 8 | runtime[p + 2];
    const int rt = runtime[p + 3];
    const uint32_t rn = runtime[p + 4] << 8 | runtime[p + 5];
    uint32_t q = p + 6;
    c.l = cref{};
    c.l.slot = static_cast<uint16_t>(ln);
    c.r = cref{};
    *argtype = 0;
    if (rt == T_STR || rt == T_LIT) {
        c.r.slot = static_cast<uint16_t>(rn);
    } else if (rt == T_FUNC && rn == 101 && builtins[101] == rtfchr && q < runtime.size()) {
        *argtype = runtime[q];
        if (!decoderef(q, c.r, false) || c.r.kind == K_ELEM || c.r.kind == K_LEN) return false;
    } else {
        return false;
    }
    c.rtype = static_cast<uint8_t>(rt);
    c.fn = hconcat;
    p = q;
    return true;
}

// Everything else: the rare operators, decided at run time.
void hgeneric(const cinstr& c)
{
    const int d = c.d;
    if (c.mode == 1) {
        int16_t a, b;
        if (!getiany(c.l, a) || !getiany(c.r, b)) return fallback(c);
        if (c.op == OP_POW || c.op == OP_DIV || c.op == OP_IDIV) return fallback(c);
        return next(c);  // unknown operator: fetched, nothing written
    }
    double a, b;
    if (!getfany(c.l, a) || !getfany(c.r, b)) return fallback(c);
    switch (c.op) {
        case OP_IDIV: {
            int16_t x = toint16(a), y = toint16(b);
            if (b == 0 || y == 0) return fallback(c);
            istatementarea[d] = static_cast<int16_t>(x / y);
            return next(c);
        }
        case OP_OR:
            istatementarea[d] = toint16(a) | toint16(b);
            return next(c);
        case OP_AND:
            istatementarea[d] = toint16(a) & toint16(b);
            return next(c);
        case OP_POW:
            return fallback(c);
        default:
            return next(c);  // unknown operator: fetched, nothing written
    }
}

constexpr int nkinds2 = nkinds * nkinds;
template <int OP, bool IR, int... I>
constexpr std::array<handler, nkinds2> floattable(std::integer_sequence<int, I...>)
{
    return {&hfloat<OP, I / nkinds, I % nkinds, IR>...};
}
template <int OP, int... I>
constexpr std::array<handler, nkinds2> inttable(std::integer_sequence<int, I...>)
{
    return {&hint<OP, I / nkinds, I % nkinds>...};
}
template <int OP, bool IR>
constexpr std::array<handler, nkinds2> ftab =
    floattable<OP, IR>(std::make_integer_sequence<int, nkinds2>{});
template <int OP>
constexpr std::array<handler, nkinds2> itab =
    inttable<OP>(std::make_integer_sequence<int, nkinds2>{});

handler pick(int op, int mode, int lk, int rk, bool ir)
{
    int k = lk * nkinds + rk;
    if (mode == 1) {
        switch (op) {
            case OP_MUL:
                return itab<OP_MUL>[k];
            case OP_ADD:
                return itab<OP_ADD>[k];
            case OP_SUB:
                return itab<OP_SUB>[k];
            case OP_DIV:
                return itab<OP_DIV>[k];
            case OP_IDIV:
                return itab<OP_IDIV>[k];
            case OP_LT:
                return itab<OP_LT>[k];
            case OP_EQ:
                return itab<OP_EQ>[k];
            case OP_GT:
                return itab<OP_GT>[k];
            case OP_GE:
                return itab<OP_GE>[k];
            case OP_LE:
                return itab<OP_LE>[k];
            case OP_NE:
                return itab<OP_NE>[k];
            case OP_OR:
                return itab<OP_OR>[k];
            case OP_AND:
                return itab<OP_AND>[k];
            default:
                return hgeneric;
        }
    }
    switch (op) {
        case OP_ADD:
            return ir ? ftab<OP_ADD, true>[k] : ftab<OP_ADD, false>[k];
        case OP_MUL:
            return ir ? ftab<OP_MUL, true>[k] : ftab<OP_MUL, false>[k];
        case OP_SUB:
            return ir ? ftab<OP_SUB, true>[k] : ftab<OP_SUB, false>[k];
        case OP_DIV:
            return ir ? ftab<OP_DIV, true>[k] : ftab<OP_DIV, false>[k];
        case OP_LT:
            return ftab<OP_LT, false>[k];
        case OP_EQ:
            return ftab<OP_EQ, false>[k];
        case OP_GT:
            return ftab<OP_GT, false>[k];
        case OP_GE:
            return ftab<OP_GE, false>[k];
        case OP_LE:
            return ftab<OP_LE, false>[k];
        case OP_NE:
            return ftab<OP_NE, false>[k];
        default:
            return hgeneric;
    }
}

// ---- decoding ----

// Decodes one reference at stream position p for an instruction of the
// given mode (1 integer, else floating); false when it is not a plain number.
bool decoderef(uint32_t& p, cref& r, bool intmode)
{
    if (p + 3 > runtime.size()) return false;
    int type = runtime[p];
    int n = runtime[p + 1] << 8 | runtime[p + 2];
    p += 3;
    r = cref{};
    switch (type) {
        case T_SNG:
            if (static_cast<size_t>(n) >= runtimedvars.size()) return false;
            r.kind = K_F32;
            r.p = &runtimedvars[n];
            return true;
        case T_INT:
            if (static_cast<size_t>(n) >= runtimeintvars.size()) return false;
            r.kind = K_I16;
            r.p = &runtimeintvars[n];
            return true;
        case T_ITEMP:
            if (n >= maxtemps) return false;
            r.kind = K_I16;
            r.p = &istatementarea[n];
            return true;
        case T_DTEMP:
            if (n >= maxtemps) return false;
            r.kind = K_F64;
            r.p = &statementarea[n];
            return true;
        case T_ICONST:
            if (static_cast<size_t>(n) >= runtimeintc.size()) return false;
            r.ci = runtimeintc[n];
            r.c = r.ci;
            r.kind = intmode ? K_I16 : K_F64;  // p is set once the reference has its final home
            return true;
        case T_SCONST:
            if (static_cast<size_t>(n) >= runtimefloatc.size()) return false;
            r.c = runtimefloatc[n];
            r.ci = toint16(r.c);
            r.kind = intmode ? K_I16 : K_F64;
            return true;
        case T_INTA: {
            if (static_cast<size_t>(n) >= arrayindex.size()) return false;
            if (p + 4 > runtime.size() || runtime[p] != 1) return false;
            int it = runtime[p + 1];
            int in = runtime[p + 2] << 8 | runtime[p + 3];
            p += 4;
            r.kind = K_ELEM;
            r.slot = static_cast<uint16_t>(n);
            if (it == T_ICONST) {
                if (static_cast<size_t>(in) >= runtimeintc.size()) return false;
                r.ip = &runtimeintc[in];  // the constants never change while a program runs
            } else if (it == T_ITEMP) {
                if (in >= maxtemps) return false;
                r.ip = &istatementarea[in];
            } else if (it == T_INT) {
                if (static_cast<size_t>(in) >= runtimeintvars.size()) return false;
                r.ip = &runtimeintvars[in];
            } else {
                return false;
            }
            return true;
        }
        case T_FUNC: {
            // LEN of a global string variable, while LEN is the usual handler.
            if (n != 5 || builtins[5] != rtflen || p + 3 > runtime.size()) return false;
            if (runtime[p] != T_STR) return false;
            r.kind = K_LEN;
            r.slot = static_cast<uint16_t>(runtime[p + 1] << 8 | runtime[p + 2]);
            p += 3;
            return true;
        }
        default:
            return false;
    }
}

// Points a constant reference at its own copy (done where the reference lives for good).
void anchor(cref& r, bool isconst)
{
    if (!isconst) return;
    if (r.kind == K_I16)
        r.p = &r.ci;
    else
        r.p = &r.c;
}

bool isconst(int type)
{
    return type == T_ICONST || type == T_SCONST;
}

bool knownop(int op)
{
    return exprname(static_cast<uint8_t>(op)) != nullptr;
}

// Decodes the block at `start`; returns the map value for it.
uint16_t decode(uint32_t start)
{
    if (entries.size() >= 65000) return 1;
    uint32_t p = start + 1;
    std::vector<cinstr> code;
    std::vector<std::pair<int, int>> types;
    bool tail = false;
    for (;;) {
        // An instruction that cannot be decoded, and everything after it,
        // is left to the byte-level evaluator.
        const uint32_t at = p;
        auto stop = [&] {
            p = at;
            tail = true;
        };
        if (p >= runtime.size()) {
            stop();
            break;
        }
        int op = runtime[p];
        if (op == 254) break;
        if (p + 4 > runtime.size()) {
            stop();
            break;
        }
        cinstr c{};
        c.start = static_cast<uint16_t>(p);
        c.op = static_cast<uint8_t>(op);
        c.mode = runtime[p + 1];
        c.d = runtime[p + 2];
        p += 3;
        bool intmode = c.mode == 1;
        int lt = runtime[p];
        if (int argtype; decodeconcat(p, c, &argtype)) {
            code.push_back(c);
            types.emplace_back(lt, argtype);
            continue;
        }
        int rt = 0;
        bool ok = decoderef(p, c.l, intmode) && p < runtime.size();
        if (ok) {
            rt = runtime[p];
            ok = decoderef(p, c.r, intmode);
        }
        // The byte-level evaluator checks the slot for every floating
        // instruction and for every known integer operator.
        if (!ok || (c.d >= maxtemps && (!intmode || knownop(op)))) {
            stop();
            break;
        }
        if (!intmode) {
            switch (op) {
                case OP_ADD:
                    c.intres = addint(lt) && addint(rt);
                    break;
                case OP_MUL:
                    c.intres = mulint(lt) && mulint(rt);
                    break;
                case OP_SUB:
                case OP_DIV:
                    c.intres = subint(lt) && subint(rt);
                    break;
                default:
                    break;
            }
        }
        c.fn = pick(op, c.mode, c.l.kind, c.r.kind, c.intres);
        if (intmode && (op == OP_DIV || op == OP_IDIV) && isconst(rt) && c.r.ci != 0) {
            static constexpr handler divs[nkinds] = {hdivconst<K_F32>, hdivconst<K_I16>,
                                                     hdivconst<K_F64>, hdivconst<K_ELEM>,
                                                     hdivconst<K_LEN>};
            uint32_t dv = c.r.ci < 0 ? static_cast<uint32_t>(-static_cast<int32_t>(c.r.ci))
                                     : static_cast<uint32_t>(c.r.ci);
            c.magic = (uint64_t{1} << 32) / dv + 1;
            c.dneg = c.r.ci < 0;
            c.fn = divs[c.l.kind];
        }
        code.push_back(c);
        types.emplace_back(lt, rt);
    }
    if (tail && code.empty()) return 1;  // nothing to gain
    auto fresh = std::make_unique<centry>();
    centry& e = *fresh;
    e.tail = tail;
    e.end = static_cast<uint16_t>(tail ? p : p + 1);
    uint32_t q = p + 1;
    if (!tail && q < runtime.size()) {
        e.reftype = runtime[q];
        e.refint = addint(e.reftype);
        uint32_t q2 = q;
        e.refok = decoderef(q, e.ref, true) && decoderef(q2, e.fref, false);
        e.refend = static_cast<uint16_t>(q);
    }
    cinstr endmark{};
    endmark.fn = tail ? hendtail : hend;
    endmark.start = e.end;
    code.push_back(endmark);
    e.code = std::move(code);
    for (size_t i = 0; i < types.size(); ++i) {
        anchor(e.code[i].l, isconst(types[i].first));
        anchor(e.code[i].r, isconst(types[i].second));
    }
    anchor(e.ref, isconst(e.reftype));
    anchor(e.fref, isconst(e.reftype));
    entries.push_back(fresh.get());
    owned.push_back(std::move(fresh));
    return static_cast<uint16_t>(entries.size() + 1);
}

}  // namespace

// Forgets everything decoded when the stream is not the one the maps were made for.
static void checkmaps()
{
    if (blockmap.size() == runtime.size() && stmtmap.size() == runtime.size()) return;
    exprcachereset();
    blockmap.assign(runtime.size(), 0);
    stmtmap.assign(runtime.size(), 0);
}

centry* decoded::slowlookup(uint32_t at)
{
    if (nodecode) return nullptr;  // the maps stay empty: every lookup comes here
    checkmaps();
    if (at >= blockmap.size()) return nullptr;
    uint16_t k = blockmap[at];
    if (k == 0) k = blockmap[at] = decode(at);
    return k == 1 ? nullptr : entries[k - 2];
}

// Statements past the map's capacity: each is decoded again when it is
// reached and runs byte by byte (NEXT needs nothing of its own).
static cstmt sharedassign{S_ASSIGNBYTES};
static cstmt sharedif{S_IFBYTES};
static cstmt sharednext{S_NEXT};
static cstmt sharedprint{S_PRINTBYTES};

// Decodes the statement whose code is at `at` and enters it in the map.
static cstmt* decodestmt(uint32_t at)
{
    auto fresh = std::make_unique<cstmt>();
    cstmt& st = *fresh;
    st.pos = static_cast<uint16_t>(at);
    switch (runtime[at]) {
        case ST_LET: {
            // A plain number to a global single or integer variable or a
            // one-index element of a global integer array.
            const centry* s = lookup(at + 1);
            // A string temporary to a global string variable, the
            // destination's block empty.
            if (s && !s->tail && s->end + 3u <= runtime.size() && runtime[s->end] == T_STEMP) {
                const centry* d = lookup(s->end + 3u);
                if (d && !d->tail && d->code.size() == 1 && d->end + 3u <= runtime.size() &&
                    runtime[d->end] == T_STR) {
                    st.kind = S_ASSIGNSTR;
                    st.src = s;
                    st.num = static_cast<uint16_t>(runtime[s->end + 1] << 8 | runtime[s->end + 2]);
                    st.target =
                        static_cast<uint16_t>(runtime[d->end + 1] << 8 | runtime[d->end + 2]);
                    st.after = static_cast<uint16_t>(d->end + 3u);
                    break;
                }
            }
            const centry* d = s && s->refok ? lookup(s->refend) : nullptr;
            if (!d || !d->refok ||
                !(d->reftype == T_SNG || d->reftype == T_INT || d->reftype == T_INTA)) {
                st.kind = S_ASSIGNBYTES;
                break;
            }
            int a = s->refint ? (s->ref.kind == K_I16 ? A_I16 : A_ELEM)
                              : (s->fref.kind == K_F64   ? A_F64
                                 : s->fref.kind == K_F32 ? A_F32
                                                         : A_NUM);
            int to = d->reftype == T_SNG ? D_SNG : d->reftype == T_INT ? D_INT : D_ELEM;
            st.kind = static_cast<uint8_t>(S_ASSIGN + 3 * a + to);
            st.src = s;
            st.dst = d;
            st.dstcode = d->code.size() > 1 || d->tail;
            st.after = d->refend;
            break;
        }
        case ST_IF: {
            const centry* e = lookup(at + 1);
            uint32_t a = e && e->refok ? e->refend : runtime.size();
            if (a + 4 > runtime.size()) {
                st.kind = S_IFBYTES;
                break;
            }
            st.kind = S_IF;
            st.src = e;
            st.after = static_cast<uint16_t>(a + 4);
            st.target = static_cast<uint16_t>(runtime[a + 2] << 8 | runtime[a + 3]);
            break;
        }
        case ST_NEXT:
            st.kind = S_NEXT;
            st.after = static_cast<uint16_t>(at + 1);
            break;
        case ST_PRINT:
        case ST_PRINTS:
        case ST_PRINTC: {
            // A literal after an empty block (its start byte and the end
            // byte), or a global single or integer variable.
            st.code = runtime[at];
            if (at + 6 <= runtime.size() && runtime[at + 2] == 254 && runtime[at + 3] == T_LIT) {
                st.kind = S_PRINTLIT;
                st.target = static_cast<uint16_t>(runtime[at + 4] << 8 | runtime[at + 5]);
                st.after = static_cast<uint16_t>(at + 6);
                break;
            }
            const centry* e = lookup(at + 1);
            if (e && e->refok && (e->reftype == T_SNG || e->reftype == T_INT)) {
                st.kind = S_PRINTNUM;
                st.src = e;
                st.after = e->refend;
                break;
            }
            st.kind = S_PRINTBYTES;
            break;
        }
        case ST_GOSUB:
            if (at + 5 > runtime.size()) {
                stmtmap[at] = 1;
                return &otherstmt;
            }
            st.kind = S_GOSUB;
            st.target = static_cast<uint16_t>(runtime[at + 3] << 8 | runtime[at + 4]);
            st.after = static_cast<uint16_t>(at + 5);
            break;
        case ST_RETURN:
            st.kind = S_RETURN;
            st.after = static_cast<uint16_t>(at + 1);
            break;
        case ST_PSET:
        case ST_PRESET:
        case ST_LINE: {
            // Integer operands that are plain numbers, between constant bytes.
            const bool line = runtime[at] == ST_LINE;
            const char* lay = line ? "biibiiibi" : "biii";
            uint32_t p = at + 1;
            int no = 0, nb = 0;
            for (; *lay; ++lay) {
                if (*lay == 'b') {
                    if (p >= runtime.size()) break;
                    if (line) st.bytes[nb++] = runtime[p];
                    ++p;
                    continue;
                }
                const centry* e = lookup(p);
                if (!e || !e->refok) break;
                st.opnd[no++] = e;
                p = e->refend;
            }
            if (*lay) {
                stmtmap[at] = 1;
                return &otherstmt;
            }
            st.kind = line ? S_LINE : S_PSET;
            st.code = runtime[at];
            st.after = static_cast<uint16_t>(p);
            break;
        }
        default:
            stmtmap[at] = 1;
            return &otherstmt;
    }
    if (stmts.size() >= 65000) {
        if (st.kind >= S_GOSUB) return &otherstmt;
        switch (runtime[at]) {
            case ST_LET:
                return &sharedassign;
            case ST_IF:
                return &sharedif;
            case ST_NEXT:
                return &sharednext;
            default:
                return &sharedprint;
        }
    }
    stmts.push_back(fresh.get());
    ownedstmts.push_back(std::move(fresh));
    stmtmap[at] = static_cast<uint16_t>(stmts.size() + 1);
    return &st;
}

cstmt* decoded::slowstmtat(uint32_t at)
{
    checkmaps();
    if (at >= stmtmap.size()) return &otherstmt;
    uint16_t k = stmtmap[at];
    if (k == 0) return decodestmt(at);
    return k == 1 ? &otherstmt : stmts[k - 2];
}

void exprcachereset()
{
    arrayschanged();
    std::vector<uint16_t>().swap(blockmap);
    std::vector<centry*>().swap(entries);
    std::vector<std::unique_ptr<centry>>().swap(owned);
    std::vector<uint16_t>().swap(stmtmap);
    std::vector<cstmt*>().swap(stmts);
    std::vector<std::unique_ptr<cstmt>>().swap(ownedstmts);
}

bool runcachedblock()
{
    const centry* e = lookup(runpoint);
    if (!e) return false;
    runinstrs(*e);
    return true;
}

bool cachedintoperand(int16_t* v)
{
    const centry* e = lookup(runpoint);
    if (!e || !e->refok) return false;
    runinstrs(*e);
    if (getiany(e->ref, *v))
        runpoint = e->refend;
    else
        *v = getintresult();  // reports the error at the reference
    return true;
}

bool cachedif(int16_t* v, uint16_t* target)
{
    centry* e = lookup(runpoint);
    if (!e || !e->refok) return false;
    if (e->target == -1) [[unlikely]] {
        uint32_t a = e->refend;
        e->target = a + 4 <= runtime.size() ? (runtime[a + 2] << 8 | runtime[a + 3]) : -2;
    }
    if (e->target < 0) return false;
    runinstrs(*e);
    if (!getiany(e->ref, *v))
        return false;  // runpoint is after the block: the caller reads the rest
    runpoint = static_cast<uint16_t>(e->refend + 4);
    *target = static_cast<uint16_t>(e->target);
    return true;
}

bool cachednumoperand(double* v)
{
    const centry* e = lookup(runpoint);
    if (!e || !e->refok) return false;
    runinstrs(*e);
    if (getfany(e->fref, *v))
        runpoint = e->refend;
    else
        *v = getdresult();
    return true;
}
