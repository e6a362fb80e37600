// Operand access: fetching (getdata) and storing
// (putdata) the value an operand reference names, array elements and DIM.
// Every number taken from the stream is checked against its table.
#include <cmath>
#include <cstring>

#include "core.h"
#include "exprcache.h"
#include "personality.h"

// A stream address must lie inside the runtime image, or the run ends with E_BADADDRESS; the
// accepted target comes back cut to 16 bits.
uint16_t checkaddress(uint32_t target)
{
    if (target >= runtime.size()) rtfatal(E_BADADDRESS);
    return static_cast<uint16_t>(target);
}

// Truncates toward zero inside the long range: -2.7 gives -2 and 2147483647.9 gives 2147483647,
// while 2147483648.0 or NaN gives INT32_MIN.
int32_t toint32(double d)
{
    // Out of range and NaN give the processor's "integer indefinite" value,
    // as the 8087 conversion did, instead of undefined behaviour.
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}

int16_t toint16(double d)
{
    // Keeps the low 16 bits of the long conversion, so 40000 wraps to -25536 and 70000 to 4464; a
    // value outside the long range gives 0, the low half of INT32_MIN.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(toint32(d))));
}

// ---- table access with bounds checks ----

static inline size_t intslot(int type, int number)
{
    // A type with bit 64 set indexes from lruntimeintvars on, any other from 0; an index past the
    // end ends the run with E_BADOPERAND, as in the tables below.
    size_t i = (type & 64 ? lruntimeintvars : 0) + static_cast<size_t>(number);
    if (i >= runtimeintvars.size()) rtfatal(E_BADOPERAND);
    return i;
}
static inline size_t longslot(int type, int number)
{
    size_t i = (type & 64 ? lruntimelongvars : 0) + static_cast<size_t>(number);
    if (i >= runtimelongvars.size()) rtfatal(E_BADOPERAND);
    return i;
}
static inline size_t sngslot(int type, int number)
{
    size_t i = (type & 64 ? lruntimedvars : 0) + static_cast<size_t>(number);
    if (i >= runtimedvars.size()) rtfatal(E_BADOPERAND);
    return i;
}

static arrayheader& arrayslot(int type, int number)
{
    size_t i = (type & 64 ? larrayindex : 0) + static_cast<size_t>(number);
    if (i >= arrayindex.size()) rtfatal(E_BADOPERAND);
    return arrayindex[i];
}

static int elementsize(int type)
{
    // Bit 64 is masked so both kinds of each array type share a size: 2 bytes for integers, 6 for
    // string descriptors, 4 for the rest.
    switch (type & ~64) {
        case T_INTA:
            return 2;
        case T_STRA:
            return 6;
        default:
            return 4;
    }
}

// pointtoarrayelement's work. Raise false: an error in the count or an
// index comes back as -1 with its number in *err (runpoint where it would
// have been raised) instead of ending the run.
template <bool Raise>
[[gnu::always_inline]] static inline int32_t locate(int type, int number, int* err)
{
    // With Raise the error ends the run; without it the number is left in *err and -1 goes back,
    // so the caller must test the result before using it as an offset.
    auto fail = [&](int e) {
        if constexpr (Raise)
            rtfatal(e);
        else
            *err = e;
        return int32_t{-1};
    };
    arrayheader& a = arrayslot(type, number);
    int count = readbyte();
    // The index count read from the stream must match the count DIM stored; otherwise E_DIMCOUNT.
    if (count != a.adimensions) return fail(E_DIMCOUNT);
    // Element data starts after the 3-byte header that DIM writes for each dimension.
    int32_t start = a.apointer + 3 * a.adimensions;
    // atype 0 marks an array never dimensioned or one whose DIM failed; the header must also
    // describe a range inside freespace.
    if (a.atype == 0 || a.apointer < 0 || start > a.aend ||
        static_cast<size_t>(a.aend) > freespace.size())
        return fail(E_BADOPERAND);
    int32_t running = 0;
    for (int k = 0; k < count; ++k) {
        int itype = readbyte();
        int inum = readword();
        int32_t index;
        switch (itype) {
            // The constant, temp and variable table checks here end the run even through
            // locateelement; only count and index errors are returned.
            case T_ICONST:
                if (static_cast<size_t>(inum) >= runtimeintc.size()) rtfatal(E_BADOPERAND);
                index = runtimeintc[inum];
                break;
            case T_ITEMP:
                if (inum >= maxtemps) rtfatal(E_BADOPERAND);
                index = istatementarea[inum];
                break;
            case T_INT:
            case T_LINT:
                index = runtimeintvars[intslot(itype, inum)];
                break;
            // Other operand kinds go through getdata and toint32, so a single 2.7 selects index 2;
            // an array operand here reads its own indexes from the stream first.
            default: {
                double v = 0;
                int32_t l = 0, off = 0;
                uint8_t tmp[strbufsize];
                getdata(itype, inum, &v, tmp, &l, &off);
                index = toint32(v);
            }
        }
        size_t h = static_cast<size_t>(a.apointer) + 3 * k;
        // Each bound is stored high byte first in header bytes 1 and 2, unlike the little-endian
        // element data.
        int32_t bound = freespace[h + 1] << 8 | freespace[h + 2];
        // The bounds are checked here: an index outside 0..bound would
        // otherwise name bytes of another array or past the variable area.
        if (index < 0 || index > bound) return fail(E_BADINDEX);
        // Row-major position: after DIM A(2,3), A(1,2) gives 1 after the first index, then 1*4+2 =
        // 6, so an integer element sits 12 bytes past start.
        running = running * (bound + 1) + index;
    }
    int64_t off = static_cast<int64_t>(running) * elementsize(type) + start;
    // Multiplying in 64 bits keeps a large element count from wrapping before the test that the
    // whole element ends by aend.
    if (off + elementsize(type) > a.aend) return fail(E_BADINDEX);
    return static_cast<int32_t>(off);
}

