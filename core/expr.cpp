// The expression evaluator: blocks of three-address instructions that the
// compiler has already ordered. Each instruction writes one numbered
// temporary; the operand reference after the block reads the result.
#include <cmath>

#include "core.h"
#include "exprcache.h"
#include "intrules.h"

// Fetches an operand of a floating instruction as a double; text operands
// land in buf for the string rules.
static double fetchnum(int type, int number, uint8_t* buf, int32_t* len, int32_t* offset)
{
    // Constants and single variables are bounds-checked before indexing, and a bad number is
    // fatal. Integer kinds go through fetchint and are widened to double. Every other kind goes to
    // getdata, which may also put text in buf.
    switch (type) {
        case T_SCONST:
            if (static_cast<size_t>(number) >= runtimefloatc.size()) rtfatal(E_BADOPERAND);
            return runtimefloatc[number];
        case T_SNG:
        case T_LSNG: {
            // T_LSNG indexes past lruntimedvars, T_SNG from zero: with lruntimedvars 10, T_LSNG
            // number 3 reads element 13.
            size_t i = (type == T_LSNG ? lruntimedvars : 0) + static_cast<size_t>(number);
            if (i >= runtimedvars.size()) rtfatal(E_BADOPERAND);
            return runtimedvars[i];
        }
        case T_ICONST:
        case T_ITEMP:
            return fetchint(type, number);
        case T_DTEMP:
            if (number >= maxtemps) rtfatal(E_BADOPERAND);
            return statementarea[number];
        default: {
            // v starts at 0, so the result is 0 unless getdata stores a number.
            double v = 0;
            getdata(type, number, &v, buf, len, offset);
            return v;
        }
    }
}

static void checkslot(int d)
{
    // d comes from a single byte and is never negative, so only the upper bound needs checking.
    if (d >= maxtemps) rtfatal(E_BADOPERAND);
}

void evaluate()
{
    // The decoded form, when there is one, runs the whole block; otherwise the start byte is
    // skipped and the byte loop reads the instructions.
    if (runcachedblock()) return;
    readbyte();  // start byte, not looked at
    evalinstrs();
}

