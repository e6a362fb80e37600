// The disassembler: any program file in, listing out.
//
// The stream is decoded statement by statement from the layouts of the
// statement table; whatever does not decode (unknown codes, truncated
// operands, unknown function ids) becomes `.bytes`. The listing is then
// assembled again and compared with the file; if it differs, a plainer form
// is tried: first a raw header with the decoded stream, last the whole image
// as raw bytes, which always reproduces the file.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "core/stmtinfo.h"
#include "tools/listing.h"

namespace kklisting {
namespace {

// Thrown by every read past the stream end and by every bad structure; stmt catches it and reports
// that the statement does not decode.
struct decfail {};

// One operand reference: a type byte, a 16-bit number, and for arrays and functions the nested
// references.
struct dref {
    uint8_t type = 0;
    uint16_t num = 0;
    std::vector<dref> sub;  // indices of an element, arguments of a function
};
// One expression step: opcode, mode, destination slot and two operand references.
struct dinstr {
    uint8_t op = 0, mode = 0, dest = 0;
    dref l, r;
};
// start 255 means that no start byte is shown; ins is the list of steps, and r is the reference
// that follows the 254 end marker.
struct doper {
    uint8_t start = 255;
    std::vector<dinstr> ins;
    dref r;
};
enum partkind { K_BYTE, K_WORD, K_ADDR, K_OPER, K_REF, K_TEXT };
// Only the field that matches k is filled: v for bytes, words and addresses, op, ref or text for
// the others.
struct dpart {
    partkind k = K_BYTE;
    uint32_t v = 0;
    doper op;
    dref ref;
    std::string text;
};
struct dstmt {
    // len starts at 1 so that an undecoded byte moves the scan on by one byte.
    uint32_t addr = 0, len = 1;
    int code = -1;  // -1: one byte that does not decode (in raw)
    uint8_t raw = 0;
    bool subhdr = false, autolink = false;
    std::vector<dpart> parts;
    uint16_t counts[6] = {};  // SUB header: ni na ns nl reserved nf
    std::vector<dref> params;
};

// Reads the stream big-endian at cursor p; im supplies the function table that user function ids
// need.
struct decoder {
    const std::vector<uint8_t>& s;
    const imageinfo& im;
    size_t p = 0;

