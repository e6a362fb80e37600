// Differential run of the string store against the reference: see strdiff.h.
#include "tests/strstore/strdiff.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/core.h"
#include "core/errors.h"
#include "core/strconv.h"
#include "tests/strstore/strref.h"

namespace {

// One store with its tables: the real one (globals) or the reference.
struct world {
    // Every table is held by reference, so setup and each statement write straight into the
    // globals or into strref's tables, and returning a world by value copies no store.
    heapbytes& svdata;
    heapbytes& freespace;
    uint32_t& svdatamax;
    uint32_t& firstemptyblock;
    std::vector<uint8_t>& svindex;
    std::vector<uint8_t>& ssvindex;
    std::vector<uint8_t>& sliteralbuf;
    std::vector<uint8_t>& sliteralpbuf;
    uint32_t& lsvindex;
    int32_t& svindexmax;
    // The store operations both worlds share, typed from the real functions, so each strref
    // counterpart must have the same signature to bind here.
    decltype(&::putstringa) putstringa;
    decltype(&::putastring) putastring;
    decltype(&::stringtosv) stringtosv;
    decltype(&::erasestring) erasestring;
    decltype(&::readdescriptor) readdescriptor;
    decltype(&::descriptorlength) descriptorlength;
    // True only for the globals; it gates the calls that have no reference counterpart:
    // strstorereset, concattemp and descriptortext.
    bool real;
};

world realworld()
{
    // Aggregate initialisation: the order must follow the field order of world exactly.
    return {::svdata,           ::freespace,   ::svdatamax,    ::firstemptyblock, ::svindex,
            ::ssvindex,         ::sliteralbuf, ::sliteralpbuf, ::lsvindex,        ::svindexmax,
            ::putstringa,       ::putastring,  ::stringtosv,   ::erasestring,     ::readdescriptor,
            ::descriptorlength, true};
}

world refworld()
{
    return {strref::svdata,
            strref::freespace,
            strref::svdatamax,
            strref::firstemptyblock,
            strref::svindex,
            strref::ssvindex,
            strref::sliteralbuf,
            strref::sliteralpbuf,
            strref::lsvindex,
            strref::svindexmax,
            strref::putstringa,
            strref::putastring,
            strref::stringtosv,
            strref::erasestring,
            strref::readdescriptor,
            strref::descriptorlength,
            false};
}

// Globals take svindex slots 0 to 11 (bytes 0 to 71); a SUB frame holds 8 locals of 6 bytes; CHAIN
// keeps the variables in slots below ncommon; at most maxdepth frames are open at once.
constexpr int nglobals = 12, nlocals = 8, ncommon = 4, maxdepth = 5;

// A string array's place in the variable area (the same in both worlds).
struct arrayplace {
    int32_t base;
    int32_t header;  // 3 bytes per dimension
    int32_t count;
    // Descriptors are 6 bytes each after the header; for common {100, 3, 30}, elem(0) is 103 and
    // elem(29) is 277, and size() is 183.
    int32_t elem(int32_t i) const { return base + header + 6 * i; }
    int32_t size() const { return header + 6 * count; }
};

// The program's shared bookkeeping: where arrays lie, the SUB frames.
struct program {
    // Both places lie in the 4096-byte freespace that setup allocates: common at bytes 100 to 282,
    // plain at 400 to 549.
    arrayplace common{100, 3, 30};  // kept across CHAIN
    arrayplace plain{400, 6, 24};   // given back at CHAIN
    // Only the depth is read here: picktarget and picksource test for emptiness and the SUB step
    // tests the size.
    std::vector<uint32_t> frames;   // lsvindex of each caller
};

// A source operand of a concatenation.
struct source {
    int type = T_STR;
    int number = 0;
    int32_t offset = 0;
    std::string text;
};

std::string gentext(strchooser& c)
{
    // Pairs of lowest and highest length; classes 2 and 3 share a range, so that range is drawn
    // 40% of the time.
    static const uint32_t lens[][2] = {{0, 3}, {4, 12}, {13, 70}, {13, 70}, {71, 400}, {401, 3000}};
    uint32_t k = c.pick(100);
    // Percentages per class: 30, 20, 25, 15, 8 and 2.
    int cls = k < 30 ? 0 : k < 50 ? 1 : k < 75 ? 2 : k < 90 ? 3 : k < 98 ? 4 : 5;
    // Inclusive range: class 2 gives 13 plus pick(58), so lengths 13 to 70.
    uint32_t n = lens[cls][0] + c.pick(lens[cls][1] - lens[cls][0] + 1);
    std::string s(n, 'A');
    bool wild = c.pick(8) == 0;
    // Texts of 80 bytes or fewer draw one choice per byte; a longer text draws only its first byte
    // and derives the rest from it, which keeps the choice stream short.
    for (uint32_t i = 0; i < n; ++i) {
        // Long texts are cheap patterns; short ones use the choices byte by byte.
        if (n > 80 && i > 0)
            s[i] = static_cast<char>('A' + (i * 7 + s[0]) % 26);
        else
            s[i] = static_cast<char>(wild ? c.pick(256) : 'A' + c.pick(26));
    }
    return s;
}

const uint8_t* bytes(const std::string& s)
{
    // The pointer stays valid only while the string lives and is not modified.
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Runs f on a world; a run-time error ends it and is noted in out.
template <class F>
void guarded(world& w, std::string& out, F f)
{
    // Both exception types become the same "!code" mark, so the real and reference stores must
    // stop with equal codes for the outputs to match.
    try {
        f();
    } catch (const rtstop& s) {
        out += "!" + std::to_string(s.code);
    } catch (const strref::stop& s) {
        out += "!" + std::to_string(s.code);
    }
    (void)w;
}

std::string readvalue(world& w, std::span<const uint8_t> tab, uint32_t d, bool temporary)
{
    // Eight bytes beyond the largest string the store hands out.
    std::vector<uint8_t> buf(strbufsize + 8);
    int32_t n = w.readdescriptor(tab, d, temporary, buf.data());
    int32_t l = w.descriptorlength(tab, d, temporary);
    // The length comes from descriptorlength, separate from the count of bytes actually read, so a
    // descriptor whose stated length disagrees with its text shows up in the comparison, as in
    // "5:HELLO".
    return std::to_string(l) + ":" + std::string(reinterpret_cast<char*>(buf.data()), n);
}

// A variable, local or element target: type, number, descriptor offset.
struct target {
    int type;
    int number;
    // Used only for T_STRA, as the element's byte offset in freespace.
    int32_t offset;  // array elements
};

target picktarget(strchooser& c, const program& p)
{
    // 50% globals, 20% locals when a frame is open, and otherwise an element of either array.
    uint32_t k = c.pick(10);
    if (k < 5) return {T_STR, static_cast<int>(c.pick(nglobals)), 0};
    // With no frame open, the two picks meant for locals fall through to arrays.
    if (k < 7 && !p.frames.empty()) return {T_LSTR, static_cast<int>(c.pick(nlocals)), 0};
    const arrayplace& a = c.pick(2) ? p.common : p.plain;
    return {T_STRA, 0, a.elem(static_cast<int32_t>(c.pick(a.count)))};
}

void store(world& w, const target& t, const uint8_t* data, int32_t len)
{
    // Array elements are addressed by their descriptor offset; variables by type and number.
    if (t.type == T_STRA)
        w.putastring(t.type, t.number, data, len, t.offset);
    else
        w.putstringa(t.type, t.number, data, len);
}

std::string read(world& w, const target& t)
{
    if (t.type == T_STRA) return readvalue(w, w.freespace, static_cast<uint32_t>(t.offset), false);
    // Locals sit at lsvindex; in the first frame lsvindex is 72, so local 3 is at byte 90.
    uint32_t d = (t.type == T_LSTR ? w.lsvindex : 0) + 6u * t.number;
    return readvalue(w, w.svindex, d, false);
}

// The value as the operand fetch delivers it (bytes only).
std::string fetch(world& w, const target& t)
{
    std::string s = read(w, t);
    // The first colon follows the length's digits, so the text itself may contain colons.
    return s.substr(s.find(':') + 1);
}

source picksource(strchooser& c, const program& p, int dest)
{
    source s;
    // Twelve equally likely cases; 10 builds the temporary from itself and 11 draws deliberately
    // out-of-range operands.
    switch (c.pick(12)) {
        case 0:
        case 1:
        case 2:
            s.type = T_STR, s.number = static_cast<int>(c.pick(nglobals));
            break;
        case 3:
            // With no frame open the local becomes a global number below 8, which is still within
            // the globals.
            s.type = p.frames.empty() ? T_STR : T_LSTR;
            s.number = static_cast<int>(c.pick(nlocals));
            break;
        case 4: {
            const arrayplace& a = c.pick(2) ? p.common : p.plain;
            s.type = T_STRA;
            s.offset = a.elem(static_cast<int32_t>(c.pick(a.count)));
            break;
        }
        case 5:
            // Numbers 0 to 5, matching the six literals strdiffrun installs.
            s.type = T_LIT, s.number = static_cast<int>(c.pick(6));
            break;
        case 6:
        case 7:
            s.type = T_FUNC, s.text = gentext(c);
            break;
        case 8:
            // A single letter, as a CHR$ result would supply.
            s.type = T_FUNC, s.text = std::string(1, static_cast<char>('A' + c.pick(26)));
            break;
        case 9:
            s.type = T_STEMP, s.number = static_cast<int>(c.pick(6));
            break;
        case 10:
            s.type = T_STEMP, s.number = dest;
            break;  // built from itself
        default:
            // Numbers outside the tables, a numeric constant.
            switch (c.pick(5)) {
                case 0:
                    // Beyond the 262 variable slots setup allocates.
                    s.type = T_STR, s.number = 2000;
                    break;
                case 1:
                    // Beyond the six literal entries.
                    s.type = T_LIT, s.number = 40;
                    break;
                case 2:
                    s.type = T_SCONST;
                    break;
                case 3:
                    // Beyond the 200 temporaries in ssvindex.
                    s.type = T_STEMP, s.number = 300;
                    break;
                default:
                    // An element offset before the start of freespace.
                    s.type = T_STRA, s.offset = -1;
                    break;
            }
    }
    return s;
}

void build(world& w, int append, const source& s, int dest)
{
    // append 0 starts temporary dest from the operand and 1 appends to it; the text and its length
    // matter only for T_FUNC and are empty otherwise.
    w.stringtosv(append, s.type, s.number, T_STEMP, dest, 0, s.offset, bytes(s.text),
                 static_cast<int32_t>(s.text.size()));
}

// The state both stores must agree on, compared table by table.
std::string diffstate(const world& a, const world& b)
{
    // Scalars are checked first; then all four tables are compared and the first one found to
    // differ, in the listed order, is named.
    if (a.svdatamax != b.svdatamax) return "svdatamax";
    if (a.firstemptyblock != b.firstemptyblock)
        return "firstemptyblock " + std::to_string(a.firstemptyblock) + " vs " +
               std::to_string(b.firstemptyblock);
    if (a.lsvindex != b.lsvindex) return "lsvindex";
    auto cmp = [](const auto& x, const auto& y, const char* name) -> std::string {
        if (x.size() != y.size()) return std::string(name) + " size";
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i] != y[i]) return std::string(name) + " byte " + std::to_string(i);
        return "";
    };
    // The literal buffers and svindexmax are not compared; statements never write them after
    // setup.
    for (std::string d :
         {cmp(a.svdata, b.svdata, "svdata"), cmp(a.svindex, b.svindex, "svindex"),
          cmp(a.ssvindex, b.ssvindex, "ssvindex"), cmp(a.freespace, b.freespace, "freespace")})
        if (!d.empty()) return d;
    return "";
}

