// The mouse as the program sees it: switching it on, its position and
// buttons, and the click check that buttons, menus and dialogs share. The
// mouse driver of the virtual PC is always present.
#include <cstdint>

#include "buttons.h"
#include "console.h"
#include "controls.h"
#include "core/core.h"
#include "graphics.h"
#include "host/clock.h"
#include "keyboard.h"
#include "pc/frontend.h"
#include "pc/mouse.h"

int16_t mousebuttons = 0;
int32_t mousex = 0, mousey = 0, mousebstate = 0;
int16_t doubleclick = 0;
int16_t olda = 0, offflag = 0;
int32_t lastontime = 0;
uint32_t mousereadcount = 0, mouseeventcount = 0;

namespace {
constexpr int textcell = 8;           // a text cell in driver pixels, both ways
constexpr uint32_t doubleticks = 10;  // a second press sooner than this is a double click

// Sets the driver up for the current screen mode: its range (text 640 x 200,
// graphics the mode's pixels), the pointer's shape, the pointer shown.
int initmouse()
{
    int n;
    if (screenmode == 0) {
        n = mousedriverreset(640, 200);
        mousesetshape(MOUSE_TEXTPOINTER);
    } else {
        n = mousedriverreset(imybitx, imybity);
        mousesetshape(MOUSE_ARROW);
    }
    mouseshow();
    return n;
}

// A mouse function's read: the event taken (or none) is input found (or an
// empty poll), so a program polling the mouse naps instead of spinning.
void pollmouse()
{
    if (dosmouseread()) {
        pcinputfound();
    } else {
        handlepcevent(pcemptypoll());
    }
    mousex = mouse.x;
    mousey = mouse.y;
    mousebstate = mouse.buttons;
}
}  // namespace

bool dosmouseread()
{
    ++mousereadcount;
    if (!mouseread()) return false;
    ++mouseeventcount;
    return true;
}

void rtfmouseon(int, double* value, uint8_t*, int32_t*)
{
    mousebuttons = static_cast<int16_t>(initmouse());
    mousestate = 1;
    setcursor(1);
    *value = -1;
}

void rtfmousex(int, double* value, uint8_t*, int32_t*)
{
    if (!mousestate) {
        *value = -1;
        return;
    }
    pollmouse();
    *value = screenmode == 0 ? mousex / textcell + 1 : mousex;
}

void rtfmousey(int, double* value, uint8_t*, int32_t*)
{
    if (!mousestate) {
        *value = -1;
        return;
    }
    pollmouse();
    *value = screenmode == 0 ? mousey / textcell - menuoffsety + 1 : mousey - menuoffsetybits;
}

void rtfmouseb(int, double* value, uint8_t*, int32_t*)
{
    if (!mousestate) {
        *value = 0;
        return;
    }
    pollmouse();
    *value = mousebstate;
}

void mousereset()
{
    if (mousestate) initmouse();
}

void dcursoroff()
{
    if (mousestate) mousehide();
}

void dcursoron()
{
    if (mousestate) mouseshow();
}

int bcheck(int code)
{
    if (buttoncount <= 0) return code;
    for (const buttonlayout& b : mybuttons)
        if (b.buttontype != 0 && b.kbchar == code) return 9999;
    return code;
}

int buttoncheck(int mode)
{
    if (mode == 1) {
        olda = 0;
        return 0;
    }
    doubleclick = 0;
    if (!mousestate || buttoncount <= 0) return 0;
    dosmouseread();
    if (!(mouse.buttons & MOUSE_LEFT)) {
        offflag = 1;
        olda = 0;
        return 0;
    }
    if (olda) return 0;
    olda = 1;
    const uint32_t now = biosticks();
    const auto last = static_cast<uint32_t>(lastontime);
    // The tick count starts again at midnight: a press before it is long ago.
    if (offflag && now >= last && now - last < doubleticks) doubleclick = 1;
    lastontime = static_cast<int32_t>(now);
    offflag = 0;
    int32_t x = mouse.x, y = mouse.y;
    if (screenmode == 0) {
        x /= textcell;
        y /= textcell;
    }
    int seen = 0;
    for (const buttonlayout& b : mybuttons) {
        if (seen >= buttoncount) break;
        if (b.buttontype == 0 || b.buttontype == 8) continue;
        ++seen;
        if (x >= b.leftx && x < b.leftx + b.sizex && y >= b.topy && y < b.topy + b.sizey)
            return b.kbchar >= 1000 ? (b.kbchar - 1000) * 256 : b.kbchar;
    }
    return 0;
}
