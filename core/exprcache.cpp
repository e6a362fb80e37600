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

#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core.h"
#include "decoded.h"
#include "funcargs.h"
#include "functions.h"
#include "strconv.h"

namespace decoded {
std::vector<uint16_t> blockmap;
std::vector<centry*> entries;
std::vector<uint16_t> stmtmap;
std::vector<cstmt*> stmts;
cstmt otherstmt;
}  // namespace decoded

using namespace decoded;

namespace {

std::vector<std::unique_ptr<centry>> owned;  // each entry stays where it is: references point into it
std::vector<std::unique_ptr<cstmt>> ownedstmts;  // likewise: statements point to one another

bool addint(int t) { return t == T_INT || t == T_INTA || t == T_LINTA || t == T_ITEMP || t == T_ICONST; }
bool mulint(int t) { return t == T_INT || t == T_INTA || t == T_LINTA || t == T_ITEMP; }
bool subint(int t) { return t == T_INT || t == T_INTA || t == T_LINTA; }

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
void hend(const cinstr& c) { runpoint = c.start; }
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
    if constexpr (OP == 43 || OP == 42 || OP == 45 || OP == 47) {
        double r;
        if constexpr (OP == 43) r = a + b;
        else if constexpr (OP == 42) r = a * b;
        else if constexpr (OP == 45) r = a - b;
        else {
            if (b == 0) return fallback(c);
            r = a / b;
        }
        if constexpr (IR) istatementarea[d] = toint16(r);
        else statementarea[d] = r;
    } else if constexpr (OP == 60) istatementarea[d] = a < b ? -1 : 0;
    else if constexpr (OP == 61) istatementarea[d] = a == b ? -1 : 0;
    else if constexpr (OP == 62) istatementarea[d] = a > b ? -1 : 0;
    else if constexpr (OP == 217) istatementarea[d] = a >= b ? -1 : 0;
    else if constexpr (OP == 219) istatementarea[d] = a <= b ? -1 : 0;
    else istatementarea[d] = a != b ? -1 : 0;
    return next(c);
}

template <int OP, int LK, int RK>
void hint(const cinstr& c)
{
    int16_t a, b;
    if (!geti<LK>(c.l, a) || !geti<RK>(c.r, b)) return fallback(c);
    int16_t r;
    if constexpr (OP == 42) r = static_cast<int16_t>(a * b);
    else if constexpr (OP == 43) r = static_cast<int16_t>(a + b);
    else if constexpr (OP == 45) r = static_cast<int16_t>(a - b);
    else if constexpr (OP == 47 || OP == 92) {
        if (b == 0) return fallback(c);
        r = static_cast<int16_t>(a / b);  // -32768 / -1 wraps to -32768
    } else if constexpr (OP == 60) r = a < b ? -1 : 0;
    else if constexpr (OP == 61) r = a == b ? -1 : 0;
    else if constexpr (OP == 62) r = a > b ? -1 : 0;
    else if constexpr (OP == 217) r = a >= b ? -1 : 0;
    else if constexpr (OP == 219) r = a <= b ? -1 : 0;
    else if constexpr (OP == 220) r = a != b ? -1 : 0;
    else if constexpr (OP == 216) r = a | b;
    else r = a & b;
    istatementarea[c.d] = r;
    return next(c);
}

// Integer division (47, 92) by a nonzero constant: a multiplication. For
// |a| <= 2^15 and magic = 2^32 / d + 1 the product's high half is exactly
// |a| / d truncated (the error of magic stays below 1 / d); the sign and the
// 16-bit wrap of -32768 / -1 follow as in the division.
template <int LK>
void hdivconst(const cinstr& c)
{
    int16_t a;
    if (!geti<LK>(c.l, a)) return fallback(c);
    uint32_t ax = a < 0 ? static_cast<uint32_t>(-static_cast<int32_t>(a)) : static_cast<uint32_t>(a);
    auto q = static_cast<int32_t>((static_cast<uint64_t>(ax) * c.magic) >> 32);
    if ((a < 0) != (c.dneg != 0)) q = -q;
    istatementarea[c.d] = static_cast<int16_t>(q);
    return next(c);
}

bool decoderef(uint32_t& p, cref& r, bool intmode);

