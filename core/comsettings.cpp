// Serial port settings text, the serial settings statement and COMSTAT.
#include "comsettings.h"

#include "core.h"
#include "files.h"
#include "funcargs.h"
#include "personality.h"

namespace {

constexpr int fieldsize = 96;  // field buffer; longer fields are cut

// atol on a field: optional sign and decimal digits, wrapping at 32 bits as
// the 32-bit long of the DOS library did.
uint32_t fieldnumber(const uint8_t* s)
{
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    uint32_t v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10 + static_cast<uint32_t>(*s++ - '0');
    return neg ? 0u - v : v;
}

// The value a field gives at its position; only the first two characters
// count, except for the speed.
void storefield(int pos, const uint8_t* f, uint32_t& speed, int16_t& parity, int16_t& data,
                int16_t& stop, int16_t& dtr, int16_t& rts)
{
    switch (pos) {
        case 0:
            speed = fieldnumber(f);
            break;
        case 1:
            parity = f[0];
            break;  // as written: lower-case letters mean mark parity
        case 2:
            data = f[0];
            break;
        case 3:
            stop = f[1] == '.' ? '1' : static_cast<int16_t>(f[0] - 1);
            break;
        case 4:
            dtr = static_cast<uint8_t>(f[1] == '1' ? '1' : '0');
            break;
        case 5:
            rts = static_cast<uint8_t>(f[1] == '1' ? '1' : '0');
            break;
        default:
            break;  // fields after the sixth
    }
}

}  // namespace

void getcomdata(int32_t len, const uint8_t* text, uint32_t& speed, int16_t& parity, int16_t& data,
                int16_t& stop, int16_t& dtr, int16_t& rts)
{
    int32_t i = 0;
    int pos = 0;
    while (i < len) {
        while (i < len && text[i] == ' ') ++i;
        // The field is a C string: a zero byte in the text ends its contents.
        uint8_t field[fieldsize] = {};
        int n = 0;
        for (; i < len && text[i] != ','; ++i)
            if (text[i] != ' ' && n < fieldsize - 1) field[n++] = text[i];
        if (field[0] != 0) storefield(pos, field, speed, parity, data, stop, dtr, rts);
        if (i < len) {  // a comma ended the field
            ++i;
            ++pos;
        }
    }
}

void rtsetcom(int)
{
    int n = intoperand();
    uint8_t text[strbufsize];
    int32_t len = 0;
    stroperand(text, &len);
    int i = findfcb(n);
    if (i < 0) {
        displayrterror(E_FUNCFILENUM);
        return;
    }
    fcblayout& f = fcbs[i];
    if (f.opentype != FM_COM) return;
    const uint32_t speed = f.fspeed;
    const int16_t parity = f.fparity, data = f.fdata, stop = f.fstop, dtr = f.fdtr, rts = f.frts;
    getcomdata(len, text, f.fspeed, f.fparity, f.fdata, f.fstop, f.fdtr, f.frts);
    // The statement reports nothing; settings the device refused are not
    // kept, so the entry keeps describing the line as it is.
    if (startcom(i, 1) != 0) {
        f.fspeed = speed;
        f.fparity = parity;
        f.fdata = data;
        f.fstop = stop;
        f.fdtr = dtr;
        f.frts = rts;
    }
}

void rtfcomstat(int, double* value, uint8_t* buf, int32_t* len)
{
    int n = toint16(readfuncnumber());
    *value = 0;
    *len = 0;
    buf[0] = 0;
    int i = findfcb(n);
    if (i < 0) {
        displayrterror(E_FUNCFILENUM);
        return;
    }
    if (fcbs[i].opentype == FM_COM) *value = getcomstat(i);
}
