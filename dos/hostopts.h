// The command line of kkl150: the options both runtimes share (host/options.h)
// and kkl150's own.
#pragma once
#include <string>
#include <vector>

#include "host/options.h"

struct kkoptions : hostoptions {
    std::string frontend = "auto";     // auto, sdl, tty, stream, headless
    std::string charset = "utf8";      // utf8 or raw
    std::string adapter = "vga";       // vga, ega or cga
    int scale = 0;                     // window scale factor; 0 for the largest that fits
    bool fullscreen = false;           // start the window fullscreen
    std::string aspect = "4:3";        // 4:3 or square
    std::string ttygraphics = "auto";  // tty: auto, sixel, kitty or blocks
    bool integerscale = false;         // the window at whole factors only, with borders
};

// Parses argv, the environment through getenv and the configuration file
// (--config, KK_CONFIG or $XDG_CONFIG_HOME/kettlekiln/kkl150.conf). Returns
// false with a message in *err for a bad command line or a bad file line.
bool parsecmdline(int argc, char** argv, const char* (*getenv)(const char*), kkoptions* o,
                  std::string* err);
// The command text for COMMAND$: each argument followed by a line feed, cut
// to 128 characters as the launcher does, then line feeds made spaces as the
// host does.
std::string commandtext(const std::vector<std::string>& args);
// The --help text.
const char* helptext();

// Error reports also go to standard error (the headless front end shows nothing).
extern bool reporttostderr;