    uint8_t byte()
    {
        if (p >= s.size()) throw decfail{};
        return s[p++];
    }
    uint16_t word()
    {
        uint16_t h = byte();
        return uint16_t(h << 8 | byte());
    }
    uint32_t addr32()
    {
        uint32_t h = word();
        return h << 16 | word();
    }
    // A user function's arguments are as many as its header's parameter count.
    int userargs(uint16_t id)
    {
        uint32_t k;
        if (id >= 80 && id <= 99)
            k = id - 80;
        else if (id >= 180 && id <= 199)
            k = id - 180;
        else
            throw decfail{};
        if (k >= im.funcaddr.size()) throw decfail{};
        size_t a = (im.funcaddr[k] & 0xffff) + 17;
        if (a >= s.size()) throw decfail{};
        return s[a];
    }
    // Depth is capped at 40, so deep nesting fails to decode instead of recursing without limit.
    // Array types read a count byte of indices; a function takes its argument count from functable
    // when it is given there, and from its user header otherwise.
    dref ref(int depth)
    {
        if (depth > 40) throw decfail{};
        dref r;
        r.type = byte();
        r.num = word();
        int n = 0;
        if (isarraytype(r.type))
            n = byte();
        else if (r.type == T_FUNC)
            n = r.num < 256 && functable[r.num].nargs >= 0 ? functable[r.num].nargs
                                                           : userargs(r.num);
        for (int i = 0; i < n; i++) r.sub.push_back(ref(depth + 1));
        return r;
    }
    // A start byte, then steps of op, mode, dest, left and right until the 254 marker, then the
    // result reference.
    doper operand()
    {
        doper o;
        o.start = byte();
        for (;;) {
            uint8_t op = byte();
            if (op == 254) break;
            dinstr in;
            in.op = op;
            in.mode = byte();
            in.dest = byte();
            in.l = ref(0);
            in.r = ref(0);
            o.ins.push_back(std::move(in));
        }
        o.r = ref(0);
        return o;
    }
    void part(dstmt& d, partkind k)
    {
        dpart pt;
        pt.k = k;
        switch (k) {
            case K_BYTE:
                pt.v = byte();
                break;
            case K_WORD:
                pt.v = word();
                break;
            case K_ADDR:
                pt.v = addr32();
                break;
            case K_OPER:
                pt.op = operand();
                break;
            case K_REF:
                pt.ref = ref(0);
                break;
            case K_TEXT:
                // The text ends at a zero byte, which is read but not stored.
                for (uint8_t c; (c = byte()) != 0;) pt.text += char(c);
                break;
        }
        d.parts.push_back(std::move(pt));
    }
    // Decodes one statement at `at` into d. Code 50 at a known header address becomes a SUB or
    // FUNCTION header: an address, six counts, a parameter count and that many (type, number)
    // pairs with no nested references. Any other code follows its layout in stmttable. Returns
    // false for an unnamed code or on decfail, leaving d partly filled.
    bool stmt(size_t at, const std::set<uint32_t>& hdrs, dstmt& d)
    {
        p = at;
        d = dstmt{};
        d.addr = uint32_t(at);
        try {
            uint8_t code = byte();
            if (code == 50 && hdrs.count(uint32_t(at))) {
                d.subhdr = true;
                part(d, K_ADDR);
                for (auto& c : d.counts) c = word();
                int pc = byte();
                for (int i = 0; i < pc; i++) {
                    dref r;
                    r.type = byte();
                    r.num = word();
                    d.params.push_back(r);
                }
            } else {
                if (!stmttable[code].name) return false;
                const char* lay = stmttable[code].layout;
                switch (lay[0]) {
                    case 'H':
                        part(d, K_BYTE);
                        // H: a byte, followed by an address and an operand only when the byte is 1
                        // or 2.
                        if (d.parts[0].v == 1 || d.parts[0].v == 2) {
                            part(d, K_ADDR);
                            part(d, K_OPER);
                        }
                        break;
                    case 'F':
                        part(d, K_BYTE);
                        part(d, K_ADDR);
                        // F: the address comes every time, the operand only for a first byte of 1
                        // or 2.
                        if (d.parts[0].v == 1 || d.parts[0].v == 2) part(d, K_OPER);
                        break;
                    // C: an address, then a count byte and that many operands.
                    case 'C': {
                        part(d, K_ADDR);
                        int n = byte();
                        for (int i = 0; i < n; i++) part(d, K_OPER);
                        break;
                    }
                    // D: a byte and a word, then a count byte and that many operands.
                    case 'D': {
                        part(d, K_BYTE);
                        part(d, K_WORD);
                        int n = byte();
                        for (int i = 0; i < n; i++) part(d, K_OPER);
                        break;
                    }
                    // T: a zero-ended text, then an address.
                    case 'T':
                        part(d, K_TEXT);
                        part(d, K_ADDR);
                        break;
                    default:
                        // Any other layout has one part per letter: b byte, w word, a address, r
                        // reference; every other letter is an operand.
                        for (const char* l = lay; *l; l++)
                            part(d, *l == 'b'   ? K_BYTE
                                    : *l == 'w' ? K_WORD
                                    : *l == 'a' ? K_ADDR
                                    : *l == 'r' ? K_REF
                                                : K_OPER);
                }
            }
            d.code = code;
            // The length is every byte read, the count bytes included.
            d.len = uint32_t(p - at);
            return true;
        } catch (const decfail&) {
            return false;
        }
    }
    // Decodes from the stream start to its end; where a statement fails, one raw byte is kept and
    // decoding resumes at the next byte, so it can fall back into step.
    std::vector<dstmt> all(const std::set<uint32_t>& hdrs)
    {
        std::vector<dstmt> v;
        size_t at = 0;
        while (at < s.size()) {
            dstmt d;
            if (!stmt(at, hdrs, d)) {
                d = dstmt{};
                d.addr = uint32_t(at);
                d.raw = s[at];
            }
            at += d.len;
            v.push_back(std::move(d));
        }
        return v;
    }
};

// Decimal below 65536, otherwise eight hex digits, e.g. 70000 becomes 0x00011170.
std::string num32(uint32_t v)
{
    if (v < 65536) return std::to_string(v);
    char b[16];
    std::snprintf(b, sizeof b, "0x%08x", v);
    return b;
}

// Turns the decoded statements into text. makelabels and pools must run before addr, ref or body,
// because those read labels, val and autopool. rawpools (used at level 2) blanks every pool value,
// so that pool entries print only as prefix:number.
struct printer {
    const imageinfo& im;
    const std::vector<dstmt>& st;
    bool rawpools;
    std::map<uint32_t, std::string> labels;
    // Addresses in the function table; a header at one of these prints as "function", any other as
    // "sub".
    std::set<uint32_t> funcaddrs;
    // per pool (int, long, single, literal): value text of each entry that
    // may be written as a value, "" where the raw form ic:N etc. is needed
    std::vector<std::string> val[4];
    // Set for a pool that kkasm can rebuild in full from the values' first uses, so that the pool
    // needs no declarations.
    bool autopool[4] = {};
    // True when the literal table is made of 6-byte entries whose bytes 0 and 3 are zero, the only
    // shape that .lit lines can express.
    bool litstructured = false;

