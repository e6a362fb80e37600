// The explanation of a failure. Positions are given in decimal, as the
// console report gives them, and in hexadecimal, as kkdis lists statements.
#include "failtext.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "core.h"
#include "errortext.h"
#include "state.h"
#include "stmtwalk.h"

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

std::string failuretext(const rtfailure& f)
{
    if (f.number == 0) return "";
    char text[160];
    if (f.pos < 0) {
        if (!f.why.empty()) return f.why;
        std::snprintf(text, sizeof text, "error %d (%s) while loading the program", f.number,
                      errortext(f.number));
        return text;
    }
    unsigned pos = static_cast<unsigned>(f.pos);
    std::snprintf(text, sizeof text, "run-time error %d (%s) at %u (0x%04x)", f.number,
                  errortext(f.number), pos, pos);
    return text + statementat(pos);
}