// Concatenation (43, floating) of a global string variable (l.slot) and a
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
    if (c.op != 43 || c.mode == 1 || p + 6 > runtime.size() || runtime[p] != T_STR) return false;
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
        if (c.op == 94 || c.op == 47 || c.op == 92) return fallback(c);
        return next(c);  // unknown operator: fetched, nothing written
    }
    double a, b;
    if (!getfany(c.l, a) || !getfany(c.r, b)) return fallback(c);
    switch (c.op) {
        case 92: {
            int16_t x = toint16(a), y = toint16(b);
            if (b == 0 || y == 0) return fallback(c);
            istatementarea[d] = static_cast<int16_t>(x / y);
            return next(c);
        }
        case 216: istatementarea[d] = toint16(a) | toint16(b); return next(c);
        case 218: istatementarea[d] = toint16(a) & toint16(b); return next(c);
        case 94: return fallback(c);
        default: return next(c);  // unknown operator: fetched, nothing written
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
constexpr std::array<handler, nkinds2> ftab = floattable<OP, IR>(std::make_integer_sequence<int, nkinds2>{});
template <int OP>
constexpr std::array<handler, nkinds2> itab = inttable<OP>(std::make_integer_sequence<int, nkinds2>{});

handler pick(int op, int mode, int lk, int rk, bool ir)
{
    int k = lk * nkinds + rk;
    if (mode == 1) {
        switch (op) {
            case 42: return itab<42>[k];
            case 43: return itab<43>[k];
            case 45: return itab<45>[k];
            case 47: return itab<47>[k];
            case 92: return itab<92>[k];
            case 60: return itab<60>[k];
            case 61: return itab<61>[k];
            case 62: return itab<62>[k];
            case 217: return itab<217>[k];
            case 219: return itab<219>[k];
            case 220: return itab<220>[k];
            case 216: return itab<216>[k];
            case 218: return itab<218>[k];
            default: return hgeneric;
        }
    }
    switch (op) {
        case 43: return ir ? ftab<43, true>[k] : ftab<43, false>[k];
        case 42: return ir ? ftab<42, true>[k] : ftab<42, false>[k];
        case 45: return ir ? ftab<45, true>[k] : ftab<45, false>[k];
        case 47: return ir ? ftab<47, true>[k] : ftab<47, false>[k];
        case 60: return ftab<60, false>[k];
        case 61: return ftab<61, false>[k];
        case 62: return ftab<62, false>[k];
        case 217: return ftab<217, false>[k];
        case 219: return ftab<219, false>[k];
        case 220: return ftab<220, false>[k];
        default: return hgeneric;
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
        default: return false;
    }
}

// Points a constant reference at its own copy (done where the reference lives for good).
void anchor(cref& r, bool isconst)
{
    if (!isconst) return;
    if (r.kind == K_I16) r.p = &r.ci;
    else r.p = &r.c;
}

bool isconst(int type) { return type == T_ICONST || type == T_SCONST; }

bool knownop(int op)
{
    switch (op) {
        case 42: case 43: case 45: case 47: case 92: case 94: case 60: case 61:
        case 62: case 217: case 219: case 220: case 216: case 218: return true;
        default: return false;
    }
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
                case 43: c.intres = addint(lt) && addint(rt); break;
                case 42: c.intres = mulint(lt) && mulint(rt); break;
                case 45:
                case 47: c.intres = subint(lt) && subint(rt); break;
                default: break;
            }
        }
        c.fn = pick(op, c.mode, c.l.kind, c.r.kind, c.intres);
        if (intmode && (op == 47 || op == 92) && isconst(rt) && c.r.ci != 0) {
            static constexpr handler divs[nkinds] = {hdivconst<K_F32>, hdivconst<K_I16>, hdivconst<K_F64>,
                                                     hdivconst<K_ELEM>, hdivconst<K_LEN>};
            uint32_t dv = c.r.ci < 0 ? static_cast<uint32_t>(-static_cast<int32_t>(c.r.ci)) : static_cast<uint32_t>(c.r.ci);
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
        case 61: {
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
            if (!d || !d->refok || !(d->reftype == T_SNG || d->reftype == T_INT || d->reftype == T_INTA)) {
                st.kind = S_ASSIGNBYTES;
                break;
            }
            int a = s->refint ? (s->ref.kind == K_I16 ? A_I16 : A_ELEM)
                              : (s->fref.kind == K_F64 ? A_F64 : s->fref.kind == K_F32 ? A_F32 : A_NUM);
            int to = d->reftype == T_SNG ? D_SNG : d->reftype == T_INT ? D_INT : D_ELEM;
            st.kind = static_cast<uint8_t>(S_ASSIGN + 3 * a + to);
            st.src = s;
            st.dst = d;
            st.dstcode = d->code.size() > 1 || d->tail;
            st.after = d->refend;
            break;
        }
        case 202: {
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
        case 240:
            st.kind = S_NEXT;
            st.after = static_cast<uint16_t>(at + 1);
            break;
        case 200:
        case 206:
        case 209: {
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
        default:
            stmtmap[at] = 1;
            return &otherstmt;
    }
    if (stmts.size() >= 65000) {
        switch (runtime[at]) {
            case 61: return &sharedassign;
            case 202: return &sharedif;
            case 240: return &sharednext;
            default: return &sharedprint;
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
    if (getiany(e->ref, *v)) runpoint = e->refend;
    else *v = getintresult();  // reports the error at the reference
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
    if (!getiany(e->ref, *v)) return false;  // runpoint is after the block: the caller reads the rest
    runpoint = static_cast<uint16_t>(e->refend + 4);
    *target = static_cast<uint16_t>(e->target);
    return true;
}

bool cachednumoperand(double* v)
{
    const centry* e = lookup(runpoint);
    if (!e || !e->refok) return false;
    runinstrs(*e);
    if (getfany(e->fref, *v)) runpoint = e->refend;
    else *v = getdresult();
    return true;
}
