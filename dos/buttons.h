// Buttons and the mouse of the DOS personality: the 20-slot button table
// that dialogs borrow for their controls, drawing, the click check and the
// mouse functions.
#pragma once
#include <array>
#include <cstdint>

struct buttonlayout {
    int16_t kbchar = 0;  // key code it stands for (extended-key notation); also its identity
    uint16_t leftx = 0,
             topy = 0;  // 0-based cell (text mode) or pixel (graphics), menu bar included
    uint16_t sizex = 0, sizey = 0;  // columns and rows, or pixels
    uint16_t buttontype = 0;        // kind 1..8; 0 marks a free slot
    uint16_t type = 0;              // used by dialog controls
    uint16_t buttonstatus = 0;      // 1 while a radio or check marker is set
    int16_t forecolor = 0, backcolor = 0;
    char name[40] = {};  // label, at most 39 characters
};
constexpr int buttonslots = 20;
extern std::array<buttonlayout, buttonslots> mybuttons;

// Mouse state as the mouse functions last read it.
extern int16_t mousebuttons;                 // buttons the driver reported
extern int32_t mousex, mousey, mousebstate;  // raw position and button bits
extern int16_t doubleclick;                  // the press just reported was a double click's second
extern int16_t olda, offflag;                // press latch of the click check
extern int32_t lastontime;                   // ticks of the last reported press

// Reads the mouse (driver function 3) for a function or a check: takes one
// waiting event, true when there was one. Buttons, menus and dialogs read
// through it so the key wait can tell whether the mouse was read this round
// (mousereadcount) and whether an event came (mouseeventcount).
bool dosmouseread();
extern uint32_t mousereadcount, mouseeventcount;

// Draws button `slot`; its label and frame take `dialoghighcolor` when
// highlighted == slot (999: no highlight).
void wrtcbutton(int slot, int highlighted);
// op 12 removes the button in `slot`, 13 sets and 14 clears its marker.
void buttonstuff(int slot, int op);
// Removes every button in use (CLS).
void removeallbuttons();
