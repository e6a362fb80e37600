// The listing language of program files: assembler, disassembler and the
// helpers both share. docs/listing.md describes the language.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kklisting {

constexpr size_t prefixsize = 19697;  // launcher bytes ahead of the image

struct diag {
    int line;         // 1-based line of the listing
    std::string msg;  // what is wrong
};

struct asmresult {
    std::vector<uint8_t> file;  // launcher prefix + image; empty on errors
    std::vector<diag> errors;   // in line order
};

// Assembles a listing into a program file. basedir is the folder that
// `.prefix` file names are taken relative to.
asmresult assemble(std::string_view text, const std::string& basedir = ".");

// Prints any program file (even a malformed one) as a listing from which
// assemble() makes the identical bytes.
std::string disassemble(const std::vector<uint8_t>& file);

// One line of the stream part of a listing: a statement, or a run of bytes
// that does not decode, with any label lines before it. It covers stream
// positions pos to end - 1.
struct listedline {
    uint32_t pos = 0, end = 0;
    std::string text;
};

// The stream lines of the listing disassemble() prints, in stream order;
// empty when the file is listed as raw bytes (its stream does not decode).
std::vector<listedline> statementlines(const std::vector<uint8_t>& file);

// ---- the image header, as read front to back ----
struct imageinfo {
    bool complete = false;  // every field up to the stream length record was present
    size_t hdrend = 0;      // image offset of the stream length record
    uint8_t cell[4] = {};
    uint32_t rec[23] = {};  // every count record, in the order of recnames
    uint8_t title[30] = {};
    std::vector<uint32_t> funcaddr, functype;  // user function entries (records)
    std::vector<std::string> pool[3];          // int, long, single constant texts
    std::string litbuf, littab;                // literal bytes and literal table
    std::vector<uint8_t> stream, tail;         // statement stream, bytes after it
};
// Names of the count records in image order (used by `.record`).
extern const char* const recnames[23];
enum recid {
    R_LEFTCOL,
    R_TOPROW,
    R_RIGHTCOL,
    R_BOTTOMROW,
    R_ENDCOMINT,
    R_ENDCOMLONG,
    R_ENDCOMFLOAT,
    R_ENDCOMARRAY,
    R_ENDCOMSTRING,
    R_FUNCCOUNT,
    R_INTS,
    R_LONGS,
    R_SINGLES,
    R_RESERVED,
    R_STRINGS,
    R_ARRAYS,
    R_INTCONSTS,
    R_LONGCONSTS,
    R_SINGLECONSTS,
    R_LITBYTES,
    R_LITTABLE,
    R_FIRSTDATA,
    R_STREAMLEN
};
// Reads the image (the file without its prefix). Never reads past n.
imageinfo parseimage(const uint8_t* p, size_t n);

// ---- shared text helpers ----
std::string quote(std::string_view bytes);        // "..." with escapes
std::string hexblob(const uint8_t* p, size_t n);  // x"0a1b..."
const char* typeprefix(int type);                 // "i", "lia", ...; nullptr if none
int prefixtype(std::string_view name);            // inverse; -1 if none
int funcbyname(std::string_view name);            // built-in id or -1
std::string inttext(long long v);                 // 10-char pool text
std::string longtext(long long v);                // 15-char pool text
std::string sngtext(double v);                    // 13-char pool text
// Listing value whose pool text is exactly `text`, or "" when no value gives it.
std::string intvalue(std::string_view text);
std::string longvalue(std::string_view text);  // without the & suffix
std::string sngvalue(std::string_view text);

}  // namespace kklisting