    printer(const imageinfo& i, const std::vector<dstmt>& s, bool raw) : im(i), st(s), rawpools(raw)
    {
    }

    template <class F>
    void walkref(const dref& r, F& f)
    {
        f(r);
        for (const dref& x : r.sub) walkref(x, f);
    }
    // Visits, in listing order, every reference in REF parts and operands, nested ones included;
    // SUB header parameters are held apart in params and are not visited.
    template <class F>
    void walk(F f)
    {
        for (const dstmt& d : st)
            for (const dpart& pt : d.parts) {
                if (pt.k == K_REF) walkref(pt.ref, f);
                if (pt.k != K_OPER) continue;
                for (const dinstr& in : pt.op.ins) {
                    walkref(in.l, f);
                    walkref(in.r, f);
                }
                walkref(pt.op.r, f);
            }
    }

    // Entry k is 6 bytes: the offset sits in bytes 1–2 and the length in bytes 4–5, both
    // big-endian; e.g. 00 00 10 00 00 03 gives the 3 bytes at offset 16. ok stays false when the
    // entry or its span lies outside the data.
    std::string littext(size_t k, bool* ok)
    {
        *ok = false;
        if (6 * k + 6 > im.littab.size()) return {};
        const uint8_t* e = reinterpret_cast<const uint8_t*>(im.littab.data()) + 6 * k;
        size_t off = size_t(e[1]) << 8 | e[2], len = size_t(e[4]) << 8 | e[5];
        if (off + len > im.litbuf.size()) return {};
        *ok = true;
        return im.litbuf.substr(off, len);
    }

