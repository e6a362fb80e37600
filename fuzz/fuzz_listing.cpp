// libFuzzer targets for the listing tools. fuzz_kkdis: the input is a program
// image; kkdis must print it so that kkasm gives the same file back.
// fuzz_kkasm: the input is listing text; kkasm must report, never crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#ifdef FUZZ_KKASM
    kklisting::assemble(std::string_view(reinterpret_cast<const char*>(data), size),
                        "/nonexistent");
#else
    std::vector<uint8_t> file(kklisting::prefixsize, 0);
    file.insert(file.end(), data, data + size);
    kklisting::asmresult r = kklisting::assemble(kklisting::disassemble(file));
    if (!r.errors.empty() || r.file != file) std::abort();
#endif
    return 0;
}
