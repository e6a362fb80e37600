// Seeds for fuzz_strstore: generated string programs (the ones the
// differential test runs), written as the bytes from which the fuzz target
// makes the same choices.
//   strseeds FOLDER [COUNT]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/strstore/strdiff.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: strseeds FOLDER [COUNT]\n");
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 60;
    std::vector<uint8_t> bytes;
    for (int seed = 1; seed <= count; ++seed) {
        // Programs of a few to a hundred statements, within -max_len: each
        // input of the target is checked after every statement, so long
        // ones would take most of a short run.
        strchooser c = recordingchooser(static_cast<uint64_t>(seed), bytes, 4000);
        std::string diff = strdiffrun(c, 5 + seed % 100);
        if (!diff.empty()) {
            std::fprintf(stderr, "seed %d: string store differs from its reference: %s\n", seed,
                         diff.c_str());
            return 1;
        }
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(seed);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
            std::fclose(f) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
