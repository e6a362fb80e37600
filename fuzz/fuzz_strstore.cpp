// The string store against its reference model: the fuzzer's bytes choose a
// string program (see tests/strstore/strdiff.h); any difference in a value,
// an error or a heap byte after any statement is a crash.
#include <cstdio>
#include <cstdlib>

#include "tests/strstore/strdiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    strchooser c = byteschooser(data, size);
    std::string diff = strdiffrun(c, 2000);
    if (!diff.empty()) {
        std::fprintf(stderr, "string store differs from its reference: %s\n", diff.c_str());
        std::abort();
    }
    return 0;
}
