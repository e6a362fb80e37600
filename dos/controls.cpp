// The keyboard's view of buttons and the menu bar. Until a program creates
// buttons or a menu bar there is nothing to find: no button answers a key,
// no click is pending and no menu opens.
#include "controls.h"

int16_t buttoncount = 0;
int16_t dosmenuonoff = 0;
int16_t dosmenuchar = 1068;
int32_t menupendingchar = 0;

int menumouse(int* menu)
{
    *menu = 0;
    return 0;
}
int domenu(int /*menu*/) { return 0; }
void redrawmenubar() {}