    // For each of the four pools it decides whether the pool is automatic, and for the other pools
    // which entries may be written as values.
    void pools()
    {
        static const uint8_t ptype[4] = {T_ICONST, T_LCONST, T_SCONST, T_LIT};
        litstructured = im.littab.size() % 6 == 0;
        for (size_t i = 0; litstructured && i < im.littab.size(); i += 6)
            if (im.littab[i] || im.littab[i + 3]) litstructured = false;
        for (int k = 0; k < 4; k++) {
            std::vector<std::string> texts;
            std::vector<bool> canon;
            if (k < 3) {
                for (const std::string& tx : im.pool[k]) {
                    std::string v = k == 0 ? intvalue(tx) : k == 1 ? longvalue(tx) : sngvalue(tx);
                    texts.push_back(tx);
                    canon.push_back(!v.empty());
                    // Long values carry an & suffix, e.g. "70000&".
                    val[k].push_back(v.empty() ? v : k == 1 ? v + "&" : v);
                }
            } else if (litstructured) {
                for (size_t j = 0; j < im.littab.size() / 6; j++) {
                    bool ok;
                    texts.push_back(littext(j, &ok));
                    canon.push_back(ok);
                    val[k].push_back(ok ? quote(texts.back()) : "");
                }
            }
            if (rawpools) {
                for (auto& v : val[k]) v.clear();
                continue;
            }
            size_t n = texts.size();
            // auto numbering reproduces the pool when every entry is a value,
            // all differ and first uses come in entry order
            bool ok = std::all_of(canon.begin(), canon.end(), [](bool b) { return b; });
            std::set<std::string> seen(texts.begin(), texts.end());
            ok = ok && seen.size() == n;
            size_t next = 0;
            // Entries must first be used in order 0, 1, 2…; a use that jumps ahead, such as entry
            // 2 before entry 1, spoils the automatic numbering. Numbers past the pool end are
            // ignored.
            walk([&](const dref& r) {
                if (r.type != ptype[k] || r.num >= n) return;
                if (r.num == next)
                    next++;
                else if (r.num > next)
                    ok = false;
            });
            // next == n also demands that every entry is used at least once.
            ok = ok && next == n;
            if (k == 3 && ok) {
                // Without the 6-byte structure, literals can only be automatic when there are none
                // at all.
                if (!litstructured) ok = n == 0 && im.litbuf.empty() && im.littab.empty();
                // Offsets must run on with no gap: lengths 3 and 5 need offsets 0 and 3 and a
                // buffer of exactly 8 bytes.
                size_t run = 0;
                for (size_t j = 0; ok && j < n; j++) {
                    const uint8_t* e = reinterpret_cast<const uint8_t*>(im.littab.data()) + 6 * j;
                    if ((size_t(e[1]) << 8 | e[2]) != run) ok = false;
                    run += texts[j].size();
                }
                ok = ok && run == im.litbuf.size();
            }
            autopool[k] = ok;
            if (ok) continue;
            // explicit entries: a value names the lowest entry with its text
            std::set<std::string> first;
            for (size_t j = 0; j < n; j++) {
                if (!canon[j] || first.count(texts[j])) val[k][j].clear();
                if (canon[j]) first.insert(texts[j]);
            }
        }
    }

    std::string addr(uint32_t v)
    {
        auto it = labels.find(v);
        if (it != labels.end()) return it->second;
        return num32(v);
    }

    // Pool entries print as their values where allowed. bare drops values, function names and the
    // index or argument list; SUB parameters use it. Array types get parentheses even when they
    // are empty.
    std::string ref(const dref& r, bool bare = false)
    {
        int pk = r.type == T_ICONST   ? 0
                 : r.type == T_LCONST ? 1
                 : r.type == T_SCONST ? 2
                 : r.type == T_LIT    ? 3
                                      : -1;
        if (!bare && pk >= 0 && r.num < val[pk].size() && !val[pk][r.num].empty())
            return val[pk][r.num];
        std::string o;
        if (r.type == T_FUNC) {
            o = "fn:";
            o += !bare && r.num < 256 && functable[r.num].name ? functable[r.num].name
                                                               : std::to_string(r.num);
        } else if (const char* pre = typeprefix(r.type)) {
            o = std::string(pre) + ":" + std::to_string(r.num);
        } else {
            o = "ref:" + std::to_string(r.type) + ":" + std::to_string(r.num);
        }
        if (bare) return o;
        if (isarraytype(r.type) || !r.sub.empty()) {
            o += "(";
            for (size_t i = 0; i < r.sub.size(); i++) o += (i ? ", " : "") + ref(r.sub[i]);
            o += ")";
        }
        return o;
    }

    // With no start byte and no steps this is just the result reference; otherwise it is [!start
    // step; step…] result, each step being name.mode dest, left, right. Mode 1 prints as i, 0 as f
    // and any other as mN; an unknown opcode prints as op:N.
    std::string oper(const doper& o)
    {
        if (o.start == 255 && o.ins.empty()) return ref(o.r);
        std::string s = "[";
        if (o.start != 255) s += "!" + std::to_string(o.start) + (o.ins.empty() ? "" : " ");
        for (size_t i = 0; i < o.ins.size(); i++) {
            const dinstr& in = o.ins[i];
            if (i) s += "; ";
            const char* nm = exprname(in.op);
            std::string md = in.mode == 1   ? "i"
                             : in.mode == 0 ? "f"
                                            : "m" + std::to_string(in.mode);
            s += nm ? std::string(nm) + "." + md : "op:" + std::to_string(in.op) + "." + md;
            s += " " + std::to_string(in.dest) + ", " + ref(in.l) + ", " + ref(in.r);
        }
        return s + "] " + ref(o.r);
    }

