// SOUND and BEEP of the Windows personality, until the voice-queue model
// replaces this file: SOUND reports run-time error 1070.
#include "core/core.h"
#include "core/personality.h"

void rtsound(int, int)
{
    displayrterror(1070);
}

bool soundactive()
{
    return false;
}

void soundcheck() {}

void endsound() {}
