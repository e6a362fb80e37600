// libFuzzer target: the input bytes are a program image (the launcher prefix
// is added here). It is loaded and run for a bounded number of statements;
// any crash, sanitizer report or hang is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/personality.h"
#include "core/dosservices.h"
#include "tests/unit/testpersonality.h"

extern long teststatementbudget;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/kkfuzz-" + std::to_string(getpid()) + ".exe";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        static const std::vector<uint8_t> prefix(19697, 0);
        std::fwrite(prefix.data(), 1, prefix.size(), f);
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // File statements of the program reach only a scratch folder: it is
    // drive C:, the one drive there is, and DOS names never lead above a
    // drive's root. CHDIR moves the process too, so the fuzzer's own
    // working folder is restored after the run.
    static const std::string scratch = [] {
        char tpl[] = "/tmp/kkfuzzfsXXXXXX";
        const char* d = mkdtemp(tpl);
        return std::string(d ? d : "/nonexistent-kkfuzz");
    }();
    static const std::string home = [] {
        char buf[4096];
        return std::string(getcwd(buf, sizeof buf) ? buf : "/");
    }();
    dos_resetdrives();
    dos_adddrive('C', scratch);
    resetstate();
    testoutput.clear();
    testkeys = "12\r";
    teststatementbudget = 20000;
    pollrequest = 1;
    try {
        readrt(path.c_str(), 0);
        execute(0);
    } catch (const rtstop&) {
    }
    if (chdir(home.c_str()) != 0) return 0;
    return 0;
}
