// kkl150's own options over the shared ones of host/options.h, COMMAND$
// and --help.
#include <cctype>
#include <cstdlib>

#include "hostopts.h"

// Defined false here; nothing in this file changes it.
bool reporttostderr = false;

namespace {
// The options of kkl150 only.
constexpr optdef kkl150options[] = {
    {"frontend", OPT_STR},     {"charset", OPT_STR},        {"adapter", OPT_STR},
    {"scale", OPT_STR},        {"fullscreen", OPT_BOOL},    {"aspect", OPT_STR},
    {"tty-graphics", OPT_STR}, {"integer-scale", OPT_BOOL},
};

// The option setter for kkl150table. It checks the value against this option's fixed list or
// range, stores it in the record, and returns true. On a bad value it writes a message to *err and
// returns false, leaving the field unchanged. A name that matches no branch below changes nothing
// and still returns true.
bool setkkl150option(void* record, const std::string& name, const std::string& v, std::string* err)
{
    // The record is the kkoptions that parsecmdline hands to parseoptions.
    kkoptions* o = static_cast<kkoptions*>(record);
    if (name == "frontend") {
        // Values are compared exactly and case-sensitively, so "SDL" is rejected as an unknown
        // front end.
        if (v != "auto" && v != "sdl" && v != "tty" && v != "stream" && v != "headless") {
            *err = "unknown front end '" + v + "' (auto, sdl, tty, stream or headless)";
            return false;
        }
        o->frontend = v;
    } else if (name == "charset") {
        if (v != "utf8" && v != "raw") {
            *err = "unknown character set '" + v + "' (utf8 or raw)";
            return false;
        }
        o->charset = v;
    } else if (name == "adapter") {
        if (v != "vga" && v != "ega" && v != "cga") {
            *err = "unknown adapter '" + v + "' (vga, ega or cga)";
            return false;
        }
        o->adapter = v;
    } else if (name == "scale") {
        char* end = nullptr;
        // strtol in base 10 skips leading spaces and takes a sign, so " 5" and "+5" both store 5.
        // The check below rejects an empty value, trailing characters ("3x" leaves end on "x") and
        // anything outside 1 to 1000, such as "0". A value too large for long comes back as
        // LONG_MAX and fails the range test.
        long n = std::strtol(v.c_str(), &end, 10);
        // Larger than the screen holds is lowered by the window, with a warning.
        if (v.empty() || *end || n < 1 || n > 1000) {
            *err = "--scale needs a whole number from 1 to 1000";
            return false;
        }
        o->scale = static_cast<int>(n);
    } else if (name == "fullscreen") {
        // Bare on the command line means on.
        if (!v.empty() && !flagvalue(v, &o->fullscreen)) {
            *err = "--fullscreen needs yes or no (true, false, 1, 0), not '" + v + "'";
            return false;
        }
        // An empty value means the option was given bare, so it turns the setting on. A non-empty
        // value was already stored through flagvalue, which received the field's address.
        if (v.empty()) o->fullscreen = true;
    } else if (name == "integer-scale") {
        if (!v.empty() && !flagvalue(v, &o->integerscale)) {
            *err = "--integer-scale needs yes or no (true, false, 1, 0), not '" + v + "'";
            return false;
        }
        // Same rule as for fullscreen: bare means on, and otherwise flagvalue has already written
        // the field.
        if (v.empty()) o->integerscale = true;
    } else if (name == "aspect") {
        if (v != "4:3" && v != "square") {
            *err = "unknown aspect '" + v + "' (4:3 or square)";
            return false;
        }
        o->aspect = v;
    } else if (name == "tty-graphics") {
        if (v != "auto" && v != "sixel" && v != "kitty" && v != "blocks") {
            *err = "unknown terminal graphics '" + v + "' (auto, sixel, kitty or blocks)";
            return false;
        }
        o->ttygraphics = v;
    }
    return true;
}

// Names this program "kkl150" and joins its option list and setter. The third member is left
// empty.
constexpr runtimeoptions kkl150table{"kkl150", kkl150options, {}, setkkl150option};
}  // namespace

bool parsecmdline(int argc, char** argv, const char* (*getenv)(const char*), kkoptions* o,
                  std::string* err)
{
    // o goes in as both record arguments. setkkl150option casts the record it receives back to
    // kkoptions, so both arguments must be that same object.
    return parseoptions(argc, argv, getenv, kkl150table, o, o, err);
}

// Builds the COMMAND$ text. Each argument is followed by a line feed, the whole is cut to 128
// bytes, and then every line feed becomes a space.
std::string commandtext(const std::vector<std::string>& args)
{
    std::string t;
    for (const std::string& a : args) t += a + '\n';
    // Cutting before the replacement means the separators count toward the 128 bytes, and an
    // argument that crosses the limit is cut partway through. For example, {"a", "bc"} gives
    // "a\nbc\n", which turns into "a bc " with a trailing space. No arguments give an empty
    // string.
    if (t.size() > 128) t.resize(128);
    for (char& c : t) {
        if (c == '\n') c = ' ';
    }
    return t;
}