int32_t pointtoarrayelement(int type, int number)
{
    return locate<true>(type, number, nullptr);
}

// *err starts at 0, so 0 after the call means the returned offset is valid.
int32_t locateelement(int type, int number, int* err)
{
    *err = 0;
    return locate<false>(type, number, err);
}

std::span<uint8_t> arraydatafrom(int type, int number)
{
    const int32_t off = pointtoarrayelement(type, number);
    const arrayheader& a = arrayslot(type, number);
    // The span covers the named element and every later element up to the array's end.
    return {freespace.data() + off, static_cast<size_t>(a.aend - off)};
}

std::span<uint8_t> arraydataat(int type, int number, int32_t offset)
{
    const arrayheader& a = arrayslot(type, number);
    // An offset below 0 or past aend, or a header reaching past freespace, gives an empty span
    // instead of ending the run.
    if (offset < 0 || offset > a.aend || static_cast<size_t>(a.aend) > freespace.size()) return {};
    return {freespace.data() + offset, static_cast<size_t>(a.aend - offset)};
}

// Element bytes are kept little-endian, as program images store them.
static inline int16_t loadi16(int32_t off)
{
    int16_t v;
    std::memcpy(&v, &freespace[off], 2);
    return v;
}
static inline int32_t loadi32(int32_t off)
{
    int32_t v;
    std::memcpy(&v, &freespace[off], 4);
    return v;
}
static inline float loadf32(int32_t off)
{
    float v;
    std::memcpy(&v, &freespace[off], 4);
    return v;
}

