// The command line of kkl150: options (each also an environment variable,
// KK_ plus the name in upper case with dashes as underscores, and a line of
// the configuration file; the option wins, then the environment), the
// program file and the program's own arguments.
#pragma once
#include <array>
#include <string>
#include <vector>

struct kkoptions {
    std::string frontend = "auto";  // auto, sdl, tty, stream, headless
    std::string keys;               // key script
    bool haskeys = false;
    std::string keysfile;
    std::string dumpscreen, dumpattributes, screenshot;
    std::string charset = "utf8";  // utf8 or raw
    std::string printer;
    std::array<std::string, 4> com;
    std::vector<std::pair<char, std::string>> drives;  // --drive=D:PATH, in order
    double timeout = 0;                                // seconds; 0 for none
    std::string adapter = "vga";                       // vga, ega or cga
    std::string soundlog;                              // file of the tones played
    int scale = 0;                     // window scale factor; 0 for the largest that fits
    bool fullscreen = false;           // start the window fullscreen
    std::string aspect = "4:3";        // 4:3 or square
    std::string ttygraphics = "auto";  // tty: auto, sixel, kitty or blocks
    bool integerscale = false;         // the window at whole factors only, with borders
    long speed = 0;                    // statements a second at most; 0 for no limit
    std::string config;                // option file (--config)
    bool help = false, version = false;
    std::vector<std::string> warnings;  // one line each, said before the run
    std::string program;
    std::vector<std::string> args;  // the program's own arguments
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

// Appends the bytes of the file at path to *text; false (with errno) when it
// cannot be opened or read, EISDIR for a folder.
bool readwholefile(const std::string& path, std::string* text);
// The reason for errno err, as said after "cannot read FILE: ".
std::string readfailure(int err);