void setup(strchooser& c, world& w, const std::vector<std::string>& lits, uint32_t heapsize,
           uint32_t max)
{
    // 262 slots, and svindex gets 8 bytes per slot.
    w.svindexmax = nglobals + 250;
    w.svindex.assign(static_cast<size_t>(w.svindexmax) * 8, 0);
    // Room for 200 temporaries.
    w.ssvindex.assign(200 * 8, 0);
    w.freespace = heapbytes(4096);
    w.svdata = heapbytes(heapsize);
    w.svdatamax = max;
    w.firstemptyblock = 0;
    w.lsvindex = 0;
    w.sliteralbuf.clear();
    w.sliteralpbuf.clear();
    for (const std::string& l : lits) {
        uint32_t o = static_cast<uint32_t>(w.sliteralbuf.size()),
                 n = static_cast<uint32_t>(l.size());
        w.sliteralbuf.insert(w.sliteralbuf.end(), l.begin(), l.end());
        // Each literal entry is 6 bytes: its offset in bytes 1 and 2 and its length in bytes 4 and
        // 5, big-endian. "HELLO" follows "" and "Q", so it is {0, 0, 1, 0, 0, 5}.
        uint8_t e[6] = {0, static_cast<uint8_t>(o >> 8), static_cast<uint8_t>(o),
                        0, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        w.sliteralpbuf.insert(w.sliteralpbuf.end(), e, e + 6);
    }
    // Only the real store keeps a map to reset; the reference has nothing to match it.
    if (w.real) strstorereset();
    (void)c;
}

}  // namespace

