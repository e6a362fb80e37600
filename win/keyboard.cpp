// Keys of the window console in the least form that runs a program:
// getonechar, INKEY$ and a plain INPUT line. The console's own keyboard
// replaces this file.
#include "core/core.h"
#include "core/personality.h"
#include "winstate.h"

int getonechar()
{
    for (;;) {
        if (menupendingchar) {
            menupendingchar = 0;
            return 13;
        }
        int b = keyringget();
        if (b > 0) return b;
        if (b == 0) {
            const int scan = keyringget();
            if (scan == 75 || scan == 77 || scan == 83) return 1000 + scan;
            continue;
        }
        messagewait(100);
    }
}

int rtinputstring(uint8_t* buf, int stype)
{
    int n = 0;
    for (;;) {
        const int k = getonechar();
        if (k == 13 || (k == 44 && stype != 2)) break;
        if (k >= 1000) continue;
        if (k == 8) {
            if (n > 0) {
                --n;
                --currentcol;
                pendingscroll = static_cast<int16_t>(cprint2(0, ' ', 0));
                --currentcol;
                caretmove();
            }
            continue;
        }
        if (n < 255) {
            buf[n++] = static_cast<uint8_t>(k);
            pendingscroll = static_cast<int16_t>(cprint2(0, k, pendingscroll));
        }
    }
    buf[n] = 0;
    return n;
}

void rtfinkey(int, double*, uint8_t* buf, int32_t* len)
{
    *len = 0;
    if (menupendingchar) {
        const int v = menupendingchar;
        menupendingchar = 0;
        if (v < 1000) {
            buf[(*len)++] = static_cast<uint8_t>(v);
        } else {
            buf[(*len)++] = 0;
            buf[(*len)++] = static_cast<uint8_t>(v - 1000);
        }
        return;
    }
    int b = keyringget();
    if (b < 0) {
        messagepoll();
        return;
    }
    buf[(*len)++] = static_cast<uint8_t>(b);
    if (b == 0) {
        const int scan = keyringget();
        buf[(*len)++] = static_cast<uint8_t>(scan < 0 ? 0 : scan);
    }
}