void getdata(int type, int number, double* value, uint8_t* buf, int32_t* len, int32_t* offset)
{
    // Numeric kinds set *value, array kinds also leave the element's offset in *offset for
    // putelement, string kinds fill buf and set *len; an unknown type yields 0.
    switch (type) {
        case T_SCONST:
            if (static_cast<size_t>(number) >= runtimefloatc.size()) rtfatal(E_BADOPERAND);
            *value = runtimefloatc[number];
            return;
        case T_SNG:
        case T_LSNG:
            *value = runtimedvars[sngslot(type, number)];
            return;
        case T_INT:
        case T_LINT:
            *value = runtimeintvars[intslot(type, number)];
            return;
        case T_ICONST:
            if (static_cast<size_t>(number) >= runtimeintc.size()) rtfatal(E_BADOPERAND);
            *value = runtimeintc[number];
            return;
        case T_ITEMP:
            if (number >= maxtemps) rtfatal(E_BADOPERAND);
            *value = istatementarea[number];
            return;
        case T_DTEMP:
            if (number >= maxtemps) rtfatal(E_BADOPERAND);
            *value = statementarea[number];
            return;
        case T_LNG:
        case T_LLNG:
            *value = runtimelongvars[longslot(type, number)];
            return;
        case T_LCONST:
            if (static_cast<size_t>(number) >= runtimelongc.size()) rtfatal(E_BADOPERAND);
            *value = runtimelongc[number];
            return;
        case T_SNGA:
        case T_LSNGA:
            *offset = pointtoarrayelement(type, number);
            *value = loadf32(*offset);
            return;
        case T_INTA:
        case T_LINTA:
            *offset = pointtoarrayelement(type, number);
            *value = loadi16(*offset);
            return;
        case T_LNGA:
        case T_LLNGA:
            *offset = pointtoarrayelement(type, number);
            *value = loadi32(*offset);
            return;
        case T_STR:
        case T_LSTR: {
            // String variables are 6-byte descriptors in svindex, from lsvindex for T_LSTR: number
            // 3 of T_STR reads bytes 18 to 23; a failed bound check ends the run with E_STRVAR.
            uint32_t d = (type == T_LSTR ? lsvindex : 0) + 6u * static_cast<uint32_t>(number);
            if (6u * number > 8u * static_cast<uint32_t>(svindexmax) || d + 6 > svindex.size())
                rtfatal(E_STRVAR);
            *len = readdescriptor(svindex, d, false, buf);
            return;
        }
        case T_STRA:
        case T_LSTRA:
            *offset = pointtoarrayelement(type, number);
            *len = readdescriptor(freespace, static_cast<uint32_t>(*offset), false, buf);
            return;
        case T_STEMP:
            if (6u * number + 6 > ssvindex.size()) rtfatal(E_STEMPNUM);
            *len = readdescriptor(ssvindex, 6u * number, true, buf);
            return;
        case T_LIT: {
            // The literal is copied and NUL-terminated, so buf must hold *len + 1 bytes.
            const uint8_t* text = literaltext(number, len);
            if (*len > 0) std::memcpy(buf, text, static_cast<size_t>(*len));
            buf[*len] = 0;
            return;
        }
        case T_FUNC:
            // Ids below 256 with a table entry are built-ins, every other number a user function;
            // built-ins write strings straight into buf and len.
            if (number < 256 && builtins[number]) {
                double v = 0;
                builtins[number](number, &v, buf, len);
                // Numeric built-ins deliver a single, the system value a double.
                *value = number == 35 ? v : static_cast<float>(v);
            } else {
                rtfuserfunc(number, value, len, buf);
            }
            return;
        default:
            *value = 0;
            return;
    }
}

void putdata(int type, int number, double value)
{
    switch (type) {
        case T_SNG:
        case T_LSNG:
            // Stores round to the target's width: singles to float, integers through toint16
            // (40000 becomes -25536), longs through toint32.
            runtimedvars[sngslot(type, number)] = static_cast<float>(value);
            return;
        case T_INT:
        case T_LINT:
            runtimeintvars[intslot(type, number)] = toint16(value);
            return;
        case T_LNG:
        case T_LLNG:
            runtimelongvars[longslot(type, number)] = toint32(value);
            return;
        case T_SNGA:
        case T_LSNGA: {
            float f = static_cast<float>(value);
            std::memcpy(&freespace[pointtoarrayelement(type, number)], &f, 4);
            return;
        }
        case T_INTA:
        case T_LINTA: {
            int16_t i = toint16(value);
            std::memcpy(&freespace[pointtoarrayelement(type, number)], &i, 2);
            return;
        }
        case T_LNGA:
        case T_LLNGA: {
            int32_t i = toint32(value);
            std::memcpy(&freespace[pointtoarrayelement(type, number)], &i, 4);
            return;
        }
        // String and other kinds are left unchanged; strings are stored with storestring.
        default:
            return;
    }
}

void putelement(int type, int32_t offset, double value)
{
    // Stores at an offset found earlier and reads no indexes from the stream; the bytes are built
    // first so the check below uses the element's width.
    uint8_t bytes[4];
    int n = 4;
    switch (type) {
        case T_SNGA:
        case T_LSNGA: {
            float f = static_cast<float>(value);
            std::memcpy(bytes, &f, 4);
            break;
        }
        case T_INTA:
        case T_LINTA: {
            int16_t i = toint16(value);
            std::memcpy(bytes, &i, 2);
            n = 2;
            break;
        }
        case T_LNGA:
        case T_LLNGA: {
            int32_t i = toint32(value);
            std::memcpy(bytes, &i, 4);
            break;
        }
        default:
            return;
    }
    if (offset < 0 || static_cast<size_t>(offset) + n > freespace.size()) rtfatal(E_BADOPERAND);
    std::memcpy(&freespace[offset], bytes, n);
}

// Stores an integer into an integer target without a trip through double.
void putint(int type, int number, int16_t v)
{
    switch (type) {
        case T_INT:
        case T_LINT:
            runtimeintvars[intslot(type, number)] = v;
            return;
        case T_INTA:
        case T_LINTA:
            std::memcpy(&freespace[pointtoarrayelement(type, number)], &v, 2);
            return;
        default:
            putdata(type, number, v);
    }
}

