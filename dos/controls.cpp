// The keyboard's view of buttons and the menu bar. Until a program creates
// buttons or a menu bar there is nothing to find: no button answers a key,
// no click is pending and no menu opens.
#include "controls.h"

int16_t buttoncount = 0;