void evalinstrs()
{
    // Each instruction is op, mode, destination and left reference, then the right reference. An
    // op byte of 254 ends the block and leaves runpoint just after it.
    for (;;) {
        int op = readbyte();
        if (op == 254) return;
        int mode = readbyte();
        int d = readbyte();
        int lt = readbyte();
        int ln = readword();
        // Mode 1 works in int16 and wraps: 200 * 200 = 40000 is stored as -25536.
        if (mode == 1) {
            int16_t a = fetchint(lt, ln);
            int rt = readbyte();
            int rn = readword();
            int16_t b = fetchint(rt, rn);
            int16_t r = 0;
            switch (op) {
                case OP_MUL:
                    r = static_cast<int16_t>(a * b);
                    break;
                case OP_ADD:
                    r = static_cast<int16_t>(a + b);
                    break;
                case OP_SUB:
                    r = static_cast<int16_t>(a - b);
                    break;
                case OP_DIV:
                case OP_IDIV:
                    // If displayrterror returns, r stays 0 and 0 is written to slot d.
                    if (b == 0)
                        displayrterror(E_DIVZERO);
                    else
                        r = static_cast<int16_t>(a / b);  // -32768 / -1 wraps to -32768
                    break;
                // POW writes both areas at slot d: the exact double and its toint16 value.
                case OP_POW: {
                    double p = std::pow(static_cast<double>(a), static_cast<double>(b));
                    checkslot(d);
                    statementarea[d] = p;
                    r = toint16(p);
                    break;
                }
                case OP_LT:
                    // True is -1 (all bits set), so OR and AND on comparison results also work as
                    // logical operators.
                    r = a < b ? -1 : 0;
                    break;
                case OP_EQ:
                    r = a == b ? -1 : 0;
                    break;
                case OP_GT:
                    r = a > b ? -1 : 0;
                    break;
                case OP_GE:
                    r = a >= b ? -1 : 0;
                    break;
                case OP_LE:
                    r = a <= b ? -1 : 0;
                    break;
                case OP_NE:
                    r = a != b ? -1 : 0;
                    break;
                case OP_OR:
                    r = a | b;
                    break;
                case OP_AND:
                    r = a & b;
                    break;
                default:
                    // An unknown operator has already read both operands, which keeps the stream
                    // in step; it writes nothing and skips the slot check.
                    continue;
            }
            checkslot(d);
            istatementarea[d] = r;
            continue;
        }
        // Floating instruction.
        uint8_t lbuf[strbufsize], rbuf[strbufsize];
        int32_t llen = 0, rlen = 0, loff = 0, roff = 0;
        // Whether the instruction works on text is decided from the left operand alone, before
        // anything is fetched.
        bool lstr = isstringtype(lt, ln);
        double a = 0, b = 0;
        if (op == OP_ADD && lstr) {
            // Concatenation: the left value into temporary d, then the right appended.
            // An array element's offset is needed before the next fetch moves on.
            if (lt == T_STRA || lt == T_LSTRA) {
                loff = pointtoarrayelement(lt, ln);
                stringtosv(0, lt, ln, T_STEMP, d, 0, loff, nullptr, 0);
            } else if (lt == T_FUNC) {
                // The function is evaluated once into lbuf, and that text is handed to stringtosv
                // so it is not fetched a second time.
                getdata(lt, ln, &a, lbuf, &llen, &loff);
                stringtosv(0, lt, ln, T_STEMP, d, 0, 0, lbuf, llen);
            } else {
                stringtosv(0, lt, ln, T_STEMP, d, 0, 0, nullptr, 0);
            }
            int rt = readbyte();
            int rn = readword();
            if (rt == T_STRA || rt == T_LSTRA) {
                roff = pointtoarrayelement(rt, rn);
                stringtosv(1, rt, rn, T_STEMP, d, 0, roff, nullptr, 0);
            } else if (rt == T_FUNC) {
                getdata(rt, rn, &b, rbuf, &rlen, &roff);
                stringtosv(1, rt, rn, T_STEMP, d, 0, 0, rbuf, rlen);
            } else if (isstringtype(rt, rn)) {
                stringtosv(1, rt, rn, T_STEMP, d, 0, 0, nullptr, 0);
            } else {
                // A number on the right of a concatenation has no text; it is
                // fetched (to stay in step) and appends nothing.
                fetchnum(rt, rn, rbuf, &rlen, &roff);
            }
            // The result is the string temporary d; no numeric slot is written and no slot check
            // is made.
            continue;
        }
        a = fetchnum(lt, ln, lbuf, &llen, &loff);
        int rt = readbyte();
        int rn = readword();
        b = fetchnum(rt, rn, rbuf, &rlen, &roff);
        if (lstr) {
            // The comparison outcome is turned into numbers for the relational cases below: 2
            // gives a=1, b=0 (GT true), 1 gives a=0, b=1 (LT true), and anything else compares
            // equal.
            int c = comparestring(lt, ln, rt, rn, lbuf, llen, rbuf, rlen);
            a = c == 2 ? 1 : 0;
            b = c == 1 ? 1 : 0;
        }
        // The slot is checked before the switch, so even an unknown operator fails on a bad d.
        checkslot(d);
        switch (op) {
            case OP_ADD:
                // The result goes to the integer area only when both operand types pass addint;
                // otherwise it goes to the double area at the same index.
                if (addint(lt) && addint(rt))
                    istatementarea[d] = toint16(a + b);
                else
                    statementarea[d] = a + b;
                break;
            case OP_MUL:
                if (mulint(lt) && mulint(rt))
                    istatementarea[d] = toint16(a * b);
                else
                    statementarea[d] = a * b;
                break;
            case OP_SUB:
                if (subint(lt) && subint(rt))
                    istatementarea[d] = toint16(a - b);
                else
                    statementarea[d] = a - b;
                break;
            case OP_DIV: {
                // DIV decides its result area by the same rule as SUB.
                bool isint = subint(lt) && subint(rt);
                double q = 0;
                if (b == 0)
                    displayrterror(E_DIVZERO);
                else
                    q = a / b;
                if (isint)
                    istatementarea[d] = toint16(q);
                else
                    statementarea[d] = q;
                break;
            }
            case OP_IDIV: {
                int16_t x = toint16(a), y = toint16(b);
                int16_t q = 0;
                // A nonzero b whose toint16 value is 0 also counts as division by zero.
                if (b == 0 || y == 0)
                    displayrterror(E_DIVZERO);
                else
                    q = static_cast<int16_t>(x / y);
                istatementarea[d] = q;
                break;
            }
            case OP_POW:
                // POW always produces a double, whatever its operand types.
                statementarea[d] = std::pow(a, b);
                break;
            case OP_LT:
                istatementarea[d] = a < b ? -1 : 0;
                break;
            case OP_EQ:
                istatementarea[d] = a == b ? -1 : 0;
                break;
            case OP_GT:
                istatementarea[d] = a > b ? -1 : 0;
                break;
            case OP_GE:
                istatementarea[d] = a >= b ? -1 : 0;
                break;
            case OP_LE:
                istatementarea[d] = a <= b ? -1 : 0;
                break;
            case OP_NE:
                istatementarea[d] = a != b ? -1 : 0;
                break;
            case OP_OR:
                // OR and AND work bitwise on the int16 conversions of both operands.
                istatementarea[d] = toint16(a) | toint16(b);
                break;
            case OP_AND:
                istatementarea[d] = toint16(a) & toint16(b);
                break;
            default:
                break;
        }
    }
}