std::string strdiffrun(strchooser& c, int maxsteps)
{
    world real = realworld(), ref = refworld();
    program p;
    const std::vector<std::string> lits = {
        "", "Q", "HELLO", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", std::string(100, 'L'), "ABCDEFG"};
    // Heaps of several sizes, some small enough to fill within a few statements.
    static const uint32_t maxes[] = {16,          16 + 8 * 2,   16 + 8 * 5, 16 + 8 * 20,
                                     16 + 8 * 60, 16 + 8 * 200, 1000,       65535};
    // One heap limit drawn from eight, from 16 up to 65535.
    uint32_t max = maxes[c.pick(8)];
    // One time in three the heap is exactly the limit, but never under 8 bytes; otherwise the full
    // 65535.
    uint32_t heapsize = c.pick(3) == 0 ? std::max<uint32_t>(max, 8) : 65535;
    // Same parameters for both, so the two stores start byte-identical.
    setup(c, real, lits, heapsize, max);
    setup(c, ref, lits, heapsize, max);

    // All choices are drawn while the statement is built, before either store runs, and the
    // lambdas capture by value, so both stores run exactly the same statement.
    for (int step = 0; step < maxsteps && c.more(); ++step) {
        // Each statement is chosen once and then run on both stores.
        std::function<void(world&, std::string&)> op;
        const char* name = "";
        // Weights out of 40: 8 assignment, 8 concatenation, 4 read, 4 MID/LEFT/RIGHT, 3 MID$
        // statement, 2 INSTR, 2 SUB, 1 CHAIN, 2 FIELD, 3 damaged, and 1 each for limit,
        // erasestring and reset.
        uint32_t kind = c.pick(40);
        if (kind < 8) {
            name = "assignment";
            target t = picktarget(c, p);
            std::string v = gentext(c);
            op = [=](world& w, std::string& out) {
                guarded(w, out, [&] { store(w, t, bytes(v), static_cast<int32_t>(v.size())); });
            };
        } else if (kind < 16) {
            // t$ = a + b, then assigned (A$ = A$ + CHR$(x) and its kin).
            name = "concatenation";
            // Seven times in eight a temporary from 0 to 5, otherwise the high temporary 199.
            int dest = c.pick(8) ? static_cast<int>(c.pick(6)) : 199;
            source l = picksource(c, p, dest), r = picksource(c, p, dest);
            bool assignit = c.pick(4) != 0;
            target t = picktarget(c, p);
            // One time in three the left operand is the target itself, as in A$ = A$ + B$.
            if (c.pick(3) == 0 && l.type != T_FUNC) {
                l.type = t.type, l.number = t.number, l.offset = t.offset;
            }
            // Now and then another statement runs between the two builds (a
            // user function fetched as the right operand).
            bool between = c.pick(10) == 0;
            // Drawn whether or not between is set, so the number of choices consumed does not
            // depend on it.
            target bt = picktarget(c, p);
            std::string bv = gentext(c);
            // The decoded forms: a global variable followed by bytes that do
            // not come from the heap built in one pass (concattemp, which
            // declines where it cannot), and the temporary's text stored as
            // descriptortext hands it over.
            bool decoded = c.pick(2) == 0;
            // The statement run again a few times, as in a loop.
            int times = c.pick(4) == 0 ? 2 + static_cast<int>(c.pick(10)) : 1;
            op = [=](world& w, std::string& out) {
                // Each repetition is guarded on its own, so an error ends only that pass and
                // leaves its "!code" mark.
                for (int k = 0; k < times; ++k)
                    guarded(w, out, [&] {
                        bool done = false;
                        // The shortcut runs only in the real store; when concattemp returns false,
                        // done stays false and the two ordinary builds run, so both paths must
                        // leave the same temporary and tables as the reference's builds.
                        if (w.real && decoded && l.type == T_STR && !between) {
                            if (r.type == T_FUNC) {
                                done = concattemp(l.number, dest, bytes(r.text),
                                                  static_cast<int32_t>(r.text.size()));
                            } else if (r.type == T_LIT &&
                                       6u * r.number + 6 <= w.sliteralpbuf.size()) {
                                const uint8_t* e = &w.sliteralpbuf[6u * r.number];
                                // Decodes the offset and length exactly as setup packed them.
                                uint32_t o = e[1] << 8 | e[2], n = e[4] << 8 | e[5];
                                done = o + n <= w.sliteralbuf.size() &&
                                       concattemp(l.number, dest, w.sliteralbuf.data() + o,
                                                  static_cast<int32_t>(n));
                            }
                        }
                        if (!done) {
                            build(w, 0, l, dest);
                            if (between) store(w, bt, bytes(bv), static_cast<int32_t>(bv.size()));
                            build(w, 1, r, dest);
                        }
                        // The temporary is recorded after every repetition, before any assignment.
                        out += readvalue(w, w.ssvindex, 6u * dest, true);
                        if (assignit) {
                            std::vector<uint8_t> buf(strbufsize + 8);
                            int32_t n;
                            const uint8_t* text = buf.data();
                            // descriptortext returns the text's pointer and sets n; the pointer
                            // need not be buf.
                            if (w.real && decoded)
                                text = descriptortext(w.ssvindex, 6u * dest, true, buf.data(), &n);
                            else
                                n = w.readdescriptor(w.ssvindex, 6u * dest, true, buf.data());
                            store(w, t, text, n);
                        }
                    });
            };
        } else if (kind < 20) {
            name = "read";
            target t = picktarget(c, p);
            // Temporary 0 to 5 read alongside the target.
            int tmp = static_cast<int>(c.pick(6));
            op = [=](world& w, std::string& out) {
                guarded(w, out, [&] {
                    out += read(w, t) + "|" + readvalue(w, w.ssvindex, 6u * tmp, true);
                });
            };
        } else if (kind < 24) {
            // MID$, LEFT$, RIGHT$ of one value assigned to another.
            name = "mid/left/right";
            target from = picktarget(c, p), to = picktarget(c, p);
            // fn 0 is MID$(s, a, b), 1 LEFT$ and 2 RIGHT$.
            uint32_t fn = c.pick(3), a = c.pick(70), b = c.pick(70);
            op = [=](world& w, std::string& out) {
                guarded(w, out, [&] {
                    std::string s = fetch(w, from), r;
                    // The result is computed on the fetched bytes: MID$ of "HELLO" with a=2, b=3
                    // gives "ELL"; a of 0 or past the end gives ""; RIGHT$ with a=2 gives "LO".
                    if (fn == 0)
                        r = a == 0 || a > s.size() ? "" : s.substr(a - 1, b);
                    else if (fn == 1)
                        r = s.substr(0, std::min<size_t>(a, s.size()));
                    else
                        r = s.substr(s.size() - std::min<size_t>(a, s.size()));
                    out += r;
                    store(w, to, bytes(r), static_cast<int32_t>(r.size()));
                });
            };
        } else if (kind < 27) {
            name = "MID$ statement";
            target t = picktarget(c, p);
            // start is 1 to 60 and count 0 to 29.
            uint32_t start = 1 + c.pick(60), count = c.pick(30);
            std::string v = gentext(c);
            op = [=](world& w, std::string& out) {
                guarded(w, out, [&] {
                    std::string s = fetch(w, t);
                    // A start past the end changes nothing, outputs nothing and stores nothing.
                    if (start > s.size()) return;
                    // Replacement stops at the shortest of count, the string's end and v, so the
                    // length never changes: "HELLO" with start 2, count 3 and "XYZW" gives
                    // "HXYZO".
                    for (uint32_t j = start, k = 0, n = count;
                         n > 0 && j <= s.size() && k < v.size(); ++j, ++k, --n)
                        s[j - 1] = v[k];
                    out += s;
                    store(w, t, bytes(s), static_cast<int32_t>(s.size()));
                });
            };
        } else if (kind < 29) {
            name = "INSTR and comparison";
            target a = picktarget(c, p), b = picktarget(c, p);
            op = [=](world& w, std::string& out) {
                guarded(w, out, [&] {
                    std::string x = fetch(w, a), y = fetch(w, b);
                    // instrpos and comparestring are called directly in both worlds; only the
                    // fetched operands can differ.
                    out += std::to_string(instrpos(1, bytes(x), static_cast<int32_t>(x.size()),
                                                   bytes(y), static_cast<int32_t>(y.size())));
                    out += std::to_string(comparestring(0, 0, 0, 0, bytes(x),
                                                        static_cast<int32_t>(x.size()), bytes(y),
                                                        static_cast<int32_t>(y.size())));
                });
            };
        } else if (kind < 31) {
            // SUB call: a new frame of locals above the caller's; or its return.
            bool call = p.frames.size() < maxdepth && (p.frames.empty() || c.pick(2));
            name = call ? "SUB call" : "SUB return";
            if (call) {
                // The first frame starts right after the globals at byte 72; each nested frame is
                // 48 bytes higher, read from lsvindex at run time, so depth 2 is at 120.
                uint32_t base = p.frames.empty() ? 6u * nglobals : 0;
                op = [=](world& w, std::string&) {
                    w.lsvindex = base ? base : w.lsvindex + 6u * nlocals;
                };
                // The depth changes while the statement is chosen, so later picks in this run see
                // the new frame.
                p.frames.push_back(0);
            } else if (!p.frames.empty()) {
                p.frames.pop_back();
                bool outer = p.frames.empty();
                op = [=](world& w, std::string& out) {
                    static const uint8_t empty[1] = {0};
                    guarded(w, out, [&] {
                        // A local counts as holding text when byte 1 or 2 of its descriptor is
                        // nonzero; it is emptied through the store and then zeroed.
                        for (int k = 0; k < nlocals; ++k) {
                            uint8_t* d = &w.svindex[w.lsvindex + 6 * k];
                            if ((d[1] | d[2]) != 0) {
                                w.putstringa(T_LSTR, k, empty, 0);
                                std::fill_n(d, 6, 0);
                            }
                        }
                    });
                    // Returning from the outermost frame resets lsvindex to 0; otherwise it drops
                    // by 48.
                    w.lsvindex = outer ? 0 : w.lsvindex - 6u * nlocals;
                };
            }
        } else if (kind < 32) {
            // CHAIN with COMMON: plain arrays give their text back, COMMON
            // arrays move down, non-COMMON variables are emptied.
            name = "CHAIN";
            arrayplace oldc = p.common, oldp = p.plain;
            p.common.base = 0;
            // Common moves to 0 and then occupies bytes 0 to 182; plain follows after a 10 to 49
            // byte gap, so it starts between 193 and 232.
            p.plain.base = p.common.size() + 10 + static_cast<int32_t>(c.pick(40));
            arrayplace newc = p.common, newp = p.plain;
            p.frames.clear();
            op = [=](world& w, std::string& out) {
                static const uint8_t empty[1] = {0};
                guarded(w, out, [&] {
                    // Plain elements give their text back at their old places, before anything
                    // moves.
                    for (int32_t i = 0; i < oldp.count; ++i)
                        w.putastring(T_STRA, 0, empty, 0, oldp.elem(i));
                });
                // memmove, because the old and new common areas can overlap; it comes before the
                // memset, which clears the new plain area.
                std::memmove(&w.freespace[newc.base], &w.freespace[oldc.base], oldc.size());
                std::memset(&w.freespace[newp.base], 0, newp.size());
                w.lsvindex = 0;
                guarded(w, out, [&] {
                    // Variables from ncommon up are emptied through the store; the fill below then
                    // zeroes every byte from slot ncommon on, frames included.
                    for (int32_t k = ncommon; k <= w.svindexmax - 2; ++k) {
                        uint8_t* d = &w.svindex[6 * k];
                        if ((d[1] | d[2]) != 0) {
                            w.putstringa(T_STR, k, empty, 0);
                            std::memset(d, 0, 6);
                        }
                    }
                });
                std::fill(w.svindex.begin() + 6 * ncommon, w.svindex.end(), 0);
            };
        } else if (kind < 34) {
            // FIELD (record bytes), LSET and RSET (padded to the field width).
            name = "FIELD/LSET/RSET";
            target t = picktarget(c, p);
            // how 0 is FIELD (raw record bytes), 1 is LSET and 2 is RSET; width is 1 to 40.
            uint32_t how = c.pick(3), width = 1 + c.pick(40);
            std::string v = gentext(c), rec(width, ' ');
            // Drawn even when how is not 0, keeping the choice count fixed.
            for (char& ch : rec) ch = static_cast<char>(c.pick(256));
            op = [=](world& w, std::string& out) {
                guarded(w, out, [&] {
                    std::vector<uint8_t> buf(width);  // exactly the field's bytes
                    size_t n = std::min<size_t>(v.size(), width);
                    // For width 5 and "HI": LSET stores "HI   " and RSET stores "   HI"; longer
                    // values are cut to width.
                    if (how == 0)
                        std::memcpy(buf.data(), rec.data(), width);
                    else if (how == 1)
                        std::memset(buf.data(), ' ', width), std::memcpy(buf.data(), v.data(), n);
                    else
                        std::memset(buf.data(), ' ', width),
                            std::memcpy(buf.data() + width - n, v.data(), n);
                    store(w, t, buf.data(), static_cast<int32_t>(width));
                });
            };
        } else if (kind < 37) {
            // A descriptor written other than through the store: an element
            // read through a numeric array slot, a copy, a cleared frame.
            name = "damaged descriptor";
            target t = picktarget(c, p), from = picktarget(c, p);
            // 0 writes random bytes, 1 copies another descriptor, 2 zeroes it, 3 points it into
            // another chain.
            uint32_t how = c.pick(4);
            uint8_t raw[6];
            for (uint8_t& b : raw) b = static_cast<uint8_t>(c.pick(256));
            // Byte 1 is zero two times in three.
            raw[1] = static_cast<uint8_t>(c.pick(3) ? 0 : raw[1]);
            uint32_t shift = c.pick(4);
            op = [=](world& w, std::string&) {
                auto at = [&](const target& x) -> uint8_t* {
                    // Element descriptors lie in freespace; variable descriptors in svindex.
                    if (x.type == T_STRA) return &w.freespace[x.offset];
                    return &w.svindex[(x.type == T_LSTR ? w.lsvindex : 0) + 6u * x.number];
                };
                uint8_t* d = at(t);
                if (how == 0)
                    std::memcpy(d, raw, 6);
                else if (how == 1)
                    std::memmove(d, at(from), 6);
                else if (how == 2)
                    std::memset(d, 0, 6);
                else {
                    // Into the middle of another chain.
                    const uint8_t* s = at(from);
                    // Bytes 4 and 5 of the source plus shift: 0x0010 with shift 3 becomes 0x0013.
                    uint32_t b = (s[4] << 8 | s[5]) + shift;
                    std::memcpy(d, raw, 4);
                    d[4] = static_cast<uint8_t>(b >> 8);
                    d[5] = static_cast<uint8_t>(b);
                }
            };
        } else if (kind < 38) {
            name = "heap limit";
            // 16 plus 8 times 0 to 299, never above the run's starting limit.
            uint32_t m = std::min<uint32_t>(max, 16 + 8 * c.pick(300));
            op = [=](world& w, std::string&) { w.svdatamax = m; };
        } else if (kind < 39) {
            name = "erasestring";
            uint32_t b = c.pick(300);
            int32_t l = static_cast<int32_t>(c.pick(100));
            // Random block and length, given to both stores alike.
            op = [=](world& w, std::string&) { w.erasestring(b, l); };
        } else {
            name = "map rebuilt";
            op = [](world& w, std::string&) {
                // The reset must leave every compared table and scalar unchanged, or diffstate
                // reports it.
                if (w.real) strstorereset();
            };
        }
        // Skips a step for which no statement was set.
        if (!op) continue;
        std::string a, b;
        // Real store first, then the reference; outputs are compared before state, and the first
        // mismatch ends the run.
        op(real, a);
        op(ref, b);
        if (a != b)
            return "step " + std::to_string(step) + " (" + name + "): results differ: [" + a +
                   "] vs [" + b + "]";
        std::string d = diffstate(real, ref);
        if (!d.empty()) return "step " + std::to_string(step) + " (" + name + "): " + d;
    }
    // Empty means both stores agreed on every step.
    return "";
}

strchooser seededchooser(uint64_t seed)
{
    auto g = std::make_shared<std::mt19937_64>(seed);
    // pick(0) returns 0, and there is no end of choices, so only maxsteps bounds the run.
    return {[g](uint32_t n) { return n ? static_cast<uint32_t>((*g)() % n) : 0; },
            [] { return true; }};
}

strchooser byteschooser(const uint8_t* data, size_t size)
{
    auto pos = std::make_shared<size_t>(0);
    return {[=](uint32_t n) -> uint32_t {
                // pick(1) and pick(0) read nothing.
                if (n <= 1) return 0;
                uint32_t v = 0;
                // One big-endian byte for n up to 256 and two for up to 65536; 0x01, 0x2C with
                // n=300 gives 300 % 300 = 0. At the end of the data fewer bytes are read.
                for (uint32_t span = 1; span < n && *pos < size; span <<= 8)
                    v = v << 8 | data[(*pos)++];
                return v % n;
            },
            [=] { return *pos < size; }};
}

strchooser recordingchooser(uint64_t seed, std::vector<uint8_t>& out, size_t cap)
{
    auto g = std::make_shared<std::mt19937_64>(seed);
    // The caller's vector is held by reference and must outlive the chooser.
    out.clear();
    // The bytes byteschooser reads for pick(n), big-endian, give back v.
    return {[g, &out](uint32_t n) -> uint32_t {
                // Records nothing, just as byteschooser reads nothing for n up to 1.
                if (n <= 1) return 0;
                uint32_t v = static_cast<uint32_t>((*g)() % n);
                int k = 0;
                // k is the byte count byteschooser reads for this n, so replaying out through
                // byteschooser yields the same v.
                for (uint64_t span = 1; span < n; span <<= 8) ++k;
                for (int i = k - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
                return v;
            },
            [&out, cap] { return out.size() < cap; }};
}
