// What a run leaves behind when it ends: --dump-windows (from the live
// widget tree), --screenshot (winsurface as a PNG), and the console's
// --dump-screen, --dump-attributes and --transcript.
#pragma once
#include <string>

struct winoptions;

// Writes every dump the options ask for; --dump-windows only when no
// message box that ended the run has written it already.
void writeenddumps(const winoptions& o);
// Writes --dump-windows now (a message box that ends the run has appeared).
void writewindowsdumpnow();
// The lines of --dump-windows.
std::string windowsdump();

// The console's writers (console.cpp).
void writedumpscreen(const std::string& path);
void writedumpattributes(const std::string& path);
