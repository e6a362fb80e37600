// The keyboard's view of buttons and the menu bar. Until a program creates
// buttons or a menu bar there is nothing to find: no button answers a key,
// no click is pending and no menu opens.
#include "controls.h"

#include "buttons.h"
#include "dialogs.h"
#include "pc/mouse.h"

int16_t buttoncount = 0;

void controlsreset()
{
    mybuttons.fill(buttonlayout{});
    buttoncount = 0;
    mousebuttons = doubleclick = olda = offflag = 0;
    mousex = mousey = mousebstate = lastontime = 0;
    menureset();
    mydialogs.fill(mydialogtype{});
    dosdpt.fill(dosdialog{});
    dialogcount = 0;
    mouseclear();
}
