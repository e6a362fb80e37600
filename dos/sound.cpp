#include "sound.h"

#include <cstdio>

#include "core/personality.h"
#include "host/clock.h"
#include "keyboard.h"
#include "pc/frontend.h"

int16_t soundtotal = 0;
int32_t soundstart = 0;

static FILE* soundlog = nullptr;

bool soundlogto(const char* path)
{
    if (soundlog) std::fclose(soundlog);
    soundlog = std::fopen(path, "w");
    return soundlog != nullptr;
}

constexpr int32_t ticksperday = 1573040;  // the BIOS count wraps at midnight

static void speaker(int hz)
{
    if (frontend && frontend->tone) frontend->tone(hz);
}

bool soundactive()
{
    return soundtotal > 0;
}

void soundcheck()
{
    // Ctrl-Break or a timeout cuts a tone short (the end of the run waits
    // for the tone otherwise).
    if (pcbreakflag || (pcdeadline && monotonicms() >= pcdeadline)) {
        speaker(0);
        soundtotal = 0;
        return;
    }
    int32_t elapsed = static_cast<int32_t>(biosticks()) - soundstart;
    if (elapsed < 0) elapsed += ticksperday;  // the tone crossed midnight
    if (elapsed > soundtotal) {
        speaker(0);
        soundtotal = 0;
    }
}

void rtsound(int freq, int duration)
{
    while (soundtotal > 0) {
        soundcheck();
        if (soundtotal > 0) handlepcevent(pcservice(5));
    }
    // A duration of 0 or less plays nothing, rather than a tone that never stops.
    if (duration <= 0) return;
    soundstart = static_cast<int32_t>(biosticks());
    if (freq > 18) speaker(freq);  // the speaker ignores 18 Hz and below
    soundtotal = static_cast<int16_t>(duration > 32767 ? 32767 : duration);
    // Every timed tone is logged, a silent one too: its time passes all the same.
    if (soundlog) {
        std::fprintf(soundlog, "%d %ld %d\n", freq, static_cast<long>(soundstart),
                     static_cast<int>(soundtotal));
        std::fflush(soundlog);
    }
}

void soundfinish()
{
    while (soundtotal > 0) {
        soundcheck();
        if (soundtotal > 0 && pcservice(5) != PC_NONE) {
            speaker(0);
            soundtotal = 0;
        }
    }
}
