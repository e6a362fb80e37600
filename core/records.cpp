// Random and binary files: FIELD maps string variables and elements onto
// slices of a random file's record buffer, the padded assignment writes
// through to every slice a variable is mapped to, PUT writes the buffer (or
// a binary file's bytes) and GET reads a record and refreshes every mapped
// variable.
#include <cmath>
#include <cstring>

#include "core.h"
#include "files.h"
#include "functions.h"

namespace {

bool isstrvar(int t)
{
    return t == T_STR || t == T_LSTR;
}
bool isstrelem(int t)
{
    return t == T_STRA || t == T_LSTRA;
}

// The array slot an element reference names (locals from larrayindex);
// nullptr when it lies outside the table.
arrayheader* slotof(int type, int number)
{
    size_t i = (type & 64 ? larrayindex : 0) + static_cast<size_t>(number);
    return i < arrayindex.size() ? &arrayindex[i] : nullptr;
}

// Current length of a string variable or element, from its descriptor.
int32_t curlength(int type, int number, int32_t offset)
{
    const uint8_t* d = nullptr;
    if (isstrvar(type)) {
        size_t at = (type == T_LSTR ? lsvindex : 0) + 6 * static_cast<size_t>(number);
        if (at + 6 <= svindex.size()) d = &svindex[at];
    } else if (offset >= 0 && static_cast<size_t>(offset) + 6 <= freespace.size()) {
        d = &freespace[offset];
    }
    return d ? (d[1] << 8 | d[2]) : 0;
}

void assignto(int type, int number, int32_t offset, const uint8_t* data, int32_t len)
{
    if (isstrvar(type))
        putstringa(type, number, data, len);
    else
        putastring(type, number, data, len, offset);
}

// Seeks a random or binary file to `pos` bytes; positions past what the
// host can address are clamped (the read then finds nothing).
void seekto(std::FILE* fp, double pos)
{
    if (!(pos >= 0)) pos = 0;
    if (pos > 9.0e18) pos = 9.0e18;
    fseeko(fp, static_cast<off_t>(pos), SEEK_SET);
}

// The entry GET and PUT work on (mode 1 or 4), or -1 after reporting.
int recordentry()
{
    int i = findfcb(currentfile);
    if (i < 0) {
        displayrterror(E_BADFILENUM);
        return -1;
    }
    if (fcbs[i].opentype != FM_RANDOM && fcbs[i].opentype != FM_BINARY) {
        displayrterror(E_NOTINPUT);
        return -1;
    }
    return i;
}

uint32_t framebase(int type)
{
    return type == T_LSTR ? lsvindex : larrayindex;
}

// True when the descriptor's variable is in reach: a global one always, a
// SUB-local one while the frame that mapped it runs.
bool inframe(const fieldlayout& d)
{
    if (!(d.fieldtype & 64)) return true;
    return d.fielddepth == runtimesubindex && d.fieldframe == framebase(d.fieldtype);
}

// Stores record bytes into the variable or element a descriptor names.
// Elements are found again through their array's slot; a descriptor whose
// array is gone or no longer holds the element is passed over.
void fillfield(const fieldlayout& d, const std::vector<uint8_t>& rec)
{
    if (!inframe(d)) return;
    const uint8_t* p = rec.data() + d.fieldstart;
    int32_t n = d.fieldend - d.fieldstart + 1;
    if (isstrvar(d.fieldtype)) {
        putstringa(d.fieldtype, d.fieldnumber, p, n);
        return;
    }
    arrayheader* a = slotof(d.fieldtype, d.sarnumber);
    if (!a || (a->atype & ~64) != T_STRA) return;
    int64_t off = static_cast<int64_t>(a->apointer) + d.fieldnumber;
    if (off < a->apointer + 3 * a->adimensions || off + 6 > a->aend ||
        static_cast<size_t>(a->aend) > freespace.size())
        return;
    putastring(d.fieldtype, d.sarnumber, p, n, static_cast<int32_t>(off));
}

}  // namespace

void rtfield(int code)
{
    int width = intoperand();
    int type, number;
    readref(&type, &number);
    int32_t offset = isarraytype(type) ? pointtoarrayelement(type, number) : 0;
    int i = findfcb(currentfile);
    if (i < 0) {
        displayrterror(E_BADFILENUM);
        return;
    }
    fcblayout& f = fcbs[i];
    if (f.opentype != FM_RANDOM) {
        displayrterror(E_NOTINPUT);
        return;
    }
    if (f.eofstatus == 1) {
        displayrterror(E_PASTEND);
        return;
    }
    if (code == 3) f.fieldpos = 0;
    if (!isstrvar(type) && !isstrelem(type)) {
        displayrterror(E_FIELDTYPE);
        return;
    }
    if (width < 0) {
        displayrterror(E_FIELDWIDTH);
        return;
    }
    if (f.fieldpos + width > f.flength) {
        displayrterror(E_FIELDLONG);
        return;
    }
    if (width == 0) return;
    if (f.fieldcount >= maxfields) {
        displayrterror(E_FIELDCOUNT);
        return;
    }
    fieldlayout& d = f.myfields[f.fieldcount];
    d.fieldtype = static_cast<int16_t>(type);
    d.fieldstart = static_cast<uint16_t>(f.fieldpos);
    d.fieldend = static_cast<uint16_t>(f.fieldpos + width - 1);
    d.fieldnumber = isstrelem(type) ? offset - slotof(type, number)->apointer : number;
    d.sarnumber = static_cast<int16_t>(number);
    d.fielddepth = runtimesubindex;
    d.fieldframe = framebase(type);
    f.fieldpos += width;
    ++f.fieldcount;
    std::memset(f.fbuffer.data() + d.fieldstart, ' ', static_cast<size_t>(width));
    assignto(type, number, offset, f.fbuffer.data() + d.fieldstart, width);
}