// Returns a string literal, which has static storage, so callers may keep the pointer for the
// whole run.
const char* helptext()
{
    // The value lists shown for --frontend, --charset, --adapter, --aspect and --tty-graphics
    // match the values setkkl150option accepts, as does the 1-to-1000 range implied for --scale. A
    // change to one should be made in both places.
    return "usage: kkl150 [OPTIONS] PROGRAM [ARG ...]\n"
           "Runs a compiled BASIC program file with the DOS runtime.\n"
           "\n"
           "  --frontend=NAME         auto (default), sdl, tty, stream or headless\n"
           "  --keys=SCRIPT           keys typed into the program, in order (see below)\n"
           "  --keys-file=FILE        the same key script, read from FILE\n"
           "  --dump-screen=FILE      at the end, write the text screen to FILE as UTF-8\n"
           "  --dump-attributes=FILE  at the end, write each cell's attribute byte in hex\n"
           "  --screenshot=FILE       at the end, write a PNG picture of the screen\n"
           "  --charset=NAME          utf8 (default) or raw: how stream writes characters\n"
           "  --printer=FILE          append printer output to FILE\n"
           "  --com1=PATH .. --com4=PATH  device behind each serial port name\n"
           "  --drive=D:PATH          map DOS drive D: to a host folder (again for more\n"
           "                          drives; C: is the host root unless mapped; also\n"
           "                          KK_DRIVE_D=PATH)\n"
           "  --timeout=SECONDS       end the run after this much time (exit status 124)\n"
           "  --adapter=NAME          vga (default), ega or cga: the graphics adapter the\n"
           "                          program finds\n"
           "  --sound-log=FILE        write a line per tone: frequency, start tick, ticks\n"
           "  --scale=N               the window's whole scale factor (default: the largest\n"
           "                          that fits the desktop)\n"
           "  --fullscreen[=yes|no]   start the window fullscreen (Alt+Enter toggles)\n"
           "  --aspect=4:3|square     the picture as on a PC monitor (default) or square\n"
           "                          pixels\n"
           "  --integer-scale[=yes|no]\n"
           "                          show the picture at whole factors only, with black\n"
           "                          borders, instead of filling the window\n"
           "  --tty-graphics=WAY      graphics in the terminal: auto (default: sixel or\n"
           "                          kitty when the terminal has it), sixel, kitty, blocks\n"
           "  --speed=N               run at most about N statements a second\n"
           "  --config=FILE           read options from FILE (default:\n"
           "                          $XDG_CONFIG_HOME/kettlekiln/kkl150.conf)\n"
           "  -h, --help              show this text and end\n"
           "  --version               show the version and end\n"
           "\n"
           "Front ends: sdl is a window, tty full screen in the terminal, stream plain text\n"
           "on standard output with keys from standard input, headless shows nothing; auto\n"
           "picks sdl with a display, else tty on a terminal, else stream.\n"
           "Named keys in a script (any case): {Enter} {Tab} {Esc} {Backspace} {Delete}\n"
           "{Insert} {Home} {End} {PgUp} {PgDn} {Left} {Right} {Up} {Down} {Space}\n"
           "{F1}..{F12} {Shift+F1}..{Shift+F12} {Shift+Tab} {Alt+X} {Ctrl+X} {Alt+Enter};\n"
           "also {Escape} {Return} {PageUp} {PageDown} {BS} {Del} {Ins}. {Ctrl+Break} is\n"
           "Ctrl-Break pressed when the program next asks for a key: the run ends with\n"
           "status 130. {{} is a brace and a line end is Enter.\n"
           "Mouse events, in the mouse driver's pixel coordinates (text mode: 8 pixels a\n"
           "column and 8 a row, so row r, column c is x = 8(c-1), y = 8(r-1)): {Move x,y},\n"
           "{Press x,y} and {Release x,y} (left button), {Click x,y} (press, then release),\n"
           "{DoubleClick x,y} (two clicks inside the double-click time), {RightClick x,y};\n"
           "{Wait n} lets n clock ticks (18.2 a second) pass before the next item. Each\n"
           "mouse event is what the program sees at its next read of the mouse; a program\n"
           "waiting for a key takes the events in order until a key comes; INKEY$ returns\n"
           "a key only when a key is the next item.\n"
           "An option's value follows '=' (or comes as the next word, but never the\n"
           "last). Every option can also be set by an environment variable: KK_ and the\n"
           "option's name in upper case with dashes as underscores (KK_FRONTEND,\n"
           "KK_KEYS_FILE, ...); an option on the command line wins. The configuration\n"
           "file holds lines 'name = value' with the long options' names (fullscreen =\n"
           "yes or no, as everywhere); '#' starts a comment; the environment and the\n"
           "command line win over it. A default file that cannot be read is skipped\n"
           "with a warning.\n"
           "KK_NODECODE=1 runs every statement without the decoded fast paths (slower;\n"
           "for checking that both ways give the same results).\n"
           "In the window: Alt+Enter toggles fullscreen, Ctrl+Shift+V types the clipboard's\n"
           "text, Ctrl+Shift+C copies the text screen, Ctrl+Shift+S saves a screenshot\n"
           "(kkl150-001.png, ... in the current folder).\n"
           "Exit status: 0 after a normal end, the error number modulo 256 after a\n"
           "run-time or loading error (235: the file holds no program), 124 after\n"
           "--timeout, 130 after Ctrl-Break, 128 + N after signal N, 2 for a bad\n"
           "command line or a front end that cannot start.\n";
}
