#include <sys/stat.h>

#include <algorithm>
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
    // A folder opens for reading; it holds no text to read.
    struct stat st {};
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        errno = EISDIR;
        return false;
    }
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text->append(chunk, n);
    const bool failed = std::ferror(f);
    const int why = errno;
    std::fclose(f);
    errno = why;
    return !failed;
}

std::string readfailure(int err)
{
    return err == EISDIR ? "it is a folder, not a file" : std::strerror(err);
}

namespace {
// STR takes a value; FLAG none (--help); BOOL is a switch: bare or
// =yes/no on the command line, yes or no in the environment and the file.
enum kind { STR, FLAG, BOOL };
struct optdef {
    const char* name;  // without the leading dashes
    kind k;
};
constexpr optdef optdefs[] = {
    {"frontend", STR},
    {"keys", STR},
    {"keys-file", STR},
    {"dump-screen", STR},
    {"dump-attributes", STR},
    {"screenshot", STR},
    {"charset", STR},
    {"printer", STR},
    {"com1", STR},
    {"com2", STR},
    {"com3", STR},
    {"com4", STR},
    {"timeout", STR},
    {"drive", STR},
    {"adapter", STR},
    {"sound-log", STR},
    {"scale", STR},
    {"fullscreen", BOOL},
    {"aspect", STR},
    {"speed", STR},
    {"tty-graphics", STR},
    {"integer-scale", BOOL},
    {"config", STR},
    {"help", FLAG},
    {"version", FLAG},
};

std::string envname(const char* opt)
{
    std::string e = "KK_";
    for (const char* p = opt; *p; ++p) e += *p == '-' ? '_' : static_cast<char>(std::toupper(*p));
    return e;
}

// A switch's value: yes, no, true, false, 1, 0 (any case).
bool flagvalue(const std::string& v, bool* on)
{
    std::string l;
    for (char c : v) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l == "yes" || l == "true" || l == "1")
        *on = true;
    else if (l == "no" || l == "false" || l == "0")
        *on = false;
    else
        return false;
    return true;
}

const optdef* findoption(const std::string& name)
{
    for (const optdef& d : optdefs) {
        if (name == d.name) return &d;
    }
    return nullptr;
}

// Edit distance ignoring case, a swap of two neighbours counting as one.
size_t editdistance(std::string_view a, std::string_view b)
{
    auto low = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (low(a[i - 1]) != low(b[j - 1]))});
            if (i > 1 && j > 1 && low(a[i - 1]) == low(b[j - 2]) && low(a[i - 2]) == low(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// " (did you mean --NAME?)" for the option nearest to a mistyped name, or
// "" when none is near (a start of one name counts as near it).
std::string didyoumean(std::string_view name, bool dashes)
{
    const optdef* best = nullptr;
    size_t bestd = SIZE_MAX;
    for (const optdef& d : optdefs) {
        std::string_view n = d.name;
        size_t dist = editdistance(name, n);
        if (name.size() >= 3 && n.substr(0, name.size()) == name) dist = 1;
        if (dist < bestd) {
            bestd = dist;
            best = &d;
        }
    }
    if (!best || bestd > std::max<size_t>(2, name.size() / 3)) return {};
    return std::string(" (did you mean ") + (dashes ? "--" : "") + best->name + "?)";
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
        if (v.empty()) o->fullscreen = true;
    } else if (name == "integer-scale") {
        if (!v.empty() && !flagvalue(v, &o->integerscale)) {
            *err = "--integer-scale needs yes or no (true, false, 1, 0), not '" + v + "'";
            return false;
        }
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
        o->drives.emplace_back(static_cast<char>(std::toupper(static_cast<unsigned char>(v[0]))),
                               v.substr(2));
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
// start or after a blank starts a comment. `required` (--config): a file
// that cannot be read is an error. The default path may be missing (no
// options) or unreadable, say under a home folder the user cannot search
// (a warning, and no options); a folder there is an error all the same.
bool readconfig(const std::string& path, bool required, kkoptions* o, std::string* err)
{
    std::string text;
    if (!readwholefile(path, &text)) {
        const int why = errno;
        std::string what = "cannot read the configuration file " + path + ": " + readfailure(why);
        if (!required && why != EISDIR) {
            if (why != ENOENT) o->warnings.push_back(what + "; going on without it");
            return true;
        }
        *err = what;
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
            *err = where;
            err->append("'").append(name).append("' is not an option the file can set");
            if (!def) err->append(didyoumean(name, false));
            return false;
        }
        if (def->k == BOOL && value.empty()) {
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
        if (a == "-h") a = "--help";
        if (a.compare(0, 2, "--") != 0) {
            std::string word = a.substr(1, a.find('=') - 1);
            *err = "unknown option " + a + didyoumean(word, true);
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
            *err = "unknown option --" + name + didyoumean(name, true);
            return false;
        }
        if (def->k == FLAG) {
            if (hasvalue) {
                *err = "--" + name + " takes no value";
                return false;
            }
        } else if (def->k == BOOL) {
            if (hasvalue && value.empty()) {
                err->assign("--")
                    .append(name)
                    .append("= needs yes or no (or give --")
                    .append(name)
                    .append(" alone)");
                return false;
            }
        } else if (!hasvalue) {
            // The value may follow as the next word, but never the last word
            // (that is the program file) nor another option.
            if (i + 2 >= argc || std::string_view(argv[i + 1]).substr(0, 2) == "--") {
                err->assign("--")
                    .append(name)
                    .append(" needs a value: --")
                    .append(name)
                    .append("=VALUE");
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
        if (!dir.empty() && !readconfig(dir + "/kettlekiln/kkl150.conf", false, o, err))
            return false;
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
