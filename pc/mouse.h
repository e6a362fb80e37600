// The mouse driver of the virtual PC: position in the driver's pixel
// coordinates, button bits, the pointer's show counter and shape. Front ends
// and the key script hand it events; the personality reads it one event at a
// time, so a click is a press seen by one read and a release by the next.
#pragma once
#include <cstdint>

enum : uint8_t { MOUSE_TEXTPOINTER, MOUSE_ARROW };  // pointer shapes
enum : uint16_t { MOUSE_LEFT = 1, MOUSE_RIGHT = 2, MOUSE_MIDDLE = 4 };
constexpr int mousebuttonsfitted = 2;

struct mousedriver {
    int32_t x = 0, y = 0;               // position, inside the range
    uint16_t buttons = 0;               // MOUSE_LEFT | MOUSE_RIGHT | MOUSE_MIDDLE
    int32_t width = 640, height = 200;  // range: 0..width-1, 0..height-1
    int16_t showcount = -1;             // the pointer is shown while this is 0
    uint8_t shape = MOUSE_TEXTPOINTER;
    uint32_t resets = 0;  // how often the driver was reset: nonzero once a program uses it
};
extern mousedriver mouse;

// Reset (driver function 0) for a screen of width x height driver pixels:
// pointer hidden, at the centre, buttons up. Returns the number of buttons.
int mousedriverreset(int32_t width, int32_t height);
void mouseshow();  // function 1: one step towards showing the pointer
void mousehide();  // function 2: one step away from it
void mousesetshape(uint8_t shape);
// Position and buttons (function 3): first takes the next waiting event
// (from the window or terminal, else from the key script) and returns true
// when there was one.
bool mouseread();

// A front end's event, in driver pixels (clamped into the range): SI_MOVE,
// SI_PRESS, SI_RELEASE, SI_RIGHTPRESS, SI_RIGHTRELEASE of pc/keyboard.h.
void mousefeed(uint8_t kind, int32_t x, int32_t y);
// An event is waiting for the next read.
bool mousepending();
// Whether the front end should draw the pointer now.
bool mousepointershown();
// Forgets waiting events and returns to the state of a machine just started.
void mouseclear();
