// The open-file (45) and save-file (46) dialog statements: the four text
// operands are read here, cut to their buffers, and handed to the
// personality, which runs the dialog.
#include <algorithm>

#include "core.h"
#include "functions.h"
#include "personality.h"

void filedlgstmt(int code)
{
    // Filter and initial name have 63-character buffers, directory and caption 127.
    constexpr int32_t sizes[4] = {63, 63, 127, 127};
    uint8_t bufs[4][strbufsize];
    std::string_view texts[4];
    for (int k = 0; k < 4; ++k) {
        int32_t len = 0;
        stroperand(bufs[k], &len);
        len = std::clamp(len, int32_t{0}, sizes[k]);
        texts[k] =
            std::string_view(reinterpret_cast<const char*>(bufs[k]), static_cast<size_t>(len));
    }
    rtfiledialog(code, texts[0], texts[1], texts[2], texts[3]);
}
