// The error report on standard error. Positions are given in decimal, as the
// console report gives them, and in hexadecimal, as kkdis lists statements.
#include "failreport.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/errortext.h"
#include "core/state.h"
#include "core/stmtwalk.h"

// Where the statement that reported pos stands in the stream that ran, as
// kkdis lists it: ", in the print statement at 0006 (6) of the kkdis
// listing"; "" when pos lies past the stream.
static std::string statementat(uint32_t pos)
{
    size_t len = runpointmax >= 10 ? runpointmax - 10u : 0;
    len = std::min(len, runtime.size());
    std::vector<stmtspan> spans = walkstatements(std::span(runtime.data(), len), imagefuncentries);
    const stmtspan* s = failingstatement(spans, pos);
    if (!s) return "";
    char text[120];
    if (const char* name = statementname(*s))
        std::snprintf(text, sizeof text, ", in the %s statement at %04x (%u) of the kkdis listing",
                      name, s->pos, s->pos);
    else
        std::snprintf(text, sizeof text,
                      ", at the byte %04x (%u) of the kkdis listing, which is not a statement",
                      s->pos, s->pos);
    return text;
}

void reportfailure(const rtfailure& f)
{
    if (f.number == 0) return;
    if (stderrlineopen) std::fputc('\n', stderr);
    if (f.pos < 0) {
        if (!f.why.empty())
            std::fprintf(stderr, "kkl150: %s\n", f.why.c_str());
        else
            std::fprintf(stderr, "kkl150: error %d (%s) while loading the program\n", f.number,
                         errortext(f.number));
        return;
    }
    unsigned pos = static_cast<unsigned>(f.pos);
    std::string where = statementat(pos);
    std::fprintf(stderr, "kkl150: run-time error %d (%s) at %u (0x%04x)%s\n", f.number,
                 errortext(f.number), pos, pos, where.c_str());
}
