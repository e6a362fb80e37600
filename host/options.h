// The command line of a runtime: options (each also an environment
// variable, KK_ plus the name in upper case with dashes as underscores, and
// a line of the runtime's configuration file; the option wins, then the
// environment, then the file), the program file and the program's own
// arguments. The options both runtimes have are parsed here; a runtime adds
// its own through a table.
#pragma once
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The options both runtimes share.
struct hostoptions {
    std::string keys;  // key script
    bool haskeys = false;
    std::string keysfile;
    std::string dumpscreen, dumpattributes, screenshot;
    std::string printer;
    std::array<std::string, 4> com;
    std::vector<std::pair<char, std::string>> drives;  // --drive=D:PATH, in order
    double timeout = 0;                                // seconds; 0 for none
    std::string soundlog;                              // file of the tones played
    long speed = 0;      // statements a second at most; 0 for no limit
    std::string config;  // option file (--config)
    bool help = false, version = false;
    std::vector<std::string> warnings;  // one line each, said before the run
    std::string program;
    std::vector<std::string> args;  // the program's own arguments
};

// OPT_STR takes a value; OPT_FLAG none (--help); OPT_BOOL is a switch: bare
// or =yes/no on the command line, yes or no in the environment and the file.
enum optkind { OPT_STR, OPT_FLAG, OPT_BOOL };
struct optdef {
    const char* name;  // without the leading dashes
    optkind kind;
};

// What a runtime adds to the shared options.
struct runtimeoptions {
    const char* runtime;                   // names the default file: kettlekiln/RUNTIME.conf
    std::span<const optdef> own;           // options of this runtime only
    std::span<const char* const> refused;  // other runtimes' options: refused by name
    // Sets one of `own` (value "" for a bare switch) in the runtime's record;
    // false with a message in *err for a bad value.
    bool (*set)(void* record, const std::string& name, const std::string& value, std::string* err);
};

// Parses argv, the environment through getenv and the configuration file
// (--config, KK_CONFIG or $XDG_CONFIG_HOME/kettlekiln/RUNTIME.conf) into the
// shared options *o and, through rt.set, the runtime's record. Returns false
// with a message in *err for a bad command line or a bad file line.
bool parseoptions(int argc, char** argv, const char* (*getenv)(const char*),
                  const runtimeoptions& rt, hostoptions* o, void* record, std::string* err);
// A switch's value: yes, no, true, false, 1, 0 (any case); false for another.
bool flagvalue(const std::string& v, bool* on);

// Appends the bytes of the file at path to *text; false (with errno) when it
// cannot be opened or read, EISDIR for a folder.
bool readwholefile(const std::string& path, std::string* text);
// The reason for errno err, as said after "cannot read FILE: ".
std::string readfailure(int err);
