// The file table and the file statements: OPEN, CLOSE, PRINT #, WRITE #,
// INPUT #, LINE INPUT #, FIELD, GET, PUT and the directory statements.
//
// A program names its files by numbers of its own choosing; `fcbs` maps them
// to open streams. Every statement finds its entry by `usernumber`; 0 marks a
// free entry. Text files are written byte for byte as DOS writes them: CR LF
// line ends and a closing end-of-file byte 26.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

constexpr int maxfcb = 10;              // entries of the file table
constexpr int maxfields = 128;          // FIELD descriptors per random file
constexpr int32_t maxrecordlen = 2050;  // the record and transfer work buffers

// Names of files and folders fill 128-byte buffers. Every statement that
// takes one (OPEN, KILL, MKDIR, RMDIR, CHDIR, the change of drive, the
// directory functions, LOADBITMAP, STOREBITMAP, the BMP queries, CHAIN)
// refuses a name of more than 127 bytes with its own failure, never cuts it.
constexpr size_t maxnamelen = 127;
// The name an operand holds: its bytes up to the first zero byte, as DOS
// reads a name.
inline std::string_view operandname(const uint8_t* buf, int32_t len)
{
    const char* s = reinterpret_cast<const char*>(buf);
    const size_t n = len > 0 ? static_cast<size_t>(len) : 0;
    return std::string_view(s, std::find(s, s + n, '\0') - s);
}
inline bool namefits(std::string_view name)
{
    return name.size() <= maxnamelen;
}

// Modes (`opentype`).
enum : int16_t {
    FM_RANDOM = 1,
    FM_INPUT = 2,
    FM_OUTPUT = 3,
    FM_BINARY = 4,
    FM_APPEND = 5,
    FM_COM = 6,
};

// One FIELD mapping of a string variable or element onto a record slice.
struct fieldlayout {
    int16_t fieldtype = 0;    // 2, 66 string variable; 5, 69 element; 0 unused
    uint16_t fieldstart = 0;  // first byte of the slice, from 0
    uint16_t fieldend = 0;    // last byte of the slice, inclusive
    int32_t fieldnumber = 0;  // variable number, or element offset minus the array's apointer
    int16_t sarnumber = 0;    // the operand's number (variable or array)
    // SUB-local targets (66, 69): the frame that ran the FIELD, as its depth
    // and its first local string byte or array slot. Such a field is served
    // only while that frame runs, never by another frame's or a global
    // variable of the same number.
    int16_t fielddepth = 0;
    uint32_t fieldframe = 0;
};

// File control block.
struct fcblayout {
    std::FILE* filenumber = nullptr;  // the open stream (none for a serial port)
    int16_t opentype = 0;             // mode, FM_*
    int16_t usernumber = 0;           // the program's file number; 0 = free
    int16_t fcurrentcol = 1;          // column of the current output line
    int16_t eofstatus = 0;            // 1 once input met the end; after a short GET
    uint8_t flastchar = 26;           // input byte read ahead; 26 = none pending
    int32_t flength = 0;              // record length (random); receive buffer size (serial)
    int16_t fieldcount = 0;           // descriptors in use
    int32_t fieldpos = 0;             // record byte where the next FIELD item starts
    // serial port settings and state
    uint32_t fspeed = 0;
    int16_t fparity = 0, fdata = 0, fstop = 0, fcomnumber = 0, fdtr = 0, frts = 0;
    int16_t comstat = 0, fin = 0, fout = 0;
    std::vector<fieldlayout> myfields;  // random files: maxfields descriptors
    std::vector<uint8_t> fbuffer;       // random: record buffer; serial: receive buffer
    int16_t flinecontrol = 0;
    // Sequential input: the bytes before the one last delivered and before
    // the pending one, so that a line feed not preceded by a carriage return
    // can end a line.
    uint8_t fprevbyte = 0, fpendingprev = 0, frawlast = 0;
    // A DOS device opened by name (DOSDEV_NUL, _CON or _PRN), which has no
    // stream; 0 for a file or a serial port.
    int16_t fdevice = 0;
    // Set when a write through fmprintf failed; the statement reports it.
    uint8_t fwritefailed = 0;
};

extern std::array<fcblayout, maxfcb> fcbs;

// Marks every entry free (called by the loader on a fresh load).
void initfcbs();
// Index of the entry open under file number n, or -1 (n = 0 is never open).
int findfcb(int n);
// Writes one byte to entry `index`: text files (output, append) turn a line
// feed into CR LF as DOS text mode does. A failed write sets fwritefailed.
void fmprintf(int index, uint8_t ch);
// E_WRITEFAIL when a write through fmprintf failed since the last call, else
// 0; clears the mark.
int fwritestatus(fcblayout& f);
// Writes n bytes to entry `index` as they are (PUT) at the stream's position
// or to its device. Returns 0 or E_WRITEFAIL.
int fwriteraw(int index, const uint8_t* data, size_t n);

// Statement handlers; each reads its own operands.
void rtopen(int code);        // 229
void rtclose(int code);       // 231
void rtfield(int code);       // 3, 4
void rtget(int code);         // 7, 8, 244
void rtput(int code);         // 5, 6, 245
void rtfinput(int code);      // 238
void rtflineinput(int code);  // 243
void rtfilestuff(int code);   // 246 MKDIR, 247 RMDIR, 248 KILL
void rtdirstuff(int code);    // 43 change drive, 44 CHDIR
// Padded assignment (code 252) to a string variable (2, 66) or element (5,
// 69 with its descriptor `offset` in freespace), also copied into every
// record slice the destination is mapped to.
void putsbuffer(int type, int number, const uint8_t* text, int32_t len, int32_t offset);

// ---- sequential input readers (on one entry, no operands) ----
// Starts input on a freshly opened entry: reads the first byte ahead.
void fstartinput(fcblayout& f);
// Next byte: the pending one, else one from the stream; 26 at the end.
// Returns 0 or E_READFAIL.
int fgetnext(fcblayout& f, uint8_t& b);
// Skips the separators after an item; k = 1 when the item ended at a line
// end, 2 when at a complete one. Returns 0 or E_READFAIL.
int fskipafter(fcblayout& f, int k, bool lineinput);
// One INPUT # item (at most 256 bytes, trailing blanks removed). Returns 0,
// E_PASTEND when only blanks and line ends remained, or E_READFAIL.
int finputitem(fcblayout& f, bool numeric, std::string& item);
// One LINE INPUT # line (at most 255 bytes; a longer line goes on as the
// next line). Returns 0 or E_READFAIL.
int flineitem(fcblayout& f, std::string& line);
