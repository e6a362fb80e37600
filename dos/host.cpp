// The DOS personality's part in running and ending a program: the check the
// statement loop makes, the clean-up share and the text of error reports.
#include <cstdio>

#include "console.h"
#include "core/core.h"
#include "hostopts.h"
#include "keyboard.h"
#include "pc/frontend.h"
#include "pc/video.h"
#include "sound.h"

void breakcheck()
{
    if (soundtotal > 0) soundcheck();
    static unsigned counter = 0;
    if (pcbreakflag || (++counter & 31) == 0) handlepcevent(pcserviceifdue());
}

void personalitycleanup()
{
    soundfinish();
    setcursor(1);
}

void reporttext(const char* text)
{
    // DOS writes standard output in text mode: a line feed goes out as CR LF.
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') videoteletype(13);
        videoteletype(static_cast<uint8_t>(*p));
    }
    if (reporttostderr) std::fputs(text, stderr);
}
