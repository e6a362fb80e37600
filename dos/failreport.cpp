// The error report on standard error. Positions are given in decimal, as the
// console report gives them, and in hexadecimal, as kkdis lists statements.
#include "failreport.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/errortext.h"
#include "tools/listing.h"

// The stream position where the statement that reported pos starts, read
// from the program file as kkdis decodes it; -1 when the file no longer
// decodes there. A statement reports the position of the next byte it would
// read, so an error raised after its last operand names the byte where the
// next statement starts: the statement ending there is the one.
static int64_t statementstart(const std::string& path, uint32_t pos)
{
    std::vector<uint8_t> file;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) file.insert(file.end(), buf, buf + n);
        std::fclose(f);
    }
    if (file.empty()) return -1;
    const std::vector<kklisting::listedline> lines = kklisting::statementlines(file);
    for (const kklisting::listedline& l : lines)
        if (l.pos < pos && pos <= l.end) return l.pos;
    for (const kklisting::listedline& l : lines)
        if (l.pos <= pos && pos < l.end) return l.pos;
    return -1;
}

void reportfailure(const rtfailure& f)
{
    if (f.number == 0) return;
    if (stderrlineopen) std::fputc('\n', stderr);
    if (f.pos < 0) {
        if (!f.why.empty()) std::fprintf(stderr, "kkl150: %s\n", f.why.c_str());
        else std::fprintf(stderr, "kkl150: error %d (%s) while loading the program\n", f.number, errortext(f.number));
        return;
    }
    unsigned pos = static_cast<unsigned>(f.pos);
    std::string where;
    int64_t start = statementstart(loadedpath, pos);
    if (start >= 0) {
        char text[80];
        std::snprintf(text, sizeof text, ", in the statement at %04x (%u) of the kkdis listing",
                      static_cast<unsigned>(start), static_cast<unsigned>(start));
        where = text;
    }
    std::fprintf(stderr, "kkl150: run-time error %d (%s) at %u (0x%04x)%s\n", f.number, errortext(f.number), pos,
                 pos, where.c_str());
}
