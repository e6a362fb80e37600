#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "hostopts.h"

bool reporttostderr = false;

bool readwholefile(const std::string& path, std::string* text)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text->append(chunk, n);
    std::fclose(f);
    return true;
}

namespace {
enum kind { STR, FLAG };
struct optdef {
    const char* name;  // without the leading dashes
    kind k;
};
constexpr optdef optdefs[] = {
    {"frontend", STR},   {"keys", STR},       {"keys-file", STR}, {"dump-screen", STR},
    {"dump-attributes", STR}, {"screenshot", STR}, {"charset", STR}, {"printer", STR},
    {"com1", STR},       {"com2", STR},       {"com3", STR},      {"com4", STR},
    {"timeout", STR},    {"drive", STR},      {"adapter", STR},   {"sound-log", STR},
    {"scale", STR},      {"fullscreen", FLAG}, {"aspect", STR},   {"speed", STR},
    {"config", STR},     {"help", FLAG},      {"version", FLAG},
};

std::string envname(const char* opt)
{
    std::string e = "KK_";
    for (const char* p = opt; *p; ++p) e += *p == '-' ? '_' : static_cast<char>(std::toupper(*p));
    return e;
}

// A flag's value in the environment or the file: yes, no, true, false, 1, 0.
bool flagvalue(const std::string& v, bool* on)
{
    std::string l;
    for (char c : v) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l == "yes" || l == "true" || l == "1") *on = true;
    else if (l == "no" || l == "false" || l == "0") *on = false;
    else return false;
    return true;
}

const optdef* findoption(const std::string& name)
{
    for (const optdef& d : optdefs) {
        if (name == d.name) return &d;
    }
    return nullptr;
}

bool setoption(kkoptions* o, const std::string& name, const std::string& v, std::string* err)
{
    if (name == "frontend") {
        if (v != "auto" && v != "sdl" && v != "tty" && v != "stream" && v != "headless") {
            *err = "unknown front end '" + v + "' (auto, sdl, tty, stream or headless)";
            return false;
        }
        o->frontend = v;
    } else if (name == "keys") {
        o->keys = v;
        o->haskeys = true;
    } else if (name == "keys-file") {
        o->keysfile = v;
    } else if (name == "dump-screen") {
        o->dumpscreen = v;
    } else if (name == "dump-attributes") {
        o->dumpattributes = v;
    } else if (name == "screenshot") {
        o->screenshot = v;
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
    } else if (name == "sound-log") {
        o->soundlog = v;
    } else if (name == "scale") {
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end || n < 1 || n > 16) {
            *err = "--scale needs a whole number from 1 to 16";
            return false;
        }
        o->scale = static_cast<int>(n);
    } else if (name == "fullscreen") {
        // Given bare on the command line; yes or no in the environment and the file.
        if (!v.empty() && !flagvalue(v, &o->fullscreen)) {
            *err = "--fullscreen needs yes or no (true, false, 1, 0)";
            return false;
        }
        if (v.empty()) o->fullscreen = true;
    } else if (name == "aspect") {
        if (v != "4:3" && v != "square") {
            *err = "unknown aspect '" + v + "' (4:3 or square)";
            return false;
        }
        o->aspect = v;
    } else if (name == "speed") {
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end || n < 1 || n > 1000000000) {
            *err = "--speed needs a number of statements a second, at least 1";
            return false;
        }
        o->speed = n;
    } else if (name == "config") {
        o->config = v;
    } else if (name == "printer") {
        o->printer = v;
    } else if (name.size() == 4 && name.compare(0, 3, "com") == 0) {
        o->com[name[3] - '1'] = v;
    } else if (name == "drive") {
        // D:PATH maps drive D to a host folder; the option may be given again.
        if (v.size() < 3 || v[1] != ':' || !std::isalpha(static_cast<unsigned char>(v[0]))) {
            *err = "--drive needs LETTER:PATH, for example D:/home/ann/data";
            return false;
        }
        o->drives.emplace_back(static_cast<char>(std::toupper(static_cast<unsigned char>(v[0]))), v.substr(2));
    } else if (name == "timeout") {
        char* end = nullptr;
        double t = std::strtod(v.c_str(), &end);
        if (v.empty() || *end || !(t > 0) || t > 1e9) {
            *err = "--timeout needs a positive number of seconds";
            return false;
        }
        o->timeout = t;
    } else if (name == "help") {
        o->help = true;
    } else if (name == "version") {
        o->version = true;
    }
    return true;
}

