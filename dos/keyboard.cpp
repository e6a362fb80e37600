// Keys for the DOS personality: INKEY$, the blocking key reader that INPUT
// waits in, the INPUT line editor and the wait after a fatal error.
#include "keyboard.h"

#include <array>

#include "buttons.h"
#include "console.h"
#include "controls.h"
#include "core/core.h"
#include "pc/frontend.h"
#include "pc/graph.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "sound.h"

constexpr int keywaitms = 50;  // longest sleep of an idle key wait

void handlepcevent(int event)
{
    switch (event) {
        case PC_BREAK:
            pcbreakflag = 0;
            rtexit(130);
        case PC_TIMEOUT:
            pcdeadline = 0;
            rtexit(124);
        case PC_CLOSED:
            pcwindowclosed = false;
            rtexit(0);
        case PC_IDLE:
            rtexit(0);
        case PC_SIGNAL: {
            const int sig = pcendsignal;
            pcendsignal = 0;
            rtexit(128 + sig);
        }
        default:
            break;
    }
}

int getch()
{
    handlepcevent(pcserviceifdue());
    return kbread();
}

int testch()
{
    uint16_t k;
    return kbpeek(&k) ? k : 0;
}

int extendedkey(int code)
{
    code &= 0xFFFF;
    return (code & 0xFF) == 0 ? (code >> 8) + 1000 : code >> 8;
}

int getonechar()
{
    for (;;) {
        if (soundtotal > 0) soundcheck();
        uint16_t k;
        if (kbpeek(&k)) {
            if (dosmenuonoff && extendedkey(k) == dosmenuchar) {
                kbread();  // the menu key is used up by opening the first menu
                menupendingchar = domenu(0);
                if (menupendingchar != 0) return 13;
                continue;
            }
            if (k & 0xFF) {
                if (bcheck(k & 0xFF) == 9999) return 13;
                kbread();
                return k;
            }
            if (bcheck((k >> 8) + 1000) == 9999) return 13;
            kbread();
            if (k == KEY_LEFT || k == KEY_RIGHT || k == KEY_DELETE) return k;
            continue;
        }
        const uint32_t reads = mousereadcount, events = mouseeventcount;
        // The button check reads the mouse first: the menu bar still looks at
        // the event it took, while a press the menu took would be lost to it.
        if (buttoncount > 0 && buttoncheck(0) != 0) {
            buttoncheck(1);
            return 10013;
        }
        int menu, item;
        if (menumouse(&menu, &item, 99) == 1) {
            menupendingchar = domenu(menu);
            if (menupendingchar != 0) return 13;
        }
        // Mouse events ahead of the next key are taken in order, so a key
        // behind a click reaches the wait even when nothing reads the mouse.
        if (mousereadcount == reads && mousepending()) dosmouseread();
        if (mouseeventcount != events) continue;  // more may follow at once
        handlepcevent(pcservice(keywaitms));
        // Input that can never bring another key ends the program as closing
        // the window would.
        if (pcinputended && !kbpeek(&k)) rtexit(0);
    }
}

void rtfinkey(int /*id*/, double* /*value*/, uint8_t* buf, int32_t* len)
{
    const uint32_t events = mouseeventcount;
    int key = 0;
    int menu = 0;
    if (buttoncount > 0) key = buttoncheck(0);
    if (menupendingchar != 0 && key == 0) {
        key = menupendingchar;
        menupendingchar = 0;
    }
    bool titleclick = false;  // a press on a menu title opens that menu
    if (key == 0) {
        int item;
        int m = menumouse(&menu, &item, 99);
        if (m == 1)
            titleclick = true;
        else if (m == -1)
            key = -1;
    }
    if (key == 0 && !titleclick) key = getch();
    if (dosmenuonoff && (titleclick || (key != 0 && extendedkey(key) == dosmenuchar)))
        key = domenu(menu);
    key &= 0xFFFF;
    if (key == 0) {
        // A loop waiting on INKEY$ naps here rather than taking a whole core,
        // unless a button check just took a mouse event.
        if (mouseeventcount != events)
            pcinputfound();
        else
            handlepcevent(pcemptypoll());
        *len = 0;
    } else if ((key & 0xFF) == 0) {
        pcinputfound();
        buf[0] = 0;
        buf[1] = static_cast<uint8_t>(key >> 8);
        *len = 2;
    } else {
        pcinputfound();
        buf[0] = static_cast<uint8_t>(key);
        *len = 1;
    }
    buf[*len] = 0;
}

