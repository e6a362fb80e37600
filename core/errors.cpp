// The one route of every failure: trapped errors land in single variable 0,
// all others are reported and end the program through cleanup.
#include <utility>

#include "core.h"
#include "failtext.h"
#include "personality.h"

rtfailure lastfailure;

void displayrterror(int n)
{
    if (n >= 1000 && debuglevel == 5) {
        if (!runtimedvars.empty()) runtimedvars[0] = static_cast<float>(n);
        return;
    }
    lastfailure = {n, runpoint, {}};
    rterrorreport(n, runpoint, failuretext(lastfailure));
    cleanup();
    throw rtstop{n};
}

void rtfatal(int n)
{
    displayrterror(n < 1000 ? n : 999);
    throw rtstop{n};
}

void kkerror(int n, std::string why)
{
    lastfailure = {n, -1, std::move(why)};
    loaderrorreport(n, lastfailure.why);
    throw rtstop{n};
}

void cleanup()
{
    // Cleanup runs once however the program ends (an error inside cleanup
    // itself must not start it again).
    static bool running = false;
    if (running) return;
    running = true;
    endsound();
    closeallfiles();
    personalitycleanup();
    running = false;
}

void rtexit(int code)
{
    cleanup();
    throw rtstop{code};
}