int16_t fetchint(int type, int number)
{
    switch (type) {
        case T_INT:
        case T_LINT:
            return runtimeintvars[intslot(type, number)];
        case T_ICONST:
            if (static_cast<size_t>(number) >= runtimeintc.size()) rtfatal(E_BADOPERAND);
            return runtimeintc[number];
        case T_ITEMP:
            if (number >= maxtemps) rtfatal(E_BADOPERAND);
            return istatementarea[number];
        case T_INTA:
        case T_LINTA:
            return loadi16(pointtoarrayelement(type, number));
        // Other kinds go through getdata and toint16: a single 3.9 gives 3, a long 70000 gives
        // 4464.
        default: {
            double v = 0;
            int32_t l = 0, off = 0;
            uint8_t tmp[strbufsize];
            getdata(type, number, &v, tmp, &l, &off);
            return toint16(v);
        }
    }
}

void storestring(int type, int number, const uint8_t* data, int32_t len)
{
    // Only string variables and string array elements are written; any other type is ignored.
    if (type == T_STR || type == T_LSTR) {
        putstringa(type, number, data, len);
    } else if (type == T_STRA || type == T_LSTRA) {
        int32_t off = pointtoarrayelement(type, number);
        putastring(type, number, data, len, off);
    }
}

void makedim(int* status)
{
    *status = 0;
    // The stream holds the type byte, number word and dimension count, then for each dimension an
    // expression followed by its result operand.
    int type = readbyte();
    int number = readword();
    int dims = readbyte();
    arrayheader& a = arrayslot(type, number);
    a.atype = static_cast<int16_t>(type);
    arrayschanged();
    double size = 1;
    float bounds[255];
    for (int k = 0; k < dims; ++k) {
        evaluate();
        int bt = readbyte();
        int bn = readword();
        double v = 0;
        int32_t l = 0, off = 0;
        uint8_t tmp[strbufsize];
        getdata(bt, bn, &v, tmp, &l, &off);
        bounds[k] = static_cast<float>(v);
        // The element count is the product of each bound + 1: bounds 2 and 3 give 12.
        size = std::trunc(size * (bounds[k] + 1.0));
    }
    int es = (type == T_INTA || type == T_LINTA) ? 2 : (type == T_STRA || type == T_LSTRA) ? 6 : 4;
    // Each dimension adds 3 header bytes: 12 integer elements give 24 + 6 = 30 bytes.
    size = size * es + 3.0 * dims;
    // A negative or huge size can never fit; treat it like an array too large
    // for the variable area instead of wrapping the arithmetic.
    bool fits = true;
    // Each bound must fit the two header bytes, 0 to 65535; a NaN bound fails as well.
    for (int k = 0; k < dims; ++k)
        if (!(bounds[k] >= 0 && bounds[k] < 65536)) fits = false;
    // A variable area that grows (Windows) grows by the missing amount and
    // the test is repeated; an array that still does not fit is error 524.
    if (fits && !(size <= maxfreespace - 10.0 - freepointer)) {
        double missing = size - (maxfreespace - 10.0 - freepointer);
        // Only a shortfall under 1 MiB is requested; the call's result is not used, and the size
        // test below decides.
        if (missing < 1048576.0) morefreedata(static_cast<uint32_t>(std::ceil(missing)));
    }
    if (!fits || !(size <= maxfreespace - 10.0 - freepointer)) {
        // Resetting atype makes any later access to this array fail in locate.
        a.atype = 0;
        arrayschanged();
        rtfatal(E_DIMSPACE);
        *status = E_DIMSPACE;
        return;
    }
    // The array is carved from freepointer upward, and aend becomes the new freepointer, just past
    // its data.
    int32_t isize = static_cast<int32_t>(size);
    a.apointer = freepointer;
    a.adimensions = static_cast<int16_t>(dims);
    freepointer += isize;
    a.aend = freepointer;
    // The whole block is zero-filled before the header is written, so every element starts as zero
    // bytes.
    std::memset(&freespace[a.apointer], 0, isize);
    for (int k = 0; k < dims; ++k) {
        int32_t b = static_cast<int32_t>(bounds[k]);
        // Each header entry is a zero byte, then the bound high byte first, so bound 300 stores 1
        // and 44.
        freespace[a.apointer + 3 * k] = 0;
        freespace[a.apointer + 3 * k + 1] = static_cast<uint8_t>(b / 256);
        freespace[a.apointer + 3 * k + 2] = static_cast<uint8_t>(b % 256);
    }
    arrayschanged();  // the bounds' operands may have used the array meanwhile
}