// Echoes one editor character at the cursor.
static void echo(int c)
{
    dcursoroff();
    pendingscroll = static_cast<int16_t>(cprint2(attribute, c, pendingscroll));
    dcursoron();
}

// Closes the gap at position i of the n-character line, redrawing the rest
// of it and bringing the cursor back to i.
static void closegap(uint8_t* buf, int i, int n)
{
    for (int j = i; j < n - 1; ++j) {
        buf[j] = buf[j + 1];
        echo(buf[j]);
    }
    echo(' ');
    for (int j = 0; j < n - i; ++j) echo(29);
}

// The editor's block cursor in graphics modes: the cell at input position
// i, saved and drawn inverted while a key is awaited, put back after.
struct blockcursor {
    int startrow = 0, startcol = 0;  // cursor at entry (pixels from mode 1000 on)
    int x = 0, y = 0;
    bool shown = false;
    std::array<uint8_t, 150> cell{};
    void show(int i)
    {
        if (screenmode >= 1000) {
            x = startcol + i * charxsize;
            y = startrow;
        } else {
            x = (startcol + i) * charxsize;
            y = startrow * charysize;
        }
        shown = getimage(x, y, x + charxsize, y + charysize, cell);
        if (shown) putimage(x, y, cell, PUT_NOT);
    }
    void hide()
    {
        if (shown) putimage(x, y, cell, PUT_COPY);
        shown = false;
    }
};

int rtinputstring(uint8_t* buf, int stype)
{
    constexpr int limit = 255;
    int i = 0, n = 0;
    blockcursor cursor;
    const bool graphics = screenmode > 0;
    if (graphics) {
        const int32_t at = csrlin2();
        cursor.startrow = static_cast<int16_t>(static_cast<uint32_t>(at) >> 16);
        cursor.startcol = static_cast<int16_t>(at & 0xFFFF);
    }
    while (i < limit) {
        if (graphics) cursor.show(i);
        int key = getonechar();
        if (graphics) cursor.hide();
        if (key == 10013) key = 13;
        if (key == -1) rtexit(0);
        int c = key & 0xFF;
        if (c == 0) {
            if (key == KEY_LEFT) {
                if (i > 0) {
                    --i;
                    echo(29);
                }
                continue;
            }
            if (key == KEY_DELETE) {
                if (n > 0 && i < n) {
                    closegap(buf, i, n);
                    --n;
                }
                continue;
            }
            if (key != KEY_RIGHT) continue;
            c = i < n ? buf[i] : ' ';
        }
        if (c != 13 && c != 8) echo(c);
        if (c == 13 || (c == 44 && stype != 2)) break;  // a whole line (2) keeps its commas
        if (c == 8) {
            // Backspace removes the character before the cursor and closes the
            // gap, so that the screen and the line always agree.
            if (i > 0) {
                --i;
                echo(29);
                closegap(buf, i, n);
                --n;
            }
            continue;
        }
        if (stype == 1 && c == 34) continue;
        buf[i] = static_cast<uint8_t>(c);
        if (i == n) ++n;
        ++i;
    }
    buf[n] = 0;
    return n;
}

int rtwait()
{
    reporttext("\n Waiting for input... ");
    for (;;) {
        if (int k = kbread()) return k;
        if (pcinputended) return 0;
        // A break, timeout, signal or closed window ends the wait; the error's own
        // exit follows.
        if (pcservice(keywaitms) != PC_NONE) return 0;
    }
}