// Runs the block if it is not empty (second byte 254 means empty).
static inline void runblock()
{
    if (runpoint + 1u < runtime.size() && runtime[runpoint + 1] == 254)
        runpoint += 2;
    else
        evaluate();
}

void readref(int* type, int* number)
{
    // Only the reference is read here, not its value; the caller fetches the value.
    runblock();
    *type = readbyte();
    *number = readword();
}

int16_t getintresult()
{
    int type = readbyte();
    int number = readword();
    // Integer kinds are read directly; any other kind is fetched as a double and narrowed with
    // toint16.
    switch (type) {
        case T_INT:
        case T_LINT:
        case T_ICONST:
        case T_ITEMP:
        case T_INTA:
        case T_LINTA:
            return fetchint(type, number);
        default: {
            // tmp receives any text the fetch produces, and it is thrown away.
            uint8_t tmp[strbufsize];
            int32_t l = 0, off = 0;
            return toint16(fetchnum(type, number, tmp, &l, &off));
        }
    }
}

double getdresult()
{
    int type = readbyte();
    int number = readword();
    uint8_t tmp[strbufsize];
    int32_t l = 0, off = 0;
    return fetchnum(type, number, tmp, &l, &off);
}

void getstringresult(uint8_t* buf, int32_t* len)
{
    int type = readbyte();
    int number = readword();
    double v = 0;
    int32_t off = 0;
    *len = 0;
    buf[0] = 0;
    getdata(type, number, &v, buf, len, &off);
}

// Operand helpers used by handlers: block, then reference, then fetch.
int16_t intoperand()
{
    int16_t v;
    // The cached path runs the block and reads the reference itself; otherwise the block is run
    // and the reference read byte by byte.
    if (cachedintoperand(&v)) return v;
    runblock();
    return getintresult();
}

double numoperand()
{
    double v;
    if (cachednumoperand(&v)) return v;
    runblock();
    return getdresult();
}

void stroperand(uint8_t* buf, int32_t* len)
{
    // Strings have no cached path: this always runs the block and then reads the reference.
    runblock();
    getstringresult(buf, len);
}

void genoperand(int* type, int* number, double* value, uint8_t* buf, int32_t* len)
{
    runblock();
    *type = readbyte();
    *number = readword();
    int32_t off = 0;
    *value = 0;
    *len = 0;
    buf[0] = 0;
    // Both value and text are cleared first, so whichever of them getdata does not fill reads as
    // zero or empty.
    getdata(*type, *number, value, buf, len, &off);
}
