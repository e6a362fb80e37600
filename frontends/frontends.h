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
// Full screen in the terminal on standard input and output.
bool startttyfront(std::string* err);
// A window (SDL2). False when built without SDL or when no display is available.
bool startsdl(std::string* err);
bool sdlbuiltin();
