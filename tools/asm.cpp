// The assembler: listing text in, program file out.
//
// One pass over the lines encodes every statement straight into the stream
// and records what can only be settled at the end: label addresses, pool
// numbers of constants and literals (first use numbers them), DATA links,
// the automatic counts of SUB headers and of the image header. build() then
// resolves those and writes the header in file order.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include "core/stmtinfo.h"
#include "tools/listing.h"

namespace kklisting {
namespace {

// err throws this, and assemble catches it once per line and records it against that line. A bad
// line therefore stops only its own encoding. Bytes already emitted stay in the stream, but no
// file is produced while any error exists.
struct fail {
    std::string msg;
};
[[noreturn]] void err(std::string m)
{
    throw fail{std::move(m)};
}

// PINT, PLONG and PSNG index both pool[] and known[]. PLIT indexes only known[], because literals
// live in litbuf and littab.
enum { PINT, PLONG, PSNG, PLIT };

// address() emits 4 zero bytes here. build writes the label's stream offset into the low two bytes
// at pos+2 and leaves the high two bytes 0.
struct labelfix {
    size_t pos;  // address field in the stream (4 bytes)
    std::string name;
    int line;
};
// pos points past the type byte, at the two-byte placeholder. build chooses the pool index by text
// and writes it there.
struct poolfix {
    size_t pos;  // the 16-bit number of the reference
    int pool;
    std::string text;
};
// code is the start of the DATA statement. link is its 4-byte link field. Only autolink entries
// are patched in build, each to the next DATA statement's code position.
struct datafix {
    size_t code, link;  // positions of the code byte and of the link field
    bool autolink;
};
// f keeps the header's field order. The reserved field starts at 0 rather than -1, so it is never
// counted from the body.
struct subfix {
    size_t pos;    // the header's GOTO code byte
    int32_t f[6];  // ni na ns nl reserved nf; -1 = count from the body
};
// Every emitted reference is logged with the start of its statement. build derives SUB local
// counts and the global counts from these entries alone.
struct reflog {
    uint8_t type;
    uint16_t num;
    size_t stmt;  // start of the statement the reference is in
};
// set detects a second .func for the same number. A non-empty label wins over addr and is resolved
// in build.
struct funcentry {
    bool set = false;
    std::string label;
    uint32_t addr = 0, type = 0;
    int line = 0;
};

bool idstart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
// '$' and '.' may continue a name, so "a$" and "x.y" are single identifiers. Only a letter or '_'
// may start one.
bool idchar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.';
}

// What each operand of a statement with a plain layout stands for, in
// stream order; used to name a missing or wrong operand. Statements not
// listed here number their operands instead.
struct opnames {
    const char* mn;
    const char* names;  // comma-separated, one per layout letter
};
constexpr opnames opnametable[] = {
    {"chain", "file name"},
    {"field", "width, field variable"},
    {"fieldnext", "width, field variable"},
    {"putrec", "file number, record number"},
    {"putrect", "file number, record number, text"},
    {"getrec", "file number, record number"},
    {"getrecv", "file number, record number, variable"},
    {"setcom", "file number, settings"},
    {"button",
     "label, key code, unused value, kind, unused value, x, y, width, height, "
     "foreground, background"},
    {"delbutton", "key code"},
    {"markbutton", "key code"},
    {"unmarkbutton", "key code"},
    {"scrollarea", "left column, top row, right column, bottom row"},
    {"menubar",
     "title 1, title 2, title 3, title 4, title 5, title 6, background, text colour, "
     "grey colour, menu key, unused text"},
    {"menuitem", "menu number, item text, key code"},
    {"menugrey", "key code"},
    {"menuenable", "key code"},
    {"screen", "mode, unused value, unused value, unused value"},
    {"line", "step1 flag, x1, y1, step2 flag, x2, y2, colour, box flag, style"},
    {"color", "foreground"},
    {"circle", "step flag, x, y, radius, colour, start angle, end angle, aspect"},
    {"paint", "unused flag, x, y, paint colour, border colour, background"},
    {"pset", "unused flag, x, y, colour"},
    {"preset", "unused flag, x, y, colour"},
    {"gget", "step1 flag, x1, y1, step2 flag, x2, y2, array element"},
    {"gput", "step flag, x, y, array element, action"},
    {"position", "x, y, width, height, flags"},
    {"mkfont",
     "font number, height, width, escapement, orientation, weight, italic, underline, "
     "strike-out, character set, output precision, clip precision, quality, "
     "pitch and family, face name"},
    {"palette", "colour index, colour value"},
    {"randomize", "seed"},
    {"selfont", "font number"},
    {"loadbmp",
     "file name, destination, display x, display y, source x, source y, width, height, "
     "colour-convert flag, x scale, y scale"},
    {"storebmp", "source, file name, x, y, width, height, compress flag, colours"},
    {"shell", "command"},
    {"sound", "frequency, duration"},
    {"mkbitmap", "bitmap number, unused value, width, height"},
    {"copybits",
     "source bitmap, source x, source y, width, height, destination bitmap, "
     "destination x, destination y, raster operation"},
    {"selbitmap", "bitmap number"},
    {"dialog", "first description line, number of lines, x, y, width, height, caption"},
    {"chdrive", "drive"},
    {"chdir", "directory"},
    {"opendlg", "filter, file name, directory, caption"},
    {"savedlg", "filter, file name, directory, caption"},
    {"leave", "target"},
    {"goto", "target"},
    {"let", "source, destination"},
    {"lset", "source, destination"},
    {"print", "item"},
    {"prints", "item"},
    {"printc", "item"},
    {"leave2", "target"},
    {"if", "condition, target"},
    {"input", "variable"},
    {"inputc", "variable"},
    {"gosub", "target"},
    {"locate", "row, column, cursor"},
    {"restore", "target"},
    {"read", "variable"},
    {"using", "format"},
    {"usingc", "item"},
    {"usingl", "item"},
    {"color2", "foreground, background"},
    {"open", "file name, file number, record length, mode, access, unused byte"},
    {"close", "file number"},
    {"fprint", "item"},
    {"fprints", "item"},
    {"fprintc", "item"},
    {"file", "file number"},
    {"finput", "variable"},
    {"for", "start, limit, step, loop variable, exit address"},
    {"errmode", "error mode"},
    {"flineinput", "variable"},
    {"getnext", "file number"},
    {"putnext", "file number"},
    {"mkdir", "directory"},
    {"rmdir", "directory"},
    {"kill", "file name"},
    {"write", "item"},
    {"writec", "item"},
    {"onclose", "handler"},
    {"onpaint", "handler"},
};

// The name of operand k of a statement, from the table above.
std::string opname(std::string_view mn, size_t k)
{
    // Skips k ", " separators. When the list runs out, or mn is not in the table, it falls back to
    // a number. For example, opname("sound", 1) gives "duration" and opname("sound", 5) gives
    // "operand 6".
    for (const opnames& o : opnametable) {
        if (mn != o.mn) continue;
        std::string_view n = o.names;
        for (size_t i = 0; i < k; i++) {
            size_t c = n.find(", ");
            if (c == std::string_view::npos) return "operand " + std::to_string(k + 1);
            n.remove_prefix(c + 2);
        }
        return std::string(n.substr(0, n.find(", ")));
    }
    return "operand " + std::to_string(k + 1);
}

// What a reference delivers: text, a number, or an unknown type (not checked).
enum kind { K_STRING, K_NUMBER, K_OTHER };
kind kindof(int type, int num)
{
    // The string test comes first because it uses num, so a function reference is judged by its
    // id. Any type not listed is K_OTHER, and the kind checks then let it pass.
    if (isstringtype(type, num)) return K_STRING;
    switch (type) {
        case 1:
        case 3:
        case 4:
        case 6:
        case 7:
        case 8:
        case 10:
        case 11:
        case 12:
        case 32:
        case 34:
        case 67:
        case 68:
        case 70:
        case 71:
        case 74:
        case 75:
        case T_FUNC:  // ids below 100
            return K_NUMBER;
        default:
            return K_OTHER;
    }
}
// True for references that cannot be stored into: pooled constants, literals and
// functions other than mid$ (assigning to it overwrites part of its string).
bool isvalue(int type, int num)
{
    return type == 1 || type == 8 || type == 12 || type == 31 || (type == T_FUNC && num != 104);
}
// How a value reference is named in a message.
const char* valuename(int type)
{
    return type == T_FUNC ? "the function" : type == 31 ? "the literal" : "the constant";
}
// How a variable reference is named in a message.
std::string varname(int type)
{
    // Types of 64 and up are reported as the local form of type-64. The kind word comes from the
    // reduced type. The suffix comes from isarraytype on the full type, then temporaries 32 to 34,
    // then "variable".
    bool local = type >= 64;
    int t = local ? type - 64 : type;
    const char* k = t == 2 || t == 5     ? "string"
                    : t == 3 || t == 4   ? "single"
                    : t == 6 || t == 7   ? "integer"
                    : t == 10 || t == 11 ? "long"
                    : t == 32            ? "floating"
                    : t == 33            ? "string"
                                         : "integer";
    std::string o = std::string(local ? "local " : "") + k;
    if (isarraytype(type)) return o + " array element";
    if (t >= 32 && t <= 34) return o + " temporary";
    return o + " variable";
}

// Edit distance, for suggesting the nearest mnemonic.
size_t distance(std::string_view a, std::string_view b)
{
    // Levenshtein distance kept in one row. diag holds the previous row's d[j-1] before it is
    // overwritten. For example, distance("prnt", "print") is 1.
    std::vector<size_t> d(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) d[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diag = d[0];
        d[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t up = d[j];
            d[j] = std::min({d[j] + 1, d[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return d[b.size()];
}

// Holds the whole assembly. doline fills the stream and the fix lists line by line, and build
// resolves them once every line has been read, so forward labels and pool numbers work.
struct assembler {
    std::string basedir;
    std::vector<diag> errors;
    std::vector<diag> kinderrs;  // operand kind mistakes; dropped in unchecked listings
    bool unchecked = false;      // `.unchecked`: operand kinds are not checked
    bool lastexplicit = false;   // the last complete reference was written ref:T:N
    int line = 0;
    // t is the current line and p the read position in it. Every lexing helper advances p.
    std::string_view t;  // current line
    size_t p = 0;
    int depth = 0;  // inside [ ]: ';' separates instructions there

    std::vector<uint8_t> s;  // statement stream
    // Start offset of the current line's statement. doline sets it, and reflog and the DATA code
    // position use it.
    size_t stmt = 0;
    // Label name to stream offset, taken when the label is read.
    std::map<std::string, uint32_t> labels;
    // .name bindings from a name to a type and number. A later .name with the same name replaces
    // the earlier one.
    std::map<std::string, std::pair<uint8_t, uint16_t>> names;
    std::map<std::string, uint8_t> mnemonics;
    std::vector<labelfix> lfix;
    std::vector<poolfix> pfix;
    std::vector<int> pfixline;
    std::vector<datafix> dfix;
    std::vector<subfix> sfix;
    std::vector<reflog> rlog;

    // Two big-endian 16-bit cell sizes from .cell, written first in the generated header.
    uint8_t cell[4] = {};
    // Header records indexed by R_ ids. Unset records take defaults or derived values in build.
    std::optional<uint32_t> rec[23];
    std::string title;
    std::vector<funcentry> funcs;
    // Explicit pool entries from .iconst, .lconst and .sconst. A gap left by a higher explicit
    // number stays empty and is written as the zero text.
    std::vector<std::optional<std::string>> pool[3];
    std::string litbuf;
    // 6-byte literal entries: offset in bytes 1 and 2 and length in bytes 4 and 5, big-endian,
    // with bytes 0 and 3 set to 0.
    std::vector<uint8_t> littab;
    std::vector<uint8_t> prefix = std::vector<uint8_t>(prefixsize, 0);
    // When set, the output is just the first prefixlen prefix bytes and no image.
    std::optional<size_t> prefixlen;
    std::vector<uint8_t> tail, rawheader;
    bool hasrawheader = false, rawimage = false;
    int headerline = 0;  // a line that set a generated header field

    assembler()
    {
        // Codes whose table entry has no name cannot be written by mnemonic, only through .bytes.
        for (int c = 0; c < 256; c++)
            if (stmttable[c].name) mnemonics[stmttable[c].name] = uint8_t(c);
        mnemonics["leaveloop"] = 53;  // earlier name of endfunc
    }

    // ---- lexing ----
    void ws()
    {
        while (p < t.size() && (t[p] == ' ' || t[p] == '\t' || t[p] == '\r')) p++;
        // Outside brackets ';' starts a comment, which ends the line. Inside [ ] it must reach
        // operand() as the instruction separator.
        if (p < t.size() && t[p] == ';' && depth == 0) p = t.size();
    }
    bool eol()
    {
        ws();
        return p >= t.size();
    }
    bool accept(char c)
    {
        ws();
        if (p < t.size() && t[p] == c) {
            p++;
            return true;
        }
        return false;
    }
    void expect(char c, const char* what)
    {
        if (!accept(c)) err(std::string("expected '") + c + "' " + what + near());
    }
    std::string near()
    {
        ws();
        if (p >= t.size()) return " at the end of the line";
        return " at '" + std::string(t.substr(p, 12)) + "'";
    }
    void comma() { expect(',', "between operands"); }
    // When p is not at a letter or '_', it returns "" after skipping blanks.
    std::string ident()
    {
        ws();
        size_t b = p;
        if (p < t.size() && idstart(t[p]))
            while (p < t.size() && idchar(t[p])) p++;
        return std::string(t.substr(b, p - b));
    }
    // Parses an optional sign, then decimal or 0x hex. It throws when there are no digits or the
    // value is outside lo..hi.
    long long num(long long lo, long long hi, const char* what)
    {
        ws();
        size_t b = p;
        bool neg = false;
        if (p < t.size() && (t[p] == '-' || t[p] == '+')) neg = t[p++] == '-';
        long long v = 0;
        int digits = 0;
        if (p + 1 < t.size() && t[p] == '0' && (t[p + 1] == 'x' || t[p + 1] == 'X')) {
            p += 2;
            while (p < t.size() && std::isxdigit(static_cast<unsigned char>(t[p]))) {
                int d = std::isdigit(static_cast<unsigned char>(t[p])) ? t[p] - '0'
                                                                       : (t[p] | 32) - 'a' + 10;
                // Once v reaches 2^40, further digits are ignored. This keeps v from overflowing,
                // and the result is still far above any hi used (at most 0xffffffff), so the range
                // check rejects it.
                if (v < (1LL << 40)) v = v * 16 + d;
                p++;
                digits++;
            }
        } else {
            while (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p]))) {
                if (v < (1LL << 40)) v = v * 10 + (t[p] - '0');
                p++;
                digits++;
            }
        }
        // Rejects a number glued to name characters, such as "12ab" or "0x1g". It then resets p so
        // near() quotes the whole token. A following '.' is allowed because instr reads "op:5.i".
        if (!digits || (p < t.size() && t[p] != '.' && idchar(t[p]))) {
            p = b;
            err(std::string("expected ") + what + near());
        }
        // The sign is applied before the range check, so "-1" fails a 0..255 field with the value
        // -1.
        if (neg) v = -v;
        if (v < lo || v > hi)
            err(std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(lo) +
                ".." + std::to_string(hi));
        return v;
    }
    int hexval(char c)
    {
        if (std::isdigit(static_cast<unsigned char>(c))) return c - '0';
        if (std::isxdigit(static_cast<unsigned char>(c))) return (c | 32) - 'a' + 10;
        return -1;
    }
    // A quoted text: \" \\ \n \r \t \xHH escapes; gives the bytes.
    std::string str()
    {
        ws();
        if (p >= t.size() || t[p] != '"') err("expected a quoted text" + near());
        p++;
        std::string o;
        for (;;) {
            if (p >= t.size()) err("unterminated text (missing '\"')");
            char c = t[p++];
            if (c == '"') break;
            if (c != '\\') {
                o += c;
                continue;
            }
            if (p >= t.size()) err("unterminated text (missing '\"')");
            char e = t[p++];
            switch (e) {
                case '"':
                    o += '"';
                    break;
                case '\\':
                    o += '\\';
                    break;
                case 'n':
                    o += '\n';
                    break;
                case 'r':
                    o += '\r';
                    break;
                case 't':
                    o += '\t';
                    break;
                case 'x': {
                    // Both digit characters must exist, and the second is read only if the first
                    // is hex. For example, \x4a gives 4*16+10 = 74.
                    int h = p + 1 < t.size() ? hexval(t[p]) : -1,
                        l = h >= 0 ? hexval(t[p + 1]) : -1;
                    if (l < 0) err("\\x needs two hexadecimal digits");
                    o += char(h * 16 + l);
                    p += 2;
                    break;
                }
                default:
                    err(std::string("unknown escape \\") + e);
            }
        }
        return o;
    }
    // Byte list: numbers 0..255, quoted texts and x"hex" blobs.
    std::vector<uint8_t> bytelist()
    {
        std::vector<uint8_t> o;
        // Items may be separated by commas or blanks, and empty commas are skipped. t[p] is valid
        // here because eol() returned false.
        while (!eol()) {
            if (accept(',')) continue;
            if (t[p] == '"') {
                for (char c : str()) o.push_back(uint8_t(c));
            } else if (t[p] == 'x' && p + 1 < t.size() && t[p + 1] == '"') {
                p += 2;
                for (;;) {
                    if (p >= t.size()) err("unterminated x\"...\" blob");
                    if (t[p] == '"') {
                        p++;
                        break;
                    }
                    // An odd number of digits fails here, since the last digit has no partner
                    // before the closing quote.
                    int h = hexval(t[p]), l = p + 1 < t.size() ? hexval(t[p + 1]) : -1;
                    if (h < 0 || l < 0) err("x\"...\" holds pairs of hexadecimal digits");
                    o.push_back(uint8_t(h * 16 + l));
                    p += 2;
                }
            } else {
                o.push_back(uint8_t(num(0, 255, "a byte")));
            }
        }
        return o;
    }
    void endline()
    {
        // Anything but blanks or a comment after the operands is an error, quoting up to 16
        // characters.
        if (!eol()) err("unexpected '" + std::string(t.substr(p, 16)) + "' after the operands");
    }

    // ---- emitting ----
    void emit(uint8_t b) { s.push_back(b); }
    // All multi-byte stream fields are big-endian.
    void emit16(uint32_t v)
    {
        emit(uint8_t(v >> 8));
        emit(uint8_t(v));
    }
    void emit32(uint32_t v)
    {
        emit16(v >> 16);
        emit16(v);
    }
    void logref(uint8_t type, uint16_t num) { rlog.push_back({type, num, stmt}); }

    // Address field: a label, or a number (above 65535 also fills the two
    // bytes that are normally 0).
    void address()
    {
        // A label leaves a 4-byte zero placeholder, and build fills only its low two bytes. A
        // number fills all 4 bytes, so an address above 65535 sets the upper pair.
        ws();
        if (p < t.size() && idstart(t[p])) {
            lfix.push_back({s.size(), ident(), line});
            emit32(0);
        } else {
            emit32(uint32_t(num(0, 0xffffffffLL, "an address (label or number)")));
        }
    }

    void poolref(uint8_t type, int pool, std::string text)
    {
        emit(type);
        pfix.push_back({s.size(), pool, std::move(text)});
        pfixline.push_back(line);
        emit16(0);
    }

    // A numeric constant written as a value: 5, -3 (integer), 70000& (long),
    // 1.5, 2e3, 5! (single).
    void numconst()
    {
        // Picks the constant's type from the token. A '!' suffix, or a decimal point or exponent
        // without a suffix, gives a single. '&' gives a long. Anything else gives an integer. For
        // example, 70000 is rejected with a hint to write 70000&, and "1.5&" is rejected as not
        // whole.
        size_t b = p;
        if (t[p] == '-' || t[p] == '+') p++;
        bool isfloat = false, hex = false;
        size_t digits = 0;
        if (p + 1 < t.size() && t[p] == '0' && (t[p + 1] == 'x' || t[p + 1] == 'X')) {
            hex = true;
            p += 2;
            while (p < t.size() && std::isxdigit(static_cast<unsigned char>(t[p]))) p++, digits++;
        } else {
            while (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p]))) p++, digits++;
            if (p < t.size() && t[p] == '.') {
                isfloat = true;
                p++;
                while (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p])))
                    p++, digits++;
            }
            // The exponent counts only when mantissa digits exist and a digit follows the 'e' or
            // its sign. In "2e" the 'e' is left unread and then fails as a malformed number.
            if (digits && p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
                size_t q = p + 1;
                if (q < t.size() && (t[q] == '+' || t[q] == '-')) q++;
                if (q < t.size() && std::isdigit(static_cast<unsigned char>(t[q]))) {
                    isfloat = true;
                    p = q;
                    while (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p]))) p++;
                }
            }
        }
        if (!digits) {
            p = b;
            err("expected an operand" + near());
        }
        std::string tok(t.substr(b, p - b));
        char suffix = 0;
        if (p < t.size() && (t[p] == '&' || t[p] == '!')) suffix = t[p++];
        if (p < t.size() && idchar(t[p])) {
            p = b;
            err("malformed number" + near());
        }
        if (suffix == '!' || (isfloat && !suffix)) {
            if (hex) err("a single-precision constant is written in decimal");
            std::string txt = sngtext(std::strtod(tok.c_str(), nullptr));
            // A value whose sngtext is not 13 bytes, or that parses to infinity, cannot be pooled
            // as a single.
            if (txt.size() != 13 || !std::isfinite(std::strtod(tok.c_str(), nullptr)))
                err("single-precision constant " + tok + " is out of range");
            poolref(T_SCONST, PSNG, txt);
            return;
        }
        if (isfloat) err("a long constant is a whole number: " + tok);
        // Hex is parsed without its sign and negated afterwards, so "-0x10" gives 16 and then -16.
        long long v =
            hex ? std::strtoll(tok.c_str() + (tok[0] == '-' || tok[0] == '+' ? 1 : 0), nullptr, 16)
                : std::strtoll(tok.c_str(), nullptr, 10);
        if (hex && tok[0] == '-') v = -v;
        if (suffix == '&') {
            if (v < -2147483648LL || v > 2147483647LL)
                err("long constant " + tok + " is out of range");
            poolref(T_LCONST, PLONG, longtext(v));
            return;
        }
        if (v < -32768 || v > 32767)
            err("integer constant " + tok + " is outside -32768..32767 (write " + tok +
                "& for a long constant)");
        poolref(T_ICONST, PINT, inttext(v));
    }

    // Array indices "(ref, ...)": count byte, then the references.
    void indices(uint16_t num)
    {
        if (!accept('('))
            err("array element " + std::to_string(num) + " needs its indices in ( )" + near());
        // The count byte is emitted first and patched after the list. "()" gives a count of 0.
        size_t at = s.size();
        emit(0);
        int k = 0;
        if (!accept(')')) {
            do {
                ref(false);
                k++;
            } while (accept(','));
            expect(')', "after the indices");
        }
        if (k > 255) err("more than 255 indices");
        s[at] = uint8_t(k);
    }
    // Function arguments "(ref, ...)", bare references.
    void args(uint16_t id)
    {
        int k = 0;
        if (accept('(')) {
            if (!accept(')')) {
                do {
                    ref(false);
                    k++;
                } while (accept(','));
                expect(')', "after the arguments");
            }
        }
        // Without parentheses the count is 0. Only ids below 256 whose table entry gives nargs >=
        // 0 are checked, and all others take any count.
        if (id < 256 && functable[id].nargs >= 0 && k != functable[id].nargs)
            err(std::string("fn:") + functable[id].name + " takes " +
                std::to_string(functable[id].nargs) + " argument(s), not " + std::to_string(k));
    }
    void tailof(uint8_t type, uint16_t num, bool bare)
    {
        if (bare) return;
        if (isarraytype(type))
            indices(num);
        else if (type == T_FUNC)
            args(num);
    }

    // Operand reference. bare: type and number only (SUB parameters).
    void ref(bool bare)
    {
        // The forms are, in order: a quoted literal, a numeric constant, fn:NAME or fn:N,
        // ref:TYPE:NUMBER, PREFIX:N, or a .name binding. bare refuses literals and constants.
        ws();
        if (p >= t.size()) err("expected an operand at the end of the line");
        char c = t[p];
        if (c == '"') {
            if (bare) err("a parameter names a variable, not a literal");
            poolref(T_LIT, PLIT, str());
            return;
        }
        lastexplicit = false;
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' ||
            (c == '.' && p + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[p + 1])))) {
            if (bare) err("a parameter names a variable, not a constant");
            numconst();
            return;
        }
        std::string id = ident();
        if (id.empty()) err("expected an operand" + near());
        uint8_t type;
        uint16_t num;
        // The ':' must follow the identifier directly, with no blank before it.
        if (p < t.size() && t[p] == ':') {
            p++;
            if (id == "fn") {
                ws();
                if (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p]))) {
                    num = uint16_t(this->num(0, 65535, "a function id"));
                } else {
                    std::string f = ident();
                    int fid = funcbyname(f);
                    if (fid < 0) err("unknown function '" + f + "'");
                    num = uint16_t(fid);
                }
                type = T_FUNC;
            } else if (id == "ref") {
                type = uint8_t(this->num(0, 255, "a type code"));
                if (p >= t.size() || t[p] != ':') err("expected ref:TYPE:NUMBER");
                p++;
                num = uint16_t(this->num(0, 65535, "an operand number"));
            } else {
                int ty = prefixtype(id);
                if (ty < 0) err("unknown operand type '" + id + ":'");
                type = uint8_t(ty);
                num = uint16_t(this->num(0, 65535, "an operand number"));
            }
        } else {
            auto it = names.find(id);
            if (it == names.end()) err("unknown name '" + id + "'");
            type = it->second.first;
            num = it->second.second;
        }
        emit(type);
        emit16(num);
        // Pooled constants and literals do not reach this log, so they never affect the counts
        // computed in build.
        logref(type, num);
        tailof(type, num, bare);
        // Set after tailof, so the outer reference decides explicitness even when its indices or
        // arguments used other forms.
        lastexplicit = id == "ref";
    }

    void instr()
    {
        // An instruction is encoded as the operator code, the mode byte, the destination slot
        // byte, and then two operand references.
        std::string m = ident();
        if (m.empty()) err("expected an expression instruction" + near());
        int op;
        std::string mode;
        if (m == "op" && p < t.size() && t[p] == ':') {
            p++;
            op = int(num(0, 255, "an operator code"));
            if (p >= t.size() || t[p] != '.') err("expected op:CODE.MODE");
            p++;
            mode = ident();
        } else {
            // The last dot splits the operator name from the mode. The name must equal an exprops
            // name in full, because the length is compared too.
            size_t dot = m.rfind('.');
            if (dot == std::string::npos)
                err("expression instruction '" + m + "' needs a mode, as in add.i or add.f");
            op = -1;
            for (const exprop& e : exprops)
                if (m.compare(0, dot, e.name) == 0 && std::strlen(e.name) == dot) op = e.code;
            if (op < 0) err("unknown expression operator '" + m.substr(0, dot) + "'");
            mode = m.substr(dot + 1);
        }
        // operand() closes an expression block with byte 254, so an operator with that code would
        // end the block early.
        if (op == 254) err("operator code 254 would end the block");
        int md;
        // Modes map as follows: i gives 1, f gives 0, and mN gives N for 1 to 3 digits up to 255.
        // For example, m12 gives 12 and m256 is refused.
        if (mode == "i")
            md = 1;
        else if (mode == "f")
            md = 0;
        else if (mode.size() > 1 && mode[0] == 'm' &&
                 mode.find_first_not_of("0123456789", 1) == std::string::npos && mode.size() <= 4 &&
                 std::atoi(mode.c_str() + 1) <= 255)
            md = std::atoi(mode.c_str() + 1);
        else
            err("unknown instruction mode '" + mode + "' (i, f or mN)");
        emit(uint8_t(op));
        emit(uint8_t(md));
        emit(uint8_t(num(0, 255, "a destination slot")));
        comma();
        ref(false);
        comma();
        ref(false);
    }

    // Operand: optional [block] and a reference. Gives the reference read
    // last (what the operand delivers) and the text it was written as.
    struct opref {
        // type stays -1 until a reference is read.
        int type = -1, num = 0;
        bool explicitref = false;
        std::string text;
    };
    opref operand()
    {
        // A block begins with a start byte, 255 unless "!N" is given, then instructions separated
        // by ';' and closed by 254. Without a block the operand still carries 255 and 254 before
        // the reference.
        ws();
        size_t from = p;
        if (p < t.size() && t[p] == '[') {
            p++;
            depth++;
            uint8_t start = 255;
            if (accept('!')) start = uint8_t(num(0, 255, "a start byte"));
            emit(start);
            for (;;) {
                if (accept(']')) break;
                instr();
                if (accept(';')) continue;
                if (accept(']')) break;
                err("expected ';' or ']' in the expression block" + near());
            }
            depth--;
            emit(254);
        } else {
            emit(255);
            emit(254);
        }
        opref o;
        ws();
        size_t at = s.size(), rfrom = p;
        ref(false);
        // The type and number are read back from the stream. For a pooled constant or literal, num
        // is the 0 placeholder, since its index is only chosen in build.
        o.type = s[at];
        o.num = s[at + 1] << 8 | s[at + 2];
        o.explicitref = lastexplicit;
        o.text = std::string(t.substr(from, p - from));
        // When a block precedes the reference, messages quote only the reference text.
        if (from != rfrom) o.text = std::string(t.substr(rfrom, p - rfrom));
        return o;
    }

    // ---- operand kind checks: a mistake is noted and encoding goes on ----
    void kinderr(std::string m) { kinderrs.push_back({line, std::move(m)}); }
    void missing(const std::string& mn, size_t k, const char* lay)
    {
        // Names every operand of the layout and then the missing one. For example, "sound 440"
        // gives "sound needs 2 operands (frequency, duration); the duration is missing".
        size_t n = std::strlen(lay);
        std::string all;
        for (size_t i = 0; i < n; i++) all += (i ? ", " : "") + opname(mn, i);
        std::string what = opname(mn, k);
        err(mn + " needs " + std::to_string(n) + (n == 1 ? " operand (" : " operands (") + all +
            "); " + (what.rfind("operand ", 0) == 0 ? what : "the " + what) + " is missing");
    }
    // Operand k of statement mn, read for layout letter c.
    void checkkind(const std::string& mn, size_t k, char c, const opref& o)
    {
        // Layout letters mean: 's' string, 'i' or 'n' number, 'v' variable, 'r' numeric variable.
        // A ref:T:N operand is never checked. K_OTHER passes the kind tests, but 'v' and 'r' still
        // refuse values.
        if (o.explicitref) return;
        kind kd = kindof(o.type, o.num);
        std::string what = opname(mn, k);
        std::string forwhat = what.rfind("operand ", 0) == 0 ? " for " + what : " for the " + what;
        // using: a number is an empty format at run time, and listings rely on it
        if (c == 's' && kd == K_NUMBER && mn != "using")
            kinderr(mn + " needs a string" + forwhat + ", not " + o.text);
        if ((c == 'i' || c == 'n') && kd == K_STRING)
            kinderr(mn + " needs a number" + forwhat + ", not " + o.text);
        if (c == 'v' || c == 'r') {
            if (isvalue(o.type, o.num)) {
                kinderr(mn + " needs a variable" + (what == "variable" ? "" : forwhat) + ", not " +
                        valuename(o.type) + " " + o.text);
            } else if (c == 'r' && kd == K_STRING) {
                kinderr(mn + " needs a numeric " + what + ", not " + varname(o.type) + " " +
                        o.text);
            }
        }
    }
    // let and lset: the source's kind must suit the destination.
    void checkassign(const std::string& mn, const opref& src, const opref& dst)
    {
        // A destination that is a value was already reported by the 'v' check, so it is skipped
        // here to avoid a second message. Unknown kinds are also skipped.
        if (src.explicitref || dst.explicitref || isvalue(dst.type, dst.num)) return;
        kind a = kindof(src.type, src.num), b = kindof(dst.type, dst.num);
        if (a == K_OTHER || b == K_OTHER || a == b) return;
        kinderr(mn + ": a " + (a == K_STRING ? "string" : "number") + " cannot go into " +
                varname(dst.type) + " " + dst.text);
    }

    // SUB or FUNCTION header.
    void subheader()
    {
        // The header is code 50, then a 4-byte address, then six 16-bit counts at pos+5, then the
        // parameter count byte and the bare parameter references. Counts not given stay -1 and are
        // derived in build.
        subfix f{s.size(), {-1, -1, -1, -1, 0, -1}};
        emit(50);
        address();
        for (int i = 0; i < 12; i++) emit(0);
        size_t pcat = s.size();
        emit(0);
        static const char* const keys[6] = {"ints",  "arrays",   "strings",
                                            "longs", "reserved", "singles"};
        int pc = 0;
        bool params = false;
        while (accept(',')) {
            std::string k = ident();
            expect('=', "after the field name");
            if (k == "params") {
                if (params) err("params given twice");
                params = true;
                expect('(', "before the parameters");
                if (!accept(')')) {
                    do {
                        ref(true);
                        pc++;
                    } while (accept(','));
                    expect(')', "after the parameters");
                }
                continue;
            }
            int i = 0;
            while (i < 6 && k != keys[i]) i++;
            if (i == 6)
                err("unknown header field '" + k +
                    "' (ints, arrays, strings, longs, reserved, singles, params)");
            f.f[i] = int32_t(num(0, 65535, "a count"));
        }
        if (pc > 255) err("more than 255 parameters");
        s[pcat] = uint8_t(pc);
        sfix.push_back(f);
    }

    // " (did you mean X?)" for the mnemonic nearest to mn, ignoring case; "" when none is near.
    std::string suggest(const std::string& mn)
    {
        std::string low = mn;
        for (char& ch : low) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        std::string best;
        // A candidate must be strictly closer than max(1, length/3)+1. For "prnt" the limit is 2,
        // so "print" at distance 1 is offered. On a tie the first name in map order stays.
        size_t bestd = std::max<size_t>(1, low.size() / 3) + 1;
        auto consider = [&](const std::string& cand) {
            size_t d = distance(low, cand);
            if (d < bestd) bestd = d, best = cand;
        };
        for (const auto& m : mnemonics) consider(m.first);
        consider("sub");
        consider("function");
        return best.empty() ? "" : " (did you mean " + best + "?)";
    }

    void statement(const std::string& mn)
    {
        // "sub" and "function" are not in the statement table; both assemble to the same header.
        if (mn == "sub" || mn == "function") {
            subheader();
            return;
        }
        auto it = mnemonics.find(mn);
        if (it == mnemonics.end()) err("unknown statement " + mn + suggest(mn));
        uint8_t code = it->second;
        const char* lay = stmttable[code].layout;
        emit(code);
        // A layout starting with H, F, C, D or T has its own form and returns. Any other layout
        // gives one operand per letter.
        switch (lay[0]) {
            case 'H': {
                int form = int(num(0, 255, "a form byte"));
                emit(uint8_t(form));
                // Forms 1 and 2 carry an address and a numeric operand. Any other form byte ends
                // the statement.
                if (form == 1 || form == 2) {
                    comma();
                    address();
                    comma();
                    checkkind(mn, 2, 'i', operand());
                }
                return;
            }
            case 'F': {
                int form = int(num(0, 255, "a form byte"));
                emit(uint8_t(form));
                comma();
                address();
                if (form == 1 || form == 2) {
                    comma();
                    checkkind(mn, 2, 'i', operand());
                }
                return;
            }
            case 'C': {
                // Any number of operands after the address. Their count byte is patched
                // afterwards, and their kinds are not checked.
                address();
                size_t at = s.size();
                emit(0);
                int k = 0;
                while (accept(',')) {
                    operand();
                    k++;
                }
                if (k > 255) err("more than 255 arguments");
                s[at] = uint8_t(k);
                return;
            }
            case 'D': {
                // The array type and number are raw numbers, not references. They are logged so
                // the global and SUB array counts include them.
                uint8_t type = uint8_t(num(0, 255, "an array type code"));
                emit(type);
                comma();
                uint16_t n = uint16_t(num(0, 65535, "an array number"));
                emit16(n);
                logref(type, n);
                size_t at = s.size();
                emit(0);
                int k = 0;
                while (accept(',')) {
                    opref o = operand();
                    if (!o.explicitref && kindof(o.type, o.num) == K_STRING)
                        kinderr("dim needs a number for upper bound " + std::to_string(k + 1) +
                                ", not " + o.text);
                    k++;
                }
                if (k == 0) kinderr("dim needs at least one upper bound");
                if (k > 255) err("more than 255 dimensions");
                s[at] = uint8_t(k);
                return;
            }
            case 'T': {
                std::string txt = str();
                // The text is stored NUL-terminated, so an embedded NUL would end it early.
                if (txt.find('\0') != std::string::npos) err("DATA text cannot hold a NUL byte");
                for (char c : txt) emit(uint8_t(c));
                emit(0);
                // With no explicit address, the 4-byte link is left 0 and chained in build.
                datafix d{stmt, s.size(), true};
                if (accept(',')) {
                    d.autolink = false;
                    address();
                } else {
                    emit32(0);
                }
                dfix.push_back(d);
                return;
            }
        }
        // The first two operands are kept only for the "gv" assignment check.
        opref got[2];
        for (size_t k = 0; lay[k]; k++) {
            // Tested before the comma, so "sound 440" reports the missing duration rather than a
            // missing ','.
            if (eol()) missing(mn, k, lay);
            if (k) comma();
            switch (lay[k]) {
                case 'b':
                    emit(uint8_t(num(0, 255, "a byte")));
                    break;
                case 'w':
                    emit16(uint32_t(num(0, 65535, "a word")));
                    break;
                case 'a':
                    address();
                    break;
                case 'r': {
                    ws();
                    // A 'r' operand is a bare reference with no block bytes before it.
                    opref o;
                    size_t at = s.size(), from = p;
                    ref(false);
                    o.type = s[at];
                    o.num = s[at + 1] << 8 | s[at + 2];
                    o.explicitref = lastexplicit;
                    o.text = std::string(t.substr(from, p - from));
                    checkkind(mn, k, 'r', o);
                    break;
                }
                default: {
                    opref o = operand();
                    checkkind(mn, k, lay[k], o);
                    if (k < 2) got[k] = std::move(o);
                    break;
                }
            }
        }
        if (!std::strcmp(lay, "gv")) checkassign(mn, got[0], got[1]);
        // A surplus operand is refused with the full operand list. A statement with an empty
        // layout leaves a ',' to endline.
        if (*lay && accept(',')) {
            size_t n = std::strlen(lay);
            std::string all;
            for (size_t i = 0; i < n; i++) all += (i ? ", " : "") + opname(mn, i);
            err(mn + " takes " + std::to_string(n) + (n == 1 ? " operand (" : " operands (") + all +
                ")");
        }
    }

    // `key=value` pairs of .common and .counts.
    void pairs(const char* const* keys, const int* ids, int n, bool header)
    {
        // A field may appear twice, and the later value wins. header marks the line as a
        // generated-header setting.
        while (!eol()) {
            if (accept(',')) continue;
            std::string k = ident();
            expect('=', "after the field name");
            int i = 0;
            while (i < n && k != keys[i]) i++;
            if (i == n) err("unknown field '" + k + "'");
            rec[ids[i]] = uint32_t(num(0, 0xffffffffLL, "a count"));
        }
        if (header) headerline = line;
    }

    void directive(const std::string& d)
    {
        if (d == "bytes") {
            // .bytes, .prefixbytes, .rawheader and .tail read to the end of the line through
            // bytelist and return without endline.
            for (uint8_t b : bytelist()) emit(b);
            return;
        }
        if (d == "title") {
            title = str();
            if (title.size() > 30) err("the title field holds 30 bytes");
            headerline = line;
        } else if (d == "window") {
            // Reads four values into consecutive record ids, from R_LEFTCOL to R_BOTTOMROW.
            for (int i = R_LEFTCOL; i <= R_BOTTOMROW; i++)
                rec[i] = uint32_t(num(0, 0xffffffffLL, "a window coordinate"));
            headerline = line;
        } else if (d == "cell") {
            for (int i = 0; i < 2; i++) {
                uint32_t v = uint32_t(num(0, 65535, "a cell size"));
                cell[2 * i] = uint8_t(v >> 8);
                cell[2 * i + 1] = uint8_t(v);
            }
            headerline = line;
        } else if (d == "common") {
            static const char* const k[] = {"int", "long", "single", "array", "string"};
            static const int ids[] = {R_ENDCOMINT, R_ENDCOMLONG, R_ENDCOMFLOAT, R_ENDCOMARRAY,
                                      R_ENDCOMSTRING};
            pairs(k, ids, 5, true);
        } else if (d == "counts") {
            // Singular and plural keys set the same record. "array" and "arrays" both set
            // R_ARRAYS.
            static const char* const k[] = {"int",     "long",    "single", "reserved",
                                            "string",  "arrays",  "ints",   "longs",
                                            "singles", "strings", "array"};
            static const int ids[] = {R_INTS, R_LONGS, R_SINGLES, R_RESERVED, R_STRINGS, R_ARRAYS,
                                      R_INTS, R_LONGS, R_SINGLES, R_STRINGS,  R_ARRAYS};
            pairs(k, ids, 11, true);
        } else if (d == "record") {
            std::string n = ident();
            int i = 0;
            while (i < 23 && n != recnames[i]) i++;
            if (i == 23) err("unknown count record '" + n + "'");
            rec[i] = uint32_t(num(0, 0xffffffffLL, "a record value"));
            // The stream length is written in raw-header images too, so setting it does not count
            // as a header directive.
            if (i != R_STREAMLEN) headerline = line;
        } else if (d == "func") {
            size_t k = size_t(num(0, 255, "a user function number"));
            // Function slots grow to the highest number given. Slots never defined stay unset and
            // are written as zeros.
            if (funcs.size() <= k) funcs.resize(k + 1);
            funcentry& f = funcs[k];
            if (f.set) err("user function " + std::to_string(k) + " is defined twice");
            f.set = true;
            f.line = line;
            ws();
            if (p < t.size() && idstart(t[p]))
                f.label = ident();
            else
                f.addr = uint32_t(num(0, 0xffffffffLL, "a header address"));
            f.type = uint32_t(num(0, 0xffffffffLL, "a result type code"));
            headerline = line;
        } else if (d == "name") {
            std::string n = ident();
            if (n.empty()) err("expected a name" + near());
            std::string k = ident();
            // The ':' must follow the type prefix directly.
            if (p >= t.size() || t[p] != ':') err("expected a reference such as i:1");
            p++;
            int type;
            if (k == "ref") {
                type = int(num(0, 255, "a type code"));
                if (p >= t.size() || t[p] != ':') err("expected ref:TYPE:NUMBER");
                p++;
            } else {
                type = prefixtype(k);
                if (type < 0) err("unknown operand type '" + k + ":'");
            }
            names[n] = {uint8_t(type), uint16_t(num(0, 65535, "an operand number"))};
        } else if (d == "iconst" || d == "lconst" || d == "sconst") {
            // Quoted texts must already have the pool's width: 10, 15 or 13 bytes. An unquoted
            // value ends at a blank or ';' and is formatted by inttext, longtext or sngtext.
            int k = d[0] == 'i' ? PINT : d[0] == 'l' ? PLONG : PSNG;
            static const size_t width[3] = {10, 15, 13};
            size_t n = size_t(num(0, 65535, "a pool entry number"));
            ws();
            std::string txt;
            if (p < t.size() && t[p] == '"') {
                txt = str();
                if (txt.size() != width[k])
                    err("this pool's texts are exactly " + std::to_string(width[k]) + " bytes");
            } else {
                size_t b = p;
                while (p < t.size() && !std::isspace(static_cast<unsigned char>(t[p])) &&
                       t[p] != ';')
                    p++;
                std::string v(t.substr(b, p - b));
                char* end;
                if (k == PSNG) {
                    double x = std::strtod(v.c_str(), &end);
                    if (v.empty() || *end) err("expected a number or a quoted text");
                    txt = sngtext(x);
                    if (txt.size() != 13)
                        err("single-precision constant " + v + " is out of range");
                } else {
                    long long x = std::strtoll(v.c_str(), &end, 10);
                    if (v.empty() || *end) err("expected a whole number or a quoted text");
                    if (k == PINT ? (x < -32768 || x > 32767)
                                  : (x < -2147483648LL || x > 2147483647LL))
                        err("constant " + v + " is out of range");
                    txt = k == PINT ? inttext(x) : longtext(x);
                }
            }
            if (pool[k].size() <= n) pool[k].resize(n + 1);
            // Two definitions of one entry are refused. A later inline constant with the same text
            // reuses the entry.
            if (pool[k][n]) err("pool entry " + std::to_string(n) + " is defined twice");
            pool[k][n] = txt;
            headerline = line;
        } else if (d == "litbytes") {
            for (uint8_t b : bytelist()) litbuf += char(b);
            headerline = line;
        } else if (d == "lit") {
            // 10921 is the highest number whose 6-byte entry still ends within 65535 bytes:
            // 6*10922 = 65532.
            size_t k = size_t(num(0, 10921, "a literal number"));
            uint32_t off = uint32_t(num(0, 65535, "an offset"));
            uint32_t len = uint32_t(num(0, 65535, "a length"));
            // Entries skipped over are zero-filled, which gives offset 0 and length 0.
            if (littab.size() < 6 * (k + 1)) littab.resize(6 * (k + 1), 0);
            uint8_t* e = &littab[6 * k];
            e[0] = 0;
            e[1] = uint8_t(off >> 8);
            e[2] = uint8_t(off);
            e[3] = 0;
            e[4] = uint8_t(len >> 8);
            e[5] = uint8_t(len);
            headerline = line;
        } else if (d == "littable") {
            for (uint8_t b : bytelist()) littab.push_back(b);
            headerline = line;
        } else if (d == "prefix") {
            std::string fn = str();
            // A path not starting with '/' is taken relative to basedir. Only the first prefixsize
            // bytes of the file are used.
            std::string path = (!fn.empty() && fn[0] == '/') ? fn : basedir + "/" + fn;
            std::ifstream in(path, std::ios::binary);
            if (!in) err("cannot open prefix file '" + fn + "'");
            std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            if (b.size() < prefixsize)
                err("prefix file '" + fn + "' is shorter than " + std::to_string(prefixsize) +
                    " bytes");
            prefix.assign(b.begin(), b.begin() + prefixsize);
        } else if (d == "prefixbytes") {
            size_t off = size_t(num(0, prefixsize - 1, "a prefix offset"));
            std::vector<uint8_t> b = bytelist();
            // The bytes must fit inside the fixed-size prefix.
            if (off + b.size() > prefixsize) err("bytes run past the end of the prefix");
            std::copy(b.begin(), b.end(), prefix.begin() + long(off));
            return;
        } else if (d == "prefixlen") {
            prefixlen = size_t(num(0, prefixsize - 1, "a prefix length"));
        } else if (d == "rawheader") {
            hasrawheader = true;
            for (uint8_t b : bytelist()) rawheader.push_back(b);
            return;
        } else if (d == "rawimage") {
            rawimage = true;
        } else if (d == "unchecked") {
            unchecked = true;
        } else if (d == "tail") {
            for (uint8_t b : bytelist()) tail.push_back(b);
            return;
        } else {
            err("unknown directive '." + d + "'");
        }
        endline();
    }

    void doline(std::string_view ln)
    {
        // Resets all per-line state. stmt marks this line's start for reference logging and DATA
        // positions.
        t = ln;
        p = 0;
        depth = 0;
        stmt = s.size();
        // labels: NAME: followed by a blank, a comment or the end
        for (;;) {
            ws();
            size_t b = p;
            std::string id = ident();
            // A label needs a blank, a comment, a CR or the line end after its ':'. This keeps
            // "i:1" or "fn:len" from reading as labels, and several labels may share a line.
            if (!id.empty() && p < t.size() && t[p] == ':' &&
                (p + 1 == t.size() || t[p + 1] == ' ' || t[p + 1] == '\t' || t[p + 1] == ';' ||
                 t[p + 1] == '\r')) {
                p++;
                if (labels.count(id)) err("label '" + id + "' is defined twice");
                // A label's value is the stream offset where the line's statement will start.
                labels[id] = uint32_t(s.size());
                continue;
            }
            p = b;
            break;
        }
        if (eol()) return;
        if (t[p] == '.') {
            p++;
            std::string d = ident();
            directive(d);
            return;
        }
        std::string mn = ident();
        if (mn.empty()) err("expected a statement" + near());
        statement(mn);
        endline();
    }

    void error(int ln, std::string msg) { errors.push_back({ln ? ln : line, std::move(msg)}); }

    uint32_t labelvalue(const std::string& name, int ln)
    {
        auto it = labels.find(name);
        // An undefined label is reported and resolves to 0, so build goes on and collects every
        // other error too.
        if (it == labels.end()) {
            error(ln, "undefined label '" + name + "'");
            return 0;
        }
        return it->second;
    }

    // Fixes are applied in order: labels, DATA links, SUB counts, pool numbers, then stream
    // checks. The file is then written as prefix, header in file order, stream and tail.
    std::vector<uint8_t> build()
    {
        auto put16 = [&](size_t at, uint32_t v) {
            s[at] = uint8_t(v >> 8);
            s[at + 1] = uint8_t(v);
        };
        // Only the low two bytes are written. The stream size check further down keeps every label
        // offset within them.
        for (const labelfix& f : lfix) put16(f.pos + 2, labelvalue(f.name, f.line));
        for (size_t i = 0; i < dfix.size(); i++)
            if (dfix[i].autolink)
                put16(dfix[i].link + 2, i + 1 < dfix.size() ? dfix[i + 1].code : 0);
        // SUB headers: counts not given are taken from the locals the body uses
        static const std::vector<int> classes[6] = {{70}, {68, 69, 71, 75}, {66}, {74}, {}, {67}};
        for (const subfix& f : sfix) {
            // The body ends at the low two bytes of the header's address field. References in
            // statements from the header up to that offset count.
            size_t end = size_t(s[f.pos + 3]) << 8 | s[f.pos + 4];
            for (int i = 0; i < 6; i++) {
                int32_t v = f.f[i];
                // The count is the highest number used plus one. References to 70:0 and 70:4 give
                // ints = 5. The result is capped at 65535.
                if (v < 0) {
                    v = 0;
                    for (const reflog& r : rlog)
                        if (r.stmt >= f.pos && r.stmt < end)
                            for (int c : classes[i])
                                if (r.type == c && r.num + 1 > v) v = r.num + 1;
                    if (v > 65535) v = 65535;
                }
                put16(f.pos + 5 + 2 * i, uint32_t(v));
            }
        }
        // pools: equal texts share an entry (the lowest); new texts are appended
        std::map<std::string, size_t> known[4];
        // Explicit entries are entered in ascending order, and emplace keeps the first, so a
        // repeated text keeps its lowest index.
        for (int k = 0; k < 3; k++)
            for (size_t j = 0; j < pool[k].size(); j++)
                if (pool[k][j]) known[k].emplace(*pool[k][j], j);
        for (size_t j = 0; j + 6 <= littab.size(); j += 6) {
            const uint8_t* e = &littab[j];
            size_t off = size_t(e[1]) << 8 | e[2], len = size_t(e[4]) << 8 | e[5];
            // Only table entries whose bytes lie inside litbuf can be reused by text.
            if (off + len <= litbuf.size()) known[PLIT].emplace(litbuf.substr(off, len), j / 6);
        }
        for (size_t i = 0; i < pfix.size(); i++) {
            const poolfix& f = pfix[i];
            // A raw header writes no pools, so an inline constant would have no entry to point at.
            if (hasrawheader) {
                error(pfixline[i],
                      "constants and literals must be written as ic:N, lc:N, sc:N or "
                      "lit:N with .rawheader");
                continue;
            }
            auto it = known[f.pool].find(f.text);
            size_t idx;
            if (it != known[f.pool].end()) {
                idx = it->second;
            } else if (f.pool == PLIT) {
                size_t off = litbuf.size();
                // A new literal's bytes are appended to litbuf, and it gets a new 6-byte entry.
                if (off + f.text.size() > 65535) {
                    error(pfixline[i], "the literal bytes exceed 65535");
                    continue;
                }
                if (littab.size() % 6) {
                    error(pfixline[i],
                          "cannot add a literal to a literal table that is not made of 6-byte "
                          "entries");
                    continue;
                }
                idx = littab.size() / 6;
                litbuf += f.text;
                uint8_t e[6] = {0, uint8_t(off >> 8),           uint8_t(off),
                                0, uint8_t(f.text.size() >> 8), uint8_t(f.text.size())};
                littab.insert(littab.end(), e, e + 6);
                known[PLIT].emplace(f.text, idx);
            } else {
                idx = pool[f.pool].size();
                pool[f.pool].push_back(f.text);
                known[f.pool].emplace(f.text, idx);
            }
            if (idx > 65535) {
                error(pfixline[i], "more than 65536 pool entries");
                continue;
            }
            put16(f.pos, uint32_t(idx));
        }
        // Reported after the pools so that pool errors are still gathered.
        if (s.size() > 65535)
            error(line, "the statement stream is " + std::to_string(s.size()) +
                            " bytes; at most 65535 fit");
        if (hasrawheader && headerline)
            error(headerline, "header directives cannot be combined with .rawheader");

        std::vector<uint8_t> out;
        if (prefixlen) {
            // A prefix-only file cannot also carry a stream, a raw form or a tail.
            if (!s.empty() || hasrawheader || rawimage || !tail.empty())
                error(line, ".prefixlen makes a file without an image; nothing else may follow it");
            out.assign(prefix.begin(), prefix.begin() + long(*prefixlen));
            return out;
        }
        out = prefix;
        auto w32 = [&](uint32_t v) {
            for (int sh = 24; sh >= 0; sh -= 8) out.push_back(uint8_t(v >> sh));
        };
        auto recval = [&](int id, uint32_t dflt) { return rec[id] ? *rec[id] : dflt; };
        // a count that says how many entries follow: only the bytes the loader ignores may differ
        auto countrec = [&](int id, uint32_t n, uint32_t mask) {
            uint32_t v = recval(id, n);
            // Only the masked bits must equal the real count. With mask 0xffff, a record of
            // 0x00010003 passes for 3 entries.
            if ((v & mask) != n)
                error(headerline, std::string("record ") + recnames[id] + " must count the " +
                                      std::to_string(n) + " entries present");
            w32(v);
        };
        // A raw image is just the prefix, the stream and the tail, with no header and no stream
        // length.
        if (rawimage) {
            out.insert(out.end(), s.begin(), s.end());
            out.insert(out.end(), tail.begin(), tail.end());
            return out;
        }
        if (hasrawheader) {
            out.insert(out.end(), rawheader.begin(), rawheader.end());
        } else {
            // The generated header starts with the cell sizes, the window (default 1, 1, 80, 25)
            // and the title padded with NULs to 30 bytes.
            out.insert(out.end(), cell, cell + 4);
            static const uint32_t win[4] = {1, 1, 80, 25};
            for (int i = 0; i < 4; i++) w32(recval(R_LEFTCOL + i, win[i]));
            std::string ti = title;
            ti.resize(30, '\0');
            out.insert(out.end(), ti.begin(), ti.end());
            for (int i = R_ENDCOMINT; i <= R_ENDCOMSTRING; i++) w32(recval(i, 0));
            size_t nf = funcs.size();
            if (rec[R_FUNCCOUNT]) {
                // An explicit function count uses only its low byte as the number of entries
                // written. Defined functions past it are reported, and missing slots are written
                // as zeros.
                nf = *rec[R_FUNCCOUNT] & 0xff;
                for (size_t k = nf; k < funcs.size(); k++)
                    if (funcs[k].set)
                        error(funcs[k].line, "user function " + std::to_string(k) +
                                                 " lies beyond the function count record");
                w32(*rec[R_FUNCCOUNT]);
            } else {
                if (nf > 255) error(headerline, "more than 255 user functions");
                w32(uint32_t(nf));
            }
            for (size_t k = 0; k < nf; k++) {
                funcentry f = k < funcs.size() ? funcs[k] : funcentry{};
                w32(f.label.empty() ? f.addr : labelvalue(f.label, f.line));
                w32(f.type);
            }
            // global counts: the highest index used (arrays: slots used)
            uint32_t hi[6] = {};
            for (const reflog& r : rlog) {
                // Integer 6, long 10, single 3 and string 2 references record the highest number
                // itself: 6:0 and 6:9 give 9. Array types 4, 5, 7 and 11 record number+1, so 4:2
                // gives 3. The slot for index 3 stays 0.
                int k = r.type == 6 ? 0 : r.type == 10 ? 1 : r.type == 3 ? 2 : r.type == 2 ? 4 : -1;
                if (k >= 0 && r.num > hi[k]) hi[k] = r.num;
                if ((r.type == 4 || r.type == 5 || r.type == 7 || r.type == 11) &&
                    r.num + 1u > hi[5])
                    hi[5] = r.num + 1u;
            }
            // Relies on the six count records having consecutive ids from R_INTS.
            for (int i = 0; i < 6; i++) w32(recval(R_INTS + i, hi[i]));
            for (int k = 0; k < 3; k++) {
                auto& pl = pool[k];
                static const char* const zero[3] = {"         0", "              0",
                                                    " 0.000000E+00"};
                countrec(R_INTCONSTS + k, uint32_t(pl.size()), 0xffff);
                for (auto& e : pl) {
                    // An empty pool slot is written as that pool's zero text at the same width, so
                    // every entry keeps its fixed size.
                    const std::string& tx = e ? *e : std::string(zero[k]);
                    out.insert(out.end(), tx.begin(), tx.end());
                }
            }
            if (litbuf.size() > 65535 || littab.size() > 65535)
                error(line, "the literal area exceeds 65535 bytes");
            countrec(R_LITBYTES, uint32_t(litbuf.size()), 0xffff);
            out.insert(out.end(), litbuf.begin(), litbuf.end());
            countrec(R_LITTABLE, uint32_t(littab.size()), 0xffff);
            out.insert(out.end(), littab.begin(), littab.end());
            // Defaults to one past the first DATA statement's code position, or 0 when there is
            // none.
            w32(recval(R_FIRSTDATA, dfix.empty() ? 0 : uint32_t(dfix[0].code + 1)));
        }
        // Every image form reaches this point except raw images and prefix-only files.
        w32(recval(R_STREAMLEN, uint32_t(s.size())));
        out.insert(out.end(), s.begin(), s.end());
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    }
};

}  // namespace

