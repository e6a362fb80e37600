// The file table: OPEN, CLOSE, the byte writer and the PRINT # and WRITE #
// items. Output and append files are DOS text files: every line feed reaches
// the disk as CR LF, and CLOSE ends them with the end-of-file byte 26.
#include "files.h"

#include <cctype>
#include <cstring>
#include <new>

#include "comsettings.h"
#include "core.h"
#include "dosservices.h"
#include "personality.h"
#include "print.h"

std::array<fcblayout, maxfcb> fcbs;

namespace {

constexpr int maxnamelen = 127;  // the 128-byte name buffer of OPEN
constexpr int32_t comdefaultbuffer = 512;  // receive buffer when OPEN gives no length

// Serial port names: blanks, C, O, M (either case), a digit, blanks, a colon.
// Returns the port digit and the offset of the settings text after the
// colon, or -1 for any other name.
int comname(const char* s, size_t* settings)
{
    const char* b = s;
    while (*s == ' ') ++s;
    if (std::toupper(static_cast<unsigned char>(s[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(s[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(s[2])) != 'M' ||
        !std::isdigit(static_cast<unsigned char>(s[3])))
        return -1;
    int n = s[3] - '0';
    s += 4;
    while (*s == ' ') ++s;
    if (*s != ':') return -1;
    *settings = static_cast<size_t>(s + 1 - b);
    return n;
}

// OPEN of serial port n on the free entry `index`: the receive buffer, the
// settings over the defaults, then the port itself.
void opencom(int index, int n, const std::string& settings, int number, int reclen)
{
    fcblayout& f = fcbs[index];
    f = fcblayout{};
    // A length of 0 or below leaves no room to receive; such a port gets a
    // buffer of its own size.
    int32_t size = reclen > 0 ? reclen : comdefaultbuffer;
    try {
        f.fbuffer.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        f = fcblayout{};
        displayrterror(E_FILEMEM);
        return;
    }
    f.fspeed = comdefaultspeed;
    f.fparity = comdefaultparity;
    f.fdata = comdefaultdata;
    f.fstop = comdefaultstop;
    f.fdtr = comdefaultdtr;
    f.frts = comdefaultrts;
    getcomdata(static_cast<int32_t>(settings.size()), reinterpret_cast<const uint8_t*>(settings.data()),
               f.fspeed, f.fparity, f.fdata, f.fstop, f.fdtr, f.frts);
    f.fcomnumber = static_cast<int16_t>(n - 1);
    f.flength = size;
    f.fin = f.fout = f.comstat = 0;
    f.opentype = FM_COM;
    if (int e = startcom(index, 0)) {
        std::vector<uint8_t>().swap(f.fbuffer);
        f.opentype = 0;
        displayrterror(e);
        return;
    }
    f.usernumber = static_cast<int16_t>(number);
    f.fieldcount = 0;
    f.fieldpos = 0;
    f.fcurrentcol = 1;
}

// Opens an append file: at its end, over a trailing end-of-file byte.
std::FILE* openappend(const char* name)
{
    std::FILE* fp = dos_fopen(name, "r+be");
    if (!fp) return dos_fopen(name, "wbe");
    if (std::fseek(fp, 0, SEEK_END) == 0) {
        long size = std::ftell(fp);
        if (size > 0 && std::fseek(fp, size - 1, SEEK_SET) == 0) {
            if (std::fgetc(fp) == 26)
                std::fseek(fp, size - 1, SEEK_SET);
            else
                std::fseek(fp, 0, SEEK_END);
        }
    }
    return fp;
}

void closeentry(fcblayout& f)
{
    if (f.opentype == FM_COM) {
        stopcom(static_cast<int>(&f - fcbs.data()));
        std::vector<uint8_t>().swap(f.fbuffer);
    }
    if (f.filenumber) {
        if (f.opentype == FM_OUTPUT || f.opentype == FM_APPEND) std::fputc(26, f.filenumber);
        std::fclose(f.filenumber);
        f.filenumber = nullptr;
    }
    if (f.opentype == FM_RANDOM) {
        std::vector<uint8_t>().swap(f.fbuffer);
        std::vector<fieldlayout>().swap(f.myfields);
    }
    f.usernumber = 0;
}

// The entry PRINT # and WRITE # write to, or -1 after reporting why not.
int outputentry(bool serialok)
{
    int i = findfcb(currentfile);
    if (i < 0) {
        displayrterror(E_BADFILENUM);
        return -1;
    }
    int m = fcbs[i].opentype;
    if (m != FM_OUTPUT && m != FM_APPEND && !(serialok && m == FM_COM)) {
        displayrterror(E_NOTOUTPUT);
        return -1;
    }
    return i;
}

// Writes text through fmprintf, counting the columns when `count` is set.
void writetext(int i, const uint8_t* s, size_t n, bool count)
{
    for (size_t k = 0; k < n; ++k) {
        fmprintf(i, s[k]);
        if (count) ++fcbs[i].fcurrentcol;
    }
}

void writetext(int i, const char* s, int n, bool count)
{
    writetext(i, reinterpret_cast<const uint8_t*>(s), static_cast<size_t>(n), count);
}

bool isintkind(int type)
{
    return type == T_INT || type == T_INTA || type == T_LINT || type == T_LINTA || type == T_ICONST;
}

}  // namespace

void initfcbs()
{
    // A stream still held here belongs to a program that never reached
    // cleanup (tests loading several programs); release it quietly.
    for (fcblayout& f : fcbs) {
        if (f.usernumber != 0 && f.opentype == FM_COM) stopcom(static_cast<int>(&f - fcbs.data()));
        if (f.filenumber) std::fclose(f.filenumber);
        f = fcblayout{};
    }
}

int findfcb(int n)
{
    if (n == 0) return -1;
    for (int i = 0; i < maxfcb; ++i)
        if (fcbs[i].usernumber == n) return i;
    return -1;
}

void fmprintf(int index, uint8_t ch)
{
    fcblayout& f = fcbs[index];
    if (f.opentype == FM_COM) {
        writecom(ch, index);
        return;
    }
    if (!f.filenumber) return;
    // Only the statement loop's thread touches file streams: no locking.
    if (ch == 10 && (f.opentype == FM_OUTPUT || f.opentype == FM_APPEND))
        putc_unlocked(13, f.filenumber);
    putc_unlocked(ch, f.filenumber);
}

void rtopen(int)
{
    uint8_t buf[strbufsize];
    int32_t len;
    stroperand(buf, &len);
    int number = intoperand();
    int reclen = intoperand();
    int mode = readbyte();
    int access = readbyte();
    readbyte();
    // The name ends at its first zero byte, as a C string does.
    std::string name(reinterpret_cast<const char*>(buf),
                     strnlen(reinterpret_cast<const char*>(buf), len));
    int openerr = mode == FM_INPUT ? E_OPENINPUT : E_OPENFAIL;

    int freeentry = -1;
    for (int i = 0; i < maxfcb; ++i) {
        if (fcbs[i].usernumber == number) {
            displayrterror(E_FILEOPEN);
            return;
        }
        if (freeentry < 0 && fcbs[i].usernumber == 0) freeentry = i;
    }
    if (freeentry < 0) {
        displayrterror(E_TOOMANYFILES);
        return;
    }
    if (name.size() > maxnamelen) {
        displayrterror(openerr);
        return;
    }
    size_t settings = 0;
    if (int port = comname(name.c_str(), &settings); port >= 0) {
        opencom(freeentry, port, name.substr(settings), number, reclen);
        return;
    }
    if (mode == FM_RANDOM && (reclen < 0 || reclen > maxrecordlen)) {
        displayrterror(E_RECLEN);
        return;
    }

    fcblayout& f = fcbs[freeentry];
    f = fcblayout{};
    std::FILE* fp = nullptr;
    switch (mode) {
        case FM_INPUT:
            fp = dos_fopen(name, "rbe");
            if (!fp) {
                displayrterror(E_OPENINPUT);
                return;
            }
            break;
        case FM_OUTPUT:
            fp = dos_fopen(name, "wbe");
            break;
        case FM_RANDOM:
        case FM_BINARY:
            if (access == 1)
                fp = dos_fopen(name, "rbe");
            else if (!(fp = dos_fopen(name, "r+be")))
                fp = dos_fopen(name, "w+be");
            break;
        case FM_APPEND:
            fp = openappend(name.c_str());
            break;
        default:
            break;
    }
    if (!fp) {
        displayrterror(E_OPENFAIL);
        return;
    }
    f.filenumber = fp;
    if (mode == FM_INPUT) fstartinput(f);
    if (mode == FM_RANDOM) {
        try {
            f.fbuffer.assign(static_cast<size_t>(reclen), 0);
            f.myfields.assign(maxfields, fieldlayout{});
        } catch (const std::bad_alloc&) {
            std::fclose(fp);
            f = fcblayout{};
            displayrterror(E_FILEMEM);
            return;
        }
    }
    f.usernumber = static_cast<int16_t>(number);
    f.opentype = static_cast<int16_t>(mode);
    f.flength = reclen;
    f.fieldcount = 0;
    f.fieldpos = 0;
    f.fcurrentcol = 1;
}

void rtclose(int)
{
    // 0 closes every file; a negative number closes none.
    int n = intoperand();
    for (fcblayout& f : fcbs)
        if (f.usernumber != 0 && (n == 0 || (n > 0 && f.usernumber == n))) closeentry(f);
}

void closeallfiles()
{
    for (fcblayout& f : fcbs)
        if (f.usernumber != 0) closeentry(f);
}

void rtfprint(int code, int type, double value, const uint8_t* text, int32_t len, int number)
{
    int i = outputentry(true);
    if (i < 0) return;
    fcblayout& f = fcbs[i];
    char num[numtextsize];
    if (isstringtype(type, number))
        writetext(i, text, static_cast<size_t>(len), true);
    else if (isintkind(type))
        writetext(i, num, formatintegerblanks(num, toint16(value), false), true);
    else
        writetext(i, num, formatsingleblanks(num, static_cast<float>(value)), true);
    if (code == 232) {
        fmprintf(i, 10);
        f.fcurrentcol = 1;
    } else if (code == 235) {
        int c = f.fcurrentcol;
        int z = c <= 15 ? 15 : c <= 29 ? 29 : c <= 43 ? 43 : c <= 57 ? 57 : c <= 71 ? 71 : c;
        while (f.fcurrentcol < z) {
            fmprintf(i, ' ');
            ++f.fcurrentcol;
        }
    }
}

void rtfwrite(int code, int type, double value, const uint8_t* text, int32_t len, int number)
{
    int i = outputentry(false);
    if (i < 0) return;
    fcblayout& f = fcbs[i];
    char num[numtextsize];
    if (isstringtype(type, number)) {
        // Quotes inside the value are written as they are; the column stays.
        fmprintf(i, '"');
        writetext(i, text, static_cast<size_t>(len), false);
        fmprintf(i, '"');
    } else if (isintkind(type)) {
        writetext(i, num, formatinteger(num, toint16(value), false), true);
    } else {
        writetext(i, num, formatsingle(num, static_cast<float>(value)), true);
    }
    if (code == 251) {
        fmprintf(i, ',');
    } else {
        fmprintf(i, 10);
        f.fcurrentcol = 1;
    }
}
