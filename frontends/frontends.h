// The front ends of kkl150. Each start function installs itself as the
// virtual PC's `frontend` and returns true, or false (with a reason) when it
// cannot run here.
#pragma once
#include <string>

// Teletype view on standard output; keys from standard input unless a key
// script is given. raw: write the console's bytes unchanged instead of UTF-8.
bool startstream(bool raw, bool keysfromstdin, std::string* err);
// Nothing shown; keys only from the script.
bool startheadless(std::string* err);
// Full screen in the terminal on standard input and output. A terminal that
// cannot place the cursor (TERM=dumb, unknown) gets the stream front end with
// these settings instead, and a notice on standard error. graphics: how
// graphics modes are shown (auto: sixel or kitty graphics when the terminal
// answers that it has them, else half blocks; sixel, kitty, blocks).
bool startttyfront(bool streamraw, bool keysfromstdin, const std::string& graphics,
                   std::string* err);
// How the window shows the picture (kkl150 --scale, --fullscreen, --aspect).
struct sdlsettings {
    int scale = 0;            // whole scale factor; 0: the largest whose window fits the desktop
    bool fullscreen = false;  // start fullscreen
    bool square = false;      // square pixels instead of the 4:3 of a PC monitor
    bool integerscale =
        false;  // whole factors only, with black borders, instead of filling the window
};
// A window (SDL2). False when built without SDL or when no display is available.
bool startsdl(const sdlsettings& settings, std::string* err);
bool sdlbuiltin();
