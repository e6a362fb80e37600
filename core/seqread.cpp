// Sequential file input, one byte at a time with one byte of look-ahead kept
// in the entry. After every item the separators that follow are skipped, so
// the entry always knows whether more data remains (EOF is exact right after
// the last item); an empty line is left pending so it reads as an empty item.
//
// On this platform a line feed that no carriage return precedes also ends a
// LINE INPUT # line, so host text files read line by line; a DOS text file
// never holds such a line feed, so it reads exactly as under DOS.
#include "errors.h"
#include "files.h"

namespace {

constexpr uint8_t CR = 13, LF = 10, EOFBYTE = 26;

// Leaves b pending as the look-ahead byte.
void putahead(fcblayout& f, uint8_t b)
{
    f.flastchar = b;
    f.fpendingprev = f.fprevbyte;
}

}  // namespace

void fstartinput(fcblayout& f)
{
    f.eofstatus = 0;
    f.flastchar = EOFBYTE;
    f.fprevbyte = f.fpendingprev = f.frawlast = 0;
    int c = f.filenumber ? std::fgetc(f.filenumber) : EOF;
    if (c == EOF || c == EOFBYTE) {
        f.eofstatus = 1;
        return;
    }
    f.flastchar = static_cast<uint8_t>(c);
    f.frawlast = f.flastchar;
}

int fgetnext(fcblayout& f, uint8_t& b)
{
    if (f.flastchar != EOFBYTE) {
        b = f.flastchar;
        f.flastchar = EOFBYTE;
        f.fprevbyte = f.fpendingprev;
        return 0;
    }
    // Only the statement loop's thread touches file streams: no locking.
    int c = f.filenumber ? getc_unlocked(f.filenumber) : EOF;
    if (c == EOF) {
        if (f.filenumber && std::ferror(f.filenumber)) return E_READFAIL;
        b = EOFBYTE;
        return 0;
    }
    b = static_cast<uint8_t>(c);
    f.fprevbyte = f.frawlast;
    f.frawlast = b;
    return 0;
}

int fskipafter(fcblayout& f, int k, bool lineinput)
{
    for (;;) {
        uint8_t b;
        if (int e = fgetnext(f, b)) return e;
        if (b == EOFBYTE) {
            f.eofstatus = 1;
            return 0;
        }
        bool eol = b == CR || b == LF;
        if (eol && k >= 2) {
            putahead(f, b);  // an empty line: it reads as an empty item
            return 0;
        }
        if (!eol && (lineinput || (b != ' ' && b != ','))) {
            putahead(f, b);
            return 0;
        }
        if (lineinput && b == LF && f.fprevbyte != CR)
            k += 2;  // a lone line feed is a whole line end
        else
            k = eol ? k + 1 : 0;
    }
}

int finputitem(fcblayout& f, bool numeric, std::string& item)
{
    item.clear();
    bool pastblanks = false;
    int k = 0;
    for (;;) {
        uint8_t b;
        if (int e = fgetnext(f, b)) return e;
        if (b == EOFBYTE) {
            f.eofstatus = 1;
            if (!pastblanks) return E_PASTEND;
            break;
        }
        bool eol = b == CR || b == LF;
        if (eol && !pastblanks) {
            pastblanks = true;
            if (b == LF) {
                k = 1;
                break;  // an empty item
            }
            continue;
        }
        if (b != ' ' && !eol) pastblanks = true;
        if (eol || b == ',') {
            k = eol ? 1 : 0;
            break;
        }
        if (numeric && b == ' ' && pastblanks) break;
        if (!numeric && b == '"') continue;  // quotes are dropped, they protect nothing
        item += static_cast<char>(b);
        if (item.size() == 256) break;  // the rest is the next item
    }
    if (!f.eofstatus)
        if (int e = fskipafter(f, k, false)) return e;
    while (!item.empty() && item.back() == ' ') item.pop_back();
    return 0;
}

int flineitem(fcblayout& f, std::string& line)
{
    line.clear();
    int k = 0;
    for (;;) {
        uint8_t b;
        if (int e = fgetnext(f, b)) return e;
        if (b == EOFBYTE) {
            f.eofstatus = 1;
            f.flastchar = EOFBYTE;
            break;
        }
        if (b == CR && (line.empty() || line.back() != LF)) {
            k = 1;
            break;
        }
        if (b == LF && f.fprevbyte != CR) {
            k = 2;
            break;
        }
        if (line.size() == 255) {
            putahead(f, b);  // the line goes on as the next one
            break;
        }
        line += static_cast<char>(b);
    }
    if (!f.eofstatus)
        if (int e = fskipafter(f, k, true)) return e;
    return 0;
}