asmresult assemble(std::string_view text, const std::string& basedir)
{
    assembler a;
    a.basedir = basedir;
    size_t b = 0;
    // "<=" processes a last line that has no newline. A trailing newline adds one empty line,
    // which emits nothing.
    while (b <= text.size()) {
        size_t e = text.find('\n', b);
        if (e == std::string_view::npos) e = text.size();
        a.line++;
        try {
            a.doline(text.substr(b, e - b));
        } catch (const fail& f) {
            a.error(a.line, f.msg);
        }
        b = e + 1;
    }
    asmresult r;
    // build runs even after line errors, so undefined labels and pool problems are reported in the
    // same pass.
    std::vector<uint8_t> out = a.build();
    r.errors = std::move(a.errors);
    // raw forms (kkdis's last resorts for damaged files) are never kind-checked
    if (!a.unchecked && !a.hasrawheader && !a.rawimage)
        r.errors.insert(r.errors.end(), a.kinderrs.begin(), a.kinderrs.end());
    // stable_sort orders by line but keeps each line's messages in the order they arose.
    std::stable_sort(r.errors.begin(), r.errors.end(),
                     [](const diag& x, const diag& y) { return x.line < y.line; });
    // Any error withholds the file entirely, even though the stream was built.
    if (r.errors.empty()) r.file = std::move(out);
    return r;
}

}  // namespace kklisting
