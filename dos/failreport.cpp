// The error report on standard error.
#include "failreport.h"

#include <cstdio>

#include "core/failtext.h"

void reportfailure(const rtfailure& f)
{
    if (f.number == 0) return;
    if (stderrlineopen) std::fputc('\n', stderr);
    std::fprintf(stderr, "kkl150: %s\n", failuretext(f).c_str());
}
