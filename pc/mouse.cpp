/*
 * Keeps the mouse driver's state and the events waiting for it. Front ends queue events with
 * mousefeed, and mouseread applies one event per call: it takes the queued ones first, then any
 * mouse event at the head of the key script. Each applied event sets the clamped position and sets
 * or clears one button bit. The reset counter is shared with the keyboard, which skips scripted
 * mouse events while it is zero.
 */
#include "mouse.h"

#include <algorithm>
#include <deque>

#include "keyboard.h"

mousedriver mouse;

// Events from the window or terminal not yet read. Moves in a row collapse
// into the last, and a program that never reads the mouse cannot make the
// queue grow without bound.
static std::deque<scriptitem> mousequeue;
constexpr size_t mousequeuemax = 64;

int mousedriverreset(int32_t width, int32_t height)
{
    mouse.width = std::max<int32_t>(width, 1);
    mouse.height = std::max<int32_t>(height, 1);
    mouse.x = mouse.width / 2;
    mouse.y = mouse.height / 2;
    mouse.showcount = -1;
    mouse.buttons = 0;
    ++mouse.resets;
    return mousebuttonsfitted;
}

void mouseshow()
{
    // The counter never rises above 0, so two shows in a row leave it at 0 and one hide then hides
    // the pointer again.
    if (mouse.showcount < 0) ++mouse.showcount;
}

void mousehide()
{
    if (mouse.showcount > -32000) --mouse.showcount;
}

void mousesetshape(uint8_t shape)
{
    mouse.shape = shape;
}

static void apply(const scriptitem& e)
{
    mouse.x = std::clamp<int32_t>(e.x, 0, mouse.width - 1);
    mouse.y = std::clamp<int32_t>(e.y, 0, mouse.height - 1);
    switch (e.kind) {
        case SI_PRESS:
            mouse.buttons |= MOUSE_LEFT;
            break;
        case SI_RELEASE:
            mouse.buttons &= ~MOUSE_LEFT;
            break;
        case SI_RIGHTPRESS:
            mouse.buttons |= MOUSE_RIGHT;
            break;
        case SI_RIGHTRELEASE:
            mouse.buttons &= ~MOUSE_RIGHT;
            break;
        default:
            break;
    }
}

bool mouseread()
{
    scriptitem e;
    if (!mousequeue.empty()) {
        e = mousequeue.front();
        mousequeue.pop_front();
    } else if (!kbscriptmouse(&e)) {
        return false;
    }
    apply(e);
    return true;
}

void mousefeed(uint8_t kind, int32_t x, int32_t y)
{
    scriptitem e{kind, 0, x, y};
    // A move after a move replaces it, so only the latest position waits.
    if (kind == SI_MOVE && !mousequeue.empty() && mousequeue.back().kind == SI_MOVE) {
        mousequeue.back() = e;
        return;
    }
    // When 64 events are already waiting, the oldest one is dropped to make room.
    if (mousequeue.size() >= mousequeuemax) mousequeue.pop_front();
    mousequeue.push_back(e);
}

bool mousepending()
{
    return !mousequeue.empty() || kbscriptmousenext();
}

bool mousepointershown()
{
    return mouse.showcount >= 0;
}

void mouseclear()
{
    mousequeue.clear();
    // This also sets resets back to 0, so scripted mouse events are passed over again until the
    // next driver reset.
    mouse = mousedriver{};
}