    std::string stmt(const dstmt& d)
    {
        std::string s;
        if (d.subhdr) {
            s = funcaddrs.count(d.addr) ? "function " : "sub ";
            s += addr(d.parts[0].v);
            static const char* const keys[6] = {"ints",  "arrays",   "strings",
                                                "longs", "reserved", "singles"};
            // The reserved count is listed only when it is nonzero.
            for (int i = 0; i < 6; i++)
                if (i != 4 || d.counts[i])
                    s += std::string(", ") + keys[i] + "=" + std::to_string(d.counts[i]);
            s += ", params=(";
            for (size_t i = 0; i < d.params.size(); i++)
                s += (i ? ", " : "") + ref(d.params[i], true);
            return s + ")";
        }
        s = stmttable[d.code].name;
        bool first = true;
        for (const dpart& pt : d.parts) {
            // DATA links marked autolink are left out, for kkasm to fill in.
            if (pt.k == K_ADDR && d.code == 223 && d.autolink) continue;
            s += first ? " " : ", ";
            first = false;
            switch (pt.k) {
                case K_BYTE:
                case K_WORD:
                    s += std::to_string(pt.v);
                    break;
                case K_ADDR:
                    s += addr(pt.v);
                    break;
                case K_OPER:
                    s += oper(pt.op);
                    break;
                case K_REF:
                    s += ref(pt.ref);
                    break;
                case K_TEXT:
                    s += quote(pt.text);
                    break;
            }
        }
        return s;
    }

    // Pads to the comment column, or adds one space when the text already reaches it, so the
    // comment never touches the code.
    static std::string pad(std::string s, size_t col)
    {
        if (s.size() < col)
            s.resize(col, ' ');
        else
            s += ' ';
        return s;
    }

    // The stream part of the listing; with `lines`, also each statement
    // line (or line of undecoded bytes) with its stream span.
    std::string body(std::vector<listedline>* lines = nullptr)
    {
        std::string o;
        char h[32];
        for (size_t i = 0; i < st.size();) {
            const dstmt& d = st[i];
            size_t from = o.size();
            auto lb = labels.find(d.addr);
            if (lb != labels.end()) o += lb->second + ":\n";
            // hexadecimal as labels and addresses are written, decimal as
            // run-time error reports give positions
            std::snprintf(h, sizeof h, "; %04x (%u)", d.addr, d.addr);
            size_t j = i + 1;
            // A run of undecoded bytes shares one .bytes line of up to 16 bytes; the run stops at
            // a decoded statement or at a labelled address.
            if (d.code < 0) {
                std::string s = "    .bytes";
                j = i;
                do {
                    s += " " + std::to_string(st[j].raw);
                    j++;
                } while (j < st.size() && st[j].code < 0 && j - i < 16 &&
                         !labels.count(st[j].addr));
                o += pad(s, 44) + h + " does not decode as a statement\n";
            } else {
                std::string what = d.subhdr ? "SUB or FUNCTION header" : stmttable[d.code].what;
                // For code 207, parts 0 and 1 give an array type and number, which are appended as
                // prefix:number.
                if (d.code == 207 &&
                    typeprefix(int(d.parts[0].v)))  // name the array as operands do
                    what += std::string(" ") + typeprefix(int(d.parts[0].v)) + ":" +
                            std::to_string(d.parts[1].v);
                o += pad("    " + stmt(d), 44) + h + " " + what + "\n";
            }
            if (lines) {
                // A line's span runs up to the start of the next line, or up to the stream end.
                uint32_t end = j < st.size() ? st[j].addr : uint32_t(im.stream.size());
                lines->push_back({d.addr, end, o.substr(from)});
            }
            i = j;
        }
        // A label that points just past the last statement is written after it.
        auto lb = labels.find(uint32_t(im.stream.size()));
        if (lb != labels.end()) o += lb->second + ":\n";
        return o;
    }