void putsbuffer(int type, int number, const uint8_t* text, int32_t len, int32_t offset)
{
    std::vector<uint8_t> v(text, text + (len > 0 ? len : 0));
    size_t cur = static_cast<size_t>(curlength(type, number, offset));
    if (v.size() < cur) v.resize(cur, ' ');
    assignto(type, number, offset, v.data(), static_cast<int32_t>(v.size()));
    int32_t rel = 0;
    if (isstrelem(type)) {
        arrayheader* a = slotof(type, number);
        rel = a ? offset - a->apointer : -1;
    }
    for (fcblayout& f : fcbs) {
        if (f.usernumber == 0 || f.opentype != FM_RANDOM) continue;
        for (int k = 0; k < f.fieldcount; ++k) {
            const fieldlayout& d = f.myfields[k];
            if (d.fieldtype != type || d.sarnumber != number) continue;
            if ((isstrelem(type) && d.fieldnumber != rel) || !inframe(d)) continue;
            // A text shorter than the slice (the variable was shortened by a
            // plain assignment) is filled up with blanks in the record.
            size_t w = static_cast<size_t>(d.fieldend) - d.fieldstart + 1;
            uint8_t* out = f.fbuffer.data() + d.fieldstart;
            size_t n = std::min(w, v.size());
            if (n > 0) std::memcpy(out, v.data(), n);
            std::memset(out + n, ' ', w - n);
        }
    }
}

void rtput(int code)
{
    uint8_t buf[strbufsize];
    int32_t len = 0;
    currentfile = intoperand();
    float pos = 0;
    if (code != 245) pos = static_cast<float>(numoperand());
    if (code == 6) stroperand(buf, &len);
    if (code != 245 && pos == 0) {
        displayrterror(E_RECZERO);
        return;
    }
    if (code == 6 && len == 0) return;  // nothing to write, the number is not checked
    int i = recordentry();
    if (i < 0) return;
    fcblayout& f = fcbs[i];
    if (f.eofstatus == 1) {
        displayrterror(E_PASTEND);
        return;
    }
    // A device (no stream) takes the bytes wherever the file stands.
    std::FILE* fp = f.filenumber;
    int e = 0;
    if (f.opentype == FM_BINARY) {
        if (fp && pos > 0)
            seekto(fp, std::trunc(pos - 1));
        else if (fp)
            std::fseek(fp, 0, SEEK_CUR);  // the switch from reading to writing
        // The forms without data only position the file.
        if (code == 6) e = fwriteraw(i, buf, static_cast<size_t>(len));
    } else {
        if (fp && pos > 0)
            seekto(fp, std::trunc((pos - 1) * static_cast<float>(f.flength)));
        else if (fp)
            std::fseek(fp, 0, SEEK_CUR);
        if (!f.fbuffer.empty()) e = fwriteraw(i, f.fbuffer.data(), f.fbuffer.size());
    }
    if (e) displayrterror(e);
}

void rtget(int code)
{
    uint8_t buf[strbufsize];
    currentfile = intoperand();
    double pos = 0;
    if (code != 244) pos = numoperand();
    int type = 0, number = 0;
    int32_t tlen = 0, toff = 0;
    if (code == 8) {
        double v;
        readref(&type, &number);
        getdata(type, number, &v, buf, &tlen, &toff);
    }
    if (code != 244 && pos == 0) {
        displayrterror(E_RECZERO);
        return;
    }
    int i = recordentry();
    if (i < 0) return;
    fcblayout& f = fcbs[i];
    // A device (no stream) delivers nothing.
    std::FILE* fp = f.filenumber;
    if (f.opentype == FM_BINARY) {
        if (fp && pos > 0)
            seekto(fp, std::trunc(pos - 1));
        else if (fp)
            std::fseek(fp, 0, SEEK_CUR);
        // The forms without a variable only position the file.
        if (code != 8 || (!isstrvar(type) && !isstrelem(type))) return;
        if (tlen == 0) {
            assignto(type, number, toff, buf, 0);
            return;
        }
        f.eofstatus = 0;
        size_t got = fp ? std::fread(buf, 1, static_cast<size_t>(tlen), fp) : 0;
        if (got < static_cast<size_t>(tlen)) f.eofstatus = 1;
        assignto(type, number, toff, buf, static_cast<int32_t>(got));
        return;
    }
    if (fp && pos > 0)
        seekto(fp, std::trunc((pos - 1) * f.flength));
    else if (fp)
        std::fseek(fp, 0, SEEK_CUR);
    f.eofstatus = 0;
    size_t got = fp ? std::fread(buf, 1, f.fbuffer.size(), fp) : 0;
    if (got < f.fbuffer.size()) f.eofstatus = 1;
    // Past the bytes that arrived the buffer keeps the previous record's
    // bytes, and the mapped variables receive those.
    if (got) std::memcpy(f.fbuffer.data(), buf, got);
    for (const fieldlayout& d : f.myfields)
        if (d.fieldtype) fillfield(d, f.fbuffer);
}