std::string trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Applies the option file at path: lines `name = value`, `#` at a line's
// start or after a blank starts a comment. `required`: a missing file is an
// error (--config) rather than no options (the default path).
bool readconfig(const std::string& path, bool required, kkoptions* o, std::string* err)
{
    std::string text;
    if (!readwholefile(path, &text)) {
        if (!required && errno == ENOENT) return true;
        *err = "cannot read the configuration file " + path + ": " + std::strerror(errno);
        return false;
    }
    int lineno = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineno;
        for (size_t h = line.find('#'); h != std::string::npos; h = line.find('#', h + 1)) {
            if (h == 0 || line[h - 1] == ' ' || line[h - 1] == '\t') {
                line.resize(h);
                break;
            }
        }
        line = trimmed(line);
        if (line.empty()) continue;
        std::string where = path + ":" + std::to_string(lineno) + ": ";
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            *err = where + "expected name = value";
            return false;
        }
        std::string name = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
        const optdef* def = findoption(name);
        if (!def || name == "help" || name == "version" || name == "config") {
            *err = where + "'" + name + "' is not an option the file can set";
            return false;
        }
        if (def->k == FLAG && value.empty()) {
            *err = where + name + " needs yes or no";
            return false;
        }
        if (!setoption(o, name, value, err)) {
            *err = where + *err;
            return false;
        }
    }
    return true;
}
}  // namespace

bool parsecmdline(int argc, char** argv, const char* (*getenv)(const char*), kkoptions* o,
                  std::string* err)
{
    // The command line first, into (name, value) pairs: it names the
    // option file, and is applied last so that it wins.
    std::vector<std::pair<std::string, std::string>> given;
    std::string configpath;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a.size() < 2 || a[0] != '-') break;
        if (a.compare(0, 2, "--") != 0) {
            *err = "unknown option " + a;
            return false;
        }
        std::string name = a.substr(2), value;
        bool hasvalue = false;
        if (size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasvalue = true;
        }
        const optdef* def = findoption(name);
        if (!def) {
            *err = "unknown option --" + name;
            return false;
        }
        if (def->k == FLAG) {
            if (hasvalue) {
                *err = "--" + name + " takes no value";
                return false;
            }
        } else if (!hasvalue) {
            if (i + 1 >= argc) {
                *err = "--" + name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (name == "config") configpath = value;
        given.emplace_back(name, value);
    }
    const char* envconfig = getenv ? getenv("KK_CONFIG") : nullptr;
    if (configpath.empty() && envconfig && *envconfig) configpath = envconfig;
    if (!configpath.empty()) {
        if (!readconfig(configpath, true, o, err)) return false;
    } else if (getenv) {
        // $XDG_CONFIG_HOME/kettlekiln/kkl150.conf, ~/.config when unset.
        const char* xdg = getenv("XDG_CONFIG_HOME");
        const char* home = getenv("HOME");
        std::string dir = xdg && *xdg ? xdg : home && *home ? std::string(home) + "/.config" : "";
        if (!dir.empty() && !readconfig(dir + "/kettlekiln/kkl150.conf", false, o, err)) return false;
    }
    // Then the environment. Drives come from KK_DRIVE_A .. KK_DRIVE_Z, each
    // holding a PATH.
    for (char letter = 'A'; getenv && letter <= 'Z'; ++letter) {
        std::string var = std::string("KK_DRIVE_") + letter;
        const char* v = getenv(var.c_str());
        if (v && *v && !setoption(o, "drive", std::string(1, letter) + ":" + v, err)) {
            *err = var + ": " + *err;
            return false;
        }
    }
    for (const optdef& d : optdefs) {
        std::string_view name = d.name;
        if (name == "drive" || name == "help" || name == "version") continue;
        const char* v = getenv ? getenv(envname(d.name).c_str()) : nullptr;
        if (v && *v && !setoption(o, d.name, v, err)) {
            *err = envname(d.name) + ": " + *err;
            return false;
        }
    }
    for (const auto& [name, value] : given) {
        if (!setoption(o, name, value, err)) return false;
    }
    if (o->help || o->version) return true;
    if (i >= argc) {
        *err = "no program file given";
        return false;
    }
    o->program = argv[i++];
    for (; i < argc; ++i) o->args.emplace_back(argv[i]);
    return true;
}