    // Labels go only where a statement starts or at the stream end, since no other place can hold
    // one. Function addresses get fnK first; other branch targets then get L%04x, or sub_%04x for
    // code 51. Links of autolinked DATA statements get no labels.
    void makelabels()
    {
        std::set<uint32_t> starts;
        for (const dstmt& d : st) starts.insert(d.addr);
        starts.insert(uint32_t(im.stream.size()));
        for (size_t k = 0; k < im.funcaddr.size(); k++) {
            funcaddrs.insert(im.funcaddr[k]);
            if (starts.count(im.funcaddr[k]) && !labels.count(im.funcaddr[k]))
                labels[im.funcaddr[k]] = "fn" + std::to_string(k);
        }
        char b[16];
        for (const dstmt& d : st)
            for (const dpart& pt : d.parts)
                if (pt.k == K_ADDR && starts.count(pt.v) && !labels.count(pt.v) && !d.autolink) {
                    std::snprintf(b, sizeof b, d.code == 51 ? "sub_%04x" : "L%04x", pt.v);
                    labels[pt.v] = b;
                }
    }
};

// Writes the first prefixsize bytes in 32-byte chunks, skipping the all-zero chunks; when no chunk
// is nonzero, the result is empty.
std::string prefixlines(const std::vector<uint8_t>& file)
{
    std::string o;
    size_t n = std::min(file.size(), prefixsize);
    for (size_t at = 0; at < n; at += 32) {
        size_t k = std::min<size_t>(32, n - at);
        if (std::all_of(file.begin() + long(at), file.begin() + long(at + k),
                        [](uint8_t b) { return b == 0; }))
            continue;
        if (o.empty()) o = "; launcher prefix (zeros where not given)\n";
        o += ".prefixbytes " + std::to_string(at) + " " + hexblob(file.data() + at, k) + "\n";
    }
    return o;
}

// Splits the bytes into lines of at most 48 bytes each, every line under the given directive.
std::string blobs(const char* directive, const uint8_t* p, size_t n)
{
    std::string o;
    for (size_t at = 0; at < n; at += 48)
        o += std::string(directive) + " " + hexblob(p + at, std::min<size_t>(48, n - at)) + "\n";
    return o;
}

// The whole image as raw bytes: always reproduces the file.
std::string rawlisting(const std::vector<uint8_t>& file)
{
    std::string o = "; program file listing (raw)\n";
    // A file shorter than the prefix: only its length and its nonzero prefix chunks.
    if (file.size() < prefixsize)
        return o + ".prefixlen " + std::to_string(file.size()) + "\n" + prefixlines(file);
    o += ".rawimage\n";
    o += blobs(".bytes", file.data() + prefixsize, file.size() - prefixsize);
    return o + prefixlines(file);
}

// Any assembly error counts as a mismatch; out receives the result either way.
bool same(const std::string& text, const std::vector<uint8_t>& file, asmresult* out = nullptr)
{
    asmresult r = assemble(text);
    bool ok = r.errors.empty() && r.file == file;
    if (out) *out = std::move(r);
    return ok;
}

// level 1: full header directives; level 2: raw header, decoded stream.
// With `lines`, the statement lines are collected too. `unchecked` turns
// kkasm's operand kind checks off, for a damaged file whose statements mix
// kinds.
std::string decoded(const std::vector<uint8_t>& file, const imageinfo& im, int level,
                    std::vector<listedline>* lines = nullptr, bool unchecked = false)
{
    std::set<uint32_t> fa;
    // The stream positions of the function headers, taken from the low 16 bits of each address.
    for (uint32_t a : im.funcaddr) fa.insert(a & 0xffff);
    decoder dec{im.stream, im};
    std::set<uint32_t> hdrs = fa;
    std::vector<dstmt> st;
    // Targets of code 51 become header addresses, which can change how later bytes decode and so
    // which code 51 statements are found; decoding repeats, for up to 6 rounds, until the set
    // stops changing.
    for (int round = 0; round < 6; round++) {
        st = dec.all(hdrs);
        std::set<uint32_t> h = fa;
        for (const dstmt& d : st)
            if (d.code == 51) h.insert(d.parts[0].v);
        if (h == hdrs) break;
        hdrs = h;
    }
    // DATA links that point at the next DATA statement are left to kkasm
    int lastdata = -1;
    for (size_t i = 0; i < st.size(); i++) {
        if (st[i].code != 223) continue;
        // The previous DATA statement is autolinked when its link (part 1) is the address of this
        // DATA statement.
        if (lastdata >= 0)
            st[size_t(lastdata)].autolink = st[size_t(lastdata)].parts[1].v == st[i].addr;
        lastdata = int(i);
    }
    // The last DATA statement is autolinked when its link is 0.
    if (lastdata >= 0) st[size_t(lastdata)].autolink = st[size_t(lastdata)].parts[1].v == 0;

    printer pr(im, st, level == 2);
    pr.makelabels();
    pr.pools();
    std::string head =
                    unchecked ? "; program file listing\n.unchecked\n" : "; program file listing\n",
                tailtext;
    if (level == 2) {
        head += blobs(".rawheader", file.data() + prefixsize, im.hdrend);
    } else {
        // The title is written only when some byte is nonzero, with its trailing zero bytes
        // trimmed.
        if (std::any_of(im.title, im.title + 30, [](uint8_t b) { return b != 0; })) {
            size_t n = 30;
            while (n && !im.title[n - 1]) n--;
            head +=
                ".title " + quote(std::string(reinterpret_cast<const char*>(im.title), n)) + "\n";
        }
        // The window line is written only when it differs from 1 1 80 25.
        if (im.rec[R_LEFTCOL] != 1 || im.rec[R_TOPROW] != 1 || im.rec[R_RIGHTCOL] != 80 ||
            im.rec[R_BOTTOMROW] != 25)
            head += ".window " + num32(im.rec[R_LEFTCOL]) + " " + num32(im.rec[R_TOPROW]) + " " +
                    num32(im.rec[R_RIGHTCOL]) + " " + num32(im.rec[R_BOTTOMROW]) + "\n";
        if (std::any_of(im.cell, im.cell + 4, [](uint8_t b) { return b != 0; }))
            head += ".cell " + std::to_string(im.cell[0] << 8 | im.cell[1]) + " " +
                    std::to_string(im.cell[2] << 8 | im.cell[3]) + "\n";
        static const char* const com[5] = {"int", "long", "single", "array", "string"};
        std::string c;
        for (int i = 0; i < 5; i++)
            if (im.rec[R_ENDCOMINT + i])
                c += std::string(" ") + com[i] + "=" + num32(im.rec[R_ENDCOMINT + i]);
        if (!c.empty()) head += ".common" + c + "\n";
        // Placeholder for .counts, filled in after a trial assembly below.
        head += "@COUNTS@";
        for (size_t k = 0; k < im.funcaddr.size(); k++)
            head += ".func " + std::to_string(k) + " " + pr.addr(im.funcaddr[k]) + " " +
                    num32(im.functype[k]) + "\n";
        // Bits of funccount above the count byte need a .record line.
        if (im.rec[R_FUNCCOUNT] >> 8)
            head += ".record funccount " + num32(im.rec[R_FUNCCOUNT]) + "\n";
        static const char* const decl[3] = {".iconst", ".lconst", ".sconst"};
        for (int k = 0; k < 3; k++) {
            // Pools that are not automatic are declared entry by entry; a text that is not a
            // canonical value is quoted as it stands.
            if (!pr.autopool[k])
                for (size_t j = 0; j < im.pool[k].size(); j++) {
                    std::string v = k == 0   ? intvalue(im.pool[k][j])
                                    : k == 1 ? longvalue(im.pool[k][j])
                                             : sngvalue(im.pool[k][j]);
                    head += std::string(decl[k]) + " " + std::to_string(j) + " " +
                            (v.empty() ? quote(im.pool[k][j]) : v) + "\n";
                }
            // The high half of a pool record, above the 16-bit count, needs a .record line.
            if (im.rec[R_INTCONSTS + k] >> 16)
                head += std::string(".record ") + recnames[R_INTCONSTS + k] + " " +
                        num32(im.rec[R_INTCONSTS + k]) + "\n";
        }
        if (!pr.autopool[3]) {
            for (size_t at = 0; at < im.litbuf.size(); at += 48)
                head += ".litbytes " + quote(im.litbuf.substr(at, 48)) + "\n";
            if (pr.litstructured) {
                for (size_t j = 0; j < im.littab.size() / 6; j++) {
                    const uint8_t* e = reinterpret_cast<const uint8_t*>(im.littab.data()) + 6 * j;
                    head += ".lit " + std::to_string(j) + " " + std::to_string(e[1] << 8 | e[2]) +
                            " " + std::to_string(e[4] << 8 | e[5]) + "\n";
                }
            } else {
                head += blobs(".littable", reinterpret_cast<const uint8_t*>(im.littab.data()),
                              im.littab.size());
            }
        }
        for (int i : {R_LITBYTES, R_LITTABLE})
            if (im.rec[i] >> 16)
                head += std::string(".record ") + recnames[i] + " " + num32(im.rec[i]) + "\n";
        // firstdata is expected to be the first DATA address plus 1, or 0 when there is no DATA
        // statement; only a different value is written.
        uint32_t fd = 0;
        for (const dstmt& d : st)
            if (d.code == 223) {
                fd = d.addr + 1;
                break;
            }
        if (im.rec[R_FIRSTDATA] != fd)
            head += ".record firstdata " + num32(im.rec[R_FIRSTDATA]) + "\n";
    }
    // Differs when the stream was clipped or the record carries upper bits.
    if (im.rec[R_STREAMLEN] != im.stream.size())
        head += ".record streamlen " + num32(im.rec[R_STREAMLEN]) + "\n";
    if (!im.tail.empty())
        tailtext =
            "; bytes after the statement stream\n" + blobs(".tail", im.tail.data(), im.tail.size());
    std::string text = head + "\n" + pr.body(lines) + tailtext + prefixlines(file);
    size_t at = text.find("@COUNTS@");
    if (at != std::string::npos) {
        // variable counts: give only those kkasm would not work out the same
        std::string trial = text;
        trial.erase(at, 8);
        asmresult r;
        // Without counts it already reproduces the file, so no .counts line is needed.
        if (same(trial, file, &r)) return trial;
        std::string c;
        // Otherwise each count record of the trial image is compared with the file, and only the
        // differing ones are written; the key order follows R_INTS through R_ARRAYS.
        if (r.errors.empty() && r.file.size() >= prefixsize) {
            imageinfo got = parseimage(r.file.data() + prefixsize, r.file.size() - prefixsize);
            static const char* const key[6] = {"int",      "long",   "single",
                                               "reserved", "string", "arrays"};
            for (int i = 0; i < 6; i++)
                if (got.rec[R_INTS + i] != im.rec[R_INTS + i])
                    c += std::string(" ") + key[i] + "=" + num32(im.rec[R_INTS + i]);
        }
        text.replace(at, 8, c.empty() ? "" : ".counts" + c + "\n");
    }
    return text;
}

}  // namespace

// The decoded listing that assembles back to the file, with its statement
// lines when `lines` is given; "" when only the raw form reproduces it.
static std::string decodedlisting(const std::vector<uint8_t>& file, std::vector<listedline>* lines)
{
    try {
        if (file.size() >= prefixsize) {
            imageinfo im = parseimage(file.data() + prefixsize, file.size() - prefixsize);
            if (im.complete) {
                // The full form, then the same without operand checks, then
                // the raw header.
                const std::pair<int, bool> tries[] = {{1, false}, {1, true}, {2, false}};
                // lines is cleared before each try so that only the lines of the listing that
                // succeeds remain.
                for (auto [level, unchecked] : tries) {
                    if (lines) lines->clear();
                    std::string t = decoded(file, im, level, lines, unchecked);
                    if (same(t, file)) return t;
                }
            }
        }
    } catch (...) {
        // any surprise falls back to the raw form
    }
    if (lines) lines->clear();
    return "";
}

// Falls back to the raw listing when no decoded form reproduces the file.
std::string disassemble(const std::vector<uint8_t>& file)
{
    std::string t = decodedlisting(file, nullptr);
    return t.empty() ? rawlisting(file) : t;
}

// Empty when only the raw form reproduces the file.
std::vector<listedline> statementlines(const std::vector<uint8_t>& file)
{
    std::vector<listedline> lines;
    decodedlisting(file, &lines);
    return lines;
}

}  // namespace kklisting
