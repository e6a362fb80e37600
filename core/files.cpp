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
    getcomdata(static_cast<int32_t>(settings.size()),
               reinterpret_cast<const uint8_t*>(settings.data()), f.fspeed, f.fparity, f.fdata,
               f.fstop, f.fdtr, f.frts);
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

// Frees an entry; returns 0, or E_WRITEFAIL when the last bytes did not
// reach the file or the printer (the entry is freed all the same). Devices
// get no end-of-file byte: DOS stopped writing to a device at it.
int closeentry(fcblayout& f)
{
    int e = fwritestatus(f);
    if (f.opentype == FM_COM) {
        stopcom(static_cast<int>(&f - fcbs.data()));
        std::vector<uint8_t>().swap(f.fbuffer);
    }
    if (f.fdevice == DOSDEV_PRN && pflush() != 0) e = E_WRITEFAIL;
    if (f.filenumber) {
        if ((f.opentype == FM_OUTPUT || f.opentype == FM_APPEND) &&
            std::fputc(26, f.filenumber) == EOF)
            e = E_WRITEFAIL;
        if (std::fclose(f.filenumber) != 0) e = E_WRITEFAIL;
        f.filenumber = nullptr;
    }
    if (f.opentype == FM_RANDOM) {
        std::vector<uint8_t>().swap(f.fbuffer);
        std::vector<fieldlayout>().swap(f.myfields);
    }
    f.fdevice = 0;
    f.usernumber = 0;
    return e;
}

// One byte to a device entry; `text` turns a line feed into a new line (the
// console) or CR LF (the printer), as DOS text mode wrote it.
void devicebyte(fcblayout& f, uint8_t ch, bool text)
{
    if (f.fdevice == DOSDEV_CON) {
        if (ch == 10 && text)
            docrlf(bottomrow);
        else
            printstring(&ch, 1);
    } else if (f.fdevice == DOSDEV_PRN) {
        if (ch == 10 && text && pprint(13) != 0) f.fwritefailed = 1;
        if (pprint(ch) != 0) f.fwritefailed = 1;
    }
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
        if (writecom(ch, index) != 0) f.fwritefailed = 1;
        return;
    }
    bool text = f.opentype == FM_OUTPUT || f.opentype == FM_APPEND;
    if (f.fdevice) {
        devicebyte(f, ch, text);
        return;
    }
    if (!f.filenumber) return;
    // Only the statement loop's thread touches file streams: no locking.
    // A full buffer that cannot be written out fails the byte (disk full).
    if (ch == 10 && text && putc_unlocked(13, f.filenumber) == EOF) f.fwritefailed = 1;
    if (putc_unlocked(ch, f.filenumber) == EOF) f.fwritefailed = 1;
}

int fwritestatus(fcblayout& f)
{
    if (!f.fwritefailed) return 0;
    f.fwritefailed = 0;
    return E_WRITEFAIL;
}

int fwriteraw(int index, const uint8_t* data, size_t n)
{
    fcblayout& f = fcbs[index];
    if (f.fdevice) {
        for (size_t k = 0; k < n; ++k) devicebyte(f, data[k], false);
        return fwritestatus(f);
    }
    if (!f.filenumber) return 0;
    // The seek before it writes out what was buffered; a failure there
    // marks the stream too.
    bool ok = std::fwrite(data, 1, n, f.filenumber) == n && !std::ferror(f.filenumber);
    std::clearerr(f.filenumber);
    return fwritestatus(f) == 0 && ok ? 0 : E_WRITEFAIL;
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
    std::string name(operandname(buf, len));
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
    if (!namefits(name)) {
        displayrterror(openerr);
        return;
    }
    size_t settings = 0;
    if (int port = comname(name.c_str(), &settings); port >= 0) {
        opencom(freeentry, port, name.substr(settings), number, reclen);
        return;
    }
    // AUX and COM1 to COM4 without settings are serial ports as well.
    int device = dos_device(name);
    if (device >= DOSDEV_COM1) {
        opencom(freeentry, device - DOSDEV_COM1 + 1, "", number, reclen);
        return;
    }
    if (mode == FM_RANDOM && (reclen < 0 || reclen > maxrecordlen)) {
        displayrterror(E_RECLEN);
        return;
    }

    fcblayout& f = fcbs[freeentry];
    f = fcblayout{};
    std::FILE* fp = nullptr;
    switch (device ? 0 : mode) {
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
    if (!fp && !device) {
        displayrterror(E_OPENFAIL);
        return;
    }
    f.filenumber = fp;
    f.fdevice = static_cast<int16_t>(device);
    // NUL and the printer give end of file at once; the console reads a
    // line from the keyboard for every INPUT # and LINE INPUT #.
    if (mode == FM_INPUT && device != DOSDEV_CON) fstartinput(f);
    if (mode == FM_RANDOM) {
        try {
            f.fbuffer.assign(static_cast<size_t>(reclen), 0);
            f.myfields.assign(maxfields, fieldlayout{});
        } catch (const std::bad_alloc&) {
            if (fp) std::fclose(fp);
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
    int err = 0;
    for (fcblayout& f : fcbs)
        if (f.usernumber != 0 && (n == 0 || (n > 0 && f.usernumber == n)))
            if (int e = closeentry(f)) err = e;
    if (err) displayrterror(err);
}

void closeallfiles()
{
    // On the way out a failure can no longer be trapped or reported.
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
    if (int e = fwritestatus(f)) displayrterror(e);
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
    if (int e = fwritestatus(f)) displayrterror(e);
}