std::string commandtext(const std::vector<std::string>& args)
{
    std::string t;
    for (const std::string& a : args) t += a + '\n';
    if (t.size() > 128) t.resize(128);
    for (char& c : t) {
        if (c == '\n') c = ' ';
    }
    return t;
}

const char* helptext()
{
    return "usage: kkl150 [OPTIONS] PROGRAM [ARG ...]\n"
           "Runs a compiled BASIC program file with the DOS runtime.\n"
           "\n"
           "  --frontend=NAME         auto (default), sdl, tty, stream or headless\n"
           "  --keys=SCRIPT           keys typed into the program, in order (see below)\n"
           "  --keys-file=FILE        the same key script, read from FILE\n"
           "  --dump-screen=FILE      at the end, write the text screen to FILE as UTF-8\n"
           "  --dump-attributes=FILE  at the end, write each cell's attribute byte in hex\n"
           "  --screenshot=FILE       at the end, write a PNG picture of the screen\n"
           "  --charset=NAME          utf8 (default) or raw: how the stream front end writes\n"
           "  --printer=FILE          append printer output to FILE\n"
           "  --com1=PATH .. --com4=PATH  device behind each serial port name\n"
           "  --drive=D:PATH          map DOS drive D: to a host folder (again for more drives;\n"
           "                          C: is the host root unless mapped; also KK_DRIVE_D=PATH)\n"
           "  --timeout=SECONDS       end the run after this much time (exit status 124)\n"
           "  --adapter=NAME          vga (default), ega or cga: the graphics adapter the\n"
           "                          program finds\n"
           "  --sound-log=FILE        write a line per tone: frequency, start tick, ticks\n"
           "  --scale=N               the window's whole scale factor (default: the largest\n"
           "                          that fits the desktop)\n"
           "  --fullscreen            start the window fullscreen (Alt+Enter toggles)\n"
           "  --aspect=4:3|square     the picture as on a PC monitor (default) or square pixels\n"
           "  --speed=N               run at most about N statements a second\n"
           "  --config=FILE           read options from FILE (default:\n"
           "                          $XDG_CONFIG_HOME/kettlekiln/kkl150.conf)\n"
           "  --help                  show this text and end\n"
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
           "Every option can also be set by an environment variable: KK_ and the option's\n"
           "name in upper case with dashes as underscores (KK_FRONTEND, KK_KEYS_FILE, ...);\n"
           "an option on the command line wins. The configuration file holds lines\n"
           "'name = value' with the long options' names (fullscreen = yes or no); '#'\n"
           "starts a comment; the environment and the command line win over it.\n"
           "KK_NODECODE=1 runs every statement without the decoded fast paths (slower;\n"
           "for checking that both ways give the same results).\n"
           "In the window: Alt+Enter toggles fullscreen, Ctrl+Shift+V types the clipboard's\n"
           "text, Ctrl+Shift+C copies the text screen, Ctrl+Shift+S saves a screenshot\n"
           "(kkl150-001.png, ... in the current folder).\n"
           "Exit status: 0 after a normal end, the error number modulo 256 after a\n"
           "run-time or loading error, 124 after --timeout, 130 after Ctrl-Break,\n"
           "2 for a bad command line.\n";
}
