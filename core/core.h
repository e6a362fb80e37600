// The interpreter's API for statement and function handlers: stream readers,
// operand access, expressions, the string store and the statement loop.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "errors.h"
#include "state.h"
#include "stmtinfo.h"

// ---- stream readers: every read is bounds-checked (error 534 past the end) ----
// Inline: the statement loop and the evaluator call them for every byte.
inline uint8_t readbyte()
{
    if (runpoint >= runtime.size()) [[unlikely]]
        rtfatal(E_BADADDRESS);
    return runtime[runpoint++];
}
// Big-endian 16 bits.
inline uint16_t readword()
{
    if (runpoint + 2u > runtime.size()) [[unlikely]]
        rtfatal(E_BADADDRESS);
    const uint8_t* p = runtime.data() + runpoint;
    runpoint += 2;
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
// Address field: two skipped bytes, then a word.
inline uint16_t readaddress()
{
    if (runpoint + 4u > runtime.size()) [[unlikely]]
        rtfatal(E_BADADDRESS);
    const uint8_t* p = runtime.data() + runpoint;
    runpoint += 4;
    return static_cast<uint16_t>(p[2] << 8 | p[3]);
}
// Checks that a jump target lies inside the stream (error 534) and returns it.
uint16_t checkaddress(uint32_t target);

// ---- operands ----
// Fetches the value named by (type, number); reads index references and
// function arguments that follow in the stream. buf holds strbufsize bytes.
void getdata(int type, int number, double* value, uint8_t* buf, int32_t* len, int32_t* offset);
// Stores a number (truncating for integers); reads an element's index references.
void putdata(int type, int number, double value);
// Reads an element's index count and index references; returns the element's
// byte offset in freespace (checked against the array's bounds).
int32_t pointtoarrayelement(int type, int number);
void makedim(int* status);  // DIM, statement 207
// The bytes of an array from the element named by (type, number) and the
// index references that follow in the stream, to the end of the array's data.
std::span<uint8_t> arraydatafrom(int type, int number);
// The same for an element whose offset in freespace is already known (a
// function argument): from `offset` to the end of the array's data.
std::span<uint8_t> arraydataat(int type, int number, int32_t offset);
// Integer fast paths: fetch or store a 16-bit integer without a double.
int16_t fetchint(int type, int number);
void putint(int type, int number, int16_t v);

// ---- expressions ----
void evaluate();  // runs the expression block at runpoint
int16_t getintresult();
double getdresult();
void getstringresult(uint8_t* buf, int32_t* len);
// Runs an operand's block and reads its reference (type, number) without fetching.
void readref(int* type, int* number);
// Whole operands (block, reference, fetch) as the handlers read them.
int16_t intoperand();                         // integer operand
double numoperand();                          // numeric operand
void stroperand(uint8_t* buf, int32_t* len);  // string operand (buf: strbufsize)
void genoperand(int* type, int* number, double* value, uint8_t* buf, int32_t* len);

// ---- string store ----
void putstringa(int type, int number, const uint8_t* data, int32_t len);
void putastring(int type, int number, const uint8_t* data, int32_t len, int32_t offset);
void stringtosv(int append, int fromtype, int fromnum, int totype, int tonum, int status,
                int32_t arrayoffset, const uint8_t* data, int32_t len);
void erasestring(uint32_t block, int32_t len);
// Temporary tonum built from global string variable fromnum, then extra
// (n bytes) appended: the heap, descriptors and hint end exactly as those two
// stringtosv calls leave them, in one pass. Only where the build could raise
// no error (a full heap then stops in the append, as the two calls do); false,
// with nothing done, anywhere else.
bool concattemp(int fromnum, int tonum, const uint8_t* extra, int32_t n);
// Rebuilds the store's block-use map from svdata and forgets its chain
// records: call after svdata is replaced or written other than through the store.
void strstorereset();
// Where literal `number` lies in sliteralbuf (error 522 outside the tables).
void literalspan(int number, uint32_t* offset, uint32_t* len);
// String literal `number` as a value: its bytes in the literal table, cut to
// maxstringlen (error 522 for a number past the table).
const uint8_t* literaltext(int number, int32_t* len);
int comparestring(int t1, int n1, int t2, int n2, const uint8_t* s1, int32_t l1, const uint8_t* s2,
                  int32_t l2);
// Reads the descriptor at byte offset `d` of table `tab` (svindex, ssvindex or
// freespace) into buf (at most maxstringlen bytes); returns the length.
int32_t readdescriptor(std::span<const uint8_t> tab, uint32_t d, bool temporary, uint8_t* buf);
// The text readdescriptor would deliver (*len bytes, not zero-ended): a
// live chain record's own copy when there is one (valid until the next store
// operation on that descriptor), else read into buf.
const uint8_t* descriptortext(std::span<const uint8_t> tab, uint32_t d, bool temporary,
                              uint8_t* buf, int32_t* len);
// The length readdescriptor would deliver, without copying the text.
int32_t descriptorlength(std::span<const uint8_t> tab, uint32_t d, bool temporary);
// Stores text into any string target (2, 66, 5, 69), locating an element.
void storestring(int type, int number, const uint8_t* data, int32_t len);

// ---- statement loop and loader ----
void execute(int level);
// Runs the ON PAINT and ON CLOSE handlers the host has asked for (paintflag
// or closeflag 1, set by the host's message check, which also sets
// pollrequest so the statement loop comes here at the next statement): each
// nested, with -1 on the GOSUB stack, its flag 2 while it runs, then 0;
// runpoint and the cell size restored exactly, the personality's state by
// beginhandler/endhandler. Does nothing before the program has started
// (runpoint 0) or where a handler must not run: only between statements and
// in the key waits that allow it (see handlerwait). A handler that CHAINs
// unwinds every nested run and the new program starts at the top level.
// Hosts may call it from a key wait; after it returns, a wait ends when
// `done` is set.
void runpendinghandlers();
// Nonzero while the statement in progress waits for keys at a point where
// a handler may run (INPUT, its target already located). Elsewhere a host's
// message check only records a paint or close request (paintflag/closeflag
// 1); the handler then runs at the next statement.
extern int handlerwait;
// Free bytes of the program's two heaps: the string heap's free blocks and
// the unused end of the variable area (DOS's free memory).
double heapfreebytes();
// Loads the program file at path (flag 0 a fresh start, 1 CHAIN); a file
// that cannot be read ends the run with error 235 and the reason in
// lastfailure, as does one with no image or one that ends before its
// statement stream. A statement stream cut short still loads, with
// loadwarning saying so (empty otherwise).
void readrt(const char* path, int flag);
// The same for a program file already in memory (its whole bytes, launcher
// included); `name` stands for its path in messages.
void readrtimage(const char* name, int flag, std::vector<uint8_t> file);
extern std::string loadwarning;
extern std::string loadedpath;  // the file whose image runs (after CHAIN, the chained one)

// ---- built-in functions ----
// A built-in reads its own argument references and delivers a single in
// *value (numeric ids) or text in buf/len (ids 100 and above).
using rtfhandler = void (*)(int id, double* value, uint8_t* buf, int32_t* len);
extern rtfhandler builtins[256];
void rtfuserfunc(int id, double* value, int32_t* len, uint8_t* buf);

// ---- statement handlers ----
// A handler takes the statement code and reads its own operands.
using rthandler = void (*)(int code);

// Reads and discards one statement's operands by its layout (used by
// statements whose effect this platform does not have).
void skipoperands(int code);

// Float to 16-bit integer as the runtime converts: truncate toward zero to
// 32 bits, keep the low 16 bits.
int16_t toint16(double d);
int32_t toint32(double d);

// ---- handlers the statement loop calls directly ----
// PRINT item on the console or printer (codes 200, 206, 209): the value as
// fetched by getdata (number in value, text in text/len for string types).
void rtprint(int code, int type, double value, const uint8_t* text, int32_t len, int number);
// INPUT from the keyboard into a variable (codes 210 and 237).
void procinput(int code);
// PRINT #, WRITE # items (232, 234, 235, 250, 251).
void rtfprint(int code, int type, double value, const uint8_t* text, int32_t len, int number);
void rtfwrite(int code, int type, double value, const uint8_t* text, int32_t len, int number);
// Closes every open file (part of cleanup).
void closeallfiles();
// Clears the file table (fresh load).
void initfcbs();
// SUB and FUNCTION frames.
void proccall(int argcount, uint16_t arglist, uint16_t header, int flag);
void procendsub(int flag);
