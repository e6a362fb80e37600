// wkkl150: the Windows personality's host. Parses the command line, loads
// the program, opens the main window (a real one, or the same widgets on
// Qt's offscreen platform), runs the program and writes the end-of-run
// dumps. Every way the program ends arrives here as rtstop.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "core/dosservices.h"
#include "core/personality.h"
#include "dumps.h"
#include "host.h"
#include "msgbox.h"
#include "host/printer.h"
#include "host/serial.h"
#include "sound.h"
#include "transcript.h"
#include "window.h"
#include "winstate.h"

#ifndef KK_VERSION
#define KK_VERSION "0.1"
#endif

winoptions winopts;

namespace {
enum kind { STR, FLAG };
struct optdef {
    const char* name;
    kind k;
};
constexpr optdef optdefs[] = {
    {"frontend", STR},    {"keys", STR},      {"keys-file", STR},     {"dump-screen", STR},
    {"dump-attributes", STR}, {"screenshot", STR}, {"dump-windows", STR}, {"transcript", STR},
    {"display", STR},     {"fonts", STR},     {"printer", STR},       {"com1", STR},
    {"com2", STR},        {"com3", STR},      {"com4", STR},          {"drive", STR},
    {"sound-log", STR},   {"speed", STR},     {"timeout", STR},       {"config", STR},
    {"help", FLAG},       {"version", FLAG},
};
// Options of kkl150 that have no meaning here: refused by name.
constexpr const char* dosonly[] = {"adapter", "scale", "fullscreen", "aspect", "charset",
                                   "tty-graphics", "integer-scale"};

std::string envname(const char* opt)
{
    std::string e = "KK_";
    for (const char* p = opt; *p; ++p) e += *p == '-' ? '_' : static_cast<char>(std::toupper(*p));
    return e;
}

const optdef* findoption(const std::string& name)
{
    for (const optdef& d : optdefs) {
        if (name == d.name) return &d;
    }
    return nullptr;
}

bool isdosonly(const std::string& name)
{
    for (const char* d : dosonly) {
        if (name == d) return true;
    }
    return false;
}

bool readtext(const std::string& path, std::string* text)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text->append(chunk, n);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) errno = EIO;
    return !failed;
}

bool setoption(winoptions* o, const std::string& name, const std::string& v, std::string* err)
{
    if (name == "frontend") {
        if (v != "auto" && v != "window" && v != "headless") {
            *err = "unknown front end '" + v + "' (auto, window or headless)";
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
    } else if (name == "dump-windows") {
        o->dumpwindows = v;
    } else if (name == "transcript") {
        o->transcript = v;
    } else if (name == "display") {
        int w = 0, h = 0;
        char x = 0, extra = 0;
        if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') ||
            w < 64 || h < 64 || w > 16384 || h > 16384) {
            *err = "--display needs WIDTHxHEIGHT, each from 64 to 16384 (for example 1024x768)";
            return false;
        }
        o->displayw = w;
        o->displayh = h;
    } else if (name == "fonts") {
        if (v != "fixed" && v != "system") {
            *err = "unknown font source '" + v + "' (fixed or system)";
            return false;
        }
        o->fonts = v;
    } else if (name == "printer") {
        o->printer = v;
    } else if (name.size() == 4 && name.compare(0, 3, "com") == 0) {
        o->com[name[3] - '1'] = v;
    } else if (name == "drive") {
        if (v.size() < 3 || v[1] != ':' || !std::isalpha(static_cast<unsigned char>(v[0]))) {
            *err = "--drive needs LETTER:PATH, for example D:/home/ann/data";
            return false;
        }
        o->drives.emplace_back(static_cast<char>(std::toupper(static_cast<unsigned char>(v[0]))),
                               v.substr(2));
    } else if (name == "sound-log") {
        o->soundlog = v;
    } else if (name == "speed") {
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end || n < 1 || n > 1000000000) {
            *err = "--speed needs a number of statements a second, at least 1";
            return false;
        }
        o->speed = n;
    } else if (name == "timeout") {
        char* end = nullptr;
        double t = std::strtod(v.c_str(), &end);
        if (v.empty() || *end || !(t > 0) || t > 1e9) {
            *err = "--timeout needs a positive number of seconds";
            return false;
        }
        o->timeout = t;
    } else if (name == "config") {
        o->config = v;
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

// The option file: lines `name = value`, `#` at a line's start or after a
// blank starts a comment. The default file may be missing.
bool readconfig(const std::string& path, bool required, winoptions* o, std::string* err)
{
    std::string text;
    if (!readtext(path, &text)) {
        const int why = errno;
        std::string what = "cannot read the configuration file " + path + ": " + std::strerror(why);
        if (!required) {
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
        if (!def || def->k == FLAG || name == "config") {
            *err = where + "'" + name + "' is not an option the file can set";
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

bool parsewincmdline(int argc, char** argv, winoptions* o, std::string* err)
{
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
        if (isdosonly(name)) {
            *err = "--" + name + " is an option of kkl150 only";
            return false;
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
            // The value may follow as the next word, but never the last word
            // (that is the program file) nor another option.
            if (i + 2 >= argc || std::string_view(argv[i + 1]).substr(0, 2) == "--") {
                *err = "--" + name + " needs a value: --" + name + "=VALUE";
                return false;
            }
            value = argv[++i];
        }
        if (name == "config") configpath = value;
        given.emplace_back(name, value);
    }
    const char* envconfig = std::getenv("KK_CONFIG");
    if (configpath.empty() && envconfig && *envconfig) configpath = envconfig;
    if (!configpath.empty()) {
        if (!readconfig(configpath, true, o, err)) return false;
    } else {
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        std::string dir = xdg && *xdg ? xdg : home && *home ? std::string(home) + "/.config" : "";
        if (!dir.empty() && !readconfig(dir + "/kettlekiln/wkkl150.conf", false, o, err))
            return false;
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string var = std::string("KK_DRIVE_") + letter;
        const char* v = std::getenv(var.c_str());
        if (v && *v && !setoption(o, "drive", std::string(1, letter) + ":" + v, err)) {
            *err = var + ": " + *err;
            return false;
        }
    }
    for (const optdef& d : optdefs) {
        std::string_view name = d.name;
        if (name == "drive" || d.k == FLAG || name == "config") continue;
        const char* v = std::getenv(envname(d.name).c_str());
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
    // The program file is its own argument, whatever it holds ("+" included).
    o->program = argv[i++];
    for (; i < argc; ++i) o->args.emplace_back(argv[i]);
    return true;
}

std::string wincommandtext(const std::vector<std::string>& args)
{
    size_t first = !args.empty() && args[0] == "+" ? 1 : 0;
    std::string t;
    for (size_t k = first; k < args.size(); ++k) {
        if (k > first) t += ' ';
        t += args[k];
    }
    size_t start = t.find_first_not_of(" +");
    t = start == std::string::npos ? std::string() : t.substr(start);
    if (t.size() > 128) t.resize(128);
    return t;
}

const char* winhelptext()
{
    return "usage: wkkl150 [OPTIONS] PROGRAM [+] [ARG ...]\n"
           "Runs a compiled BASIC program file with the Windows runtime, in a window.\n"
           "\n"
           "  --frontend=NAME         auto (default: a window when a display can be opened),\n"
           "                          window, or headless (the same window, not shown)\n"
           "  --keys=SCRIPT           keys and window actions, in order (see below)\n"
           "  --keys-file=FILE        the same script, read from FILE\n"
           "  --dump-screen=FILE      at the end, the character memory as UTF-8 text\n"
           "  --dump-attributes=FILE  at the end, each cell's colour word in hex\n"
           "  --screenshot=FILE       at the end, a PNG of the window's client area\n"
           "  --dump-windows=FILE     at the end, the windows and controls, one a line\n"
           "  --transcript=FILE       the console's output as plain text\n"
           "  --display=WxH           headless: the screen the program sees (1024x768)\n"
           "  --fonts=fixed|system    where created fonts come from\n"
           "  --printer=FILE          append printer output to FILE\n"
           "  --com1=PATH .. --com4=PATH  device behind each serial port name\n"
           "  --drive=D:PATH          map DOS drive D: to a host folder\n"
           "  --sound-log=FILE        write a line per tone: frequency, start tick, ticks\n"
           "  --speed=N               run at most about N statements a second\n"
           "  --timeout=SECONDS       end the run after this much time (exit status 124)\n"
           "  --config=FILE           read options from FILE (default:\n"
           "                          $XDG_CONFIG_HOME/kettlekiln/wkkl150.conf)\n"
           "  -h, --help              show this text and end\n"
           "  --version               show the version and end\n"
           "\n"
           "COMMAND$ is the arguments after the program joined by blanks, after one lone\n"
           "'+' that follows the program.\n"
           "Script: plain characters and named keys as for kkl150 ({Enter} {F1} {Ctrl+Home}\n"
           "...), mouse items in client pixels, and the window's own items: {Close}\n"
           "{Expose} {Minimize} {Restore} {Resize W,H} {MoveWindow X,Y} {Deactivate}\n"
           "{Activate}. Alt keys reach no program; {Ctrl+Break} ends the run (130).\n"
           "Exit status: 0 after a normal end, the error number modulo 256 after a\n"
           "run-time or loading error, 124 after --timeout, 130 after Ctrl-Break,\n"
           "128 + N after signal N, 2 for a bad command line.\n";
}

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file opened later takes the place of standard input, output or error.
static void fillstandardfds()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got >= 0 && got != fd) {
            dup2(got, fd);
            close(got);
        }
    }
}

static bool readscript(const winoptions& o, std::vector<winitem>* items, std::string* err)
{
    std::string script = o.keys;
    if (!o.keysfile.empty()) {
        std::string text;
        if (!readtext(o.keysfile, &text)) {
            *err = "cannot read the key script " + o.keysfile + ": " + std::strerror(errno);
            return false;
        }
        script = o.haskeys ? o.keys + text : text;
    }
    return parsewinscript(script, items, err);
}

// Output files are checked before anything runs: one that cannot be
// written is a bad command line.
static bool checkoutputs(const winoptions& o, std::string* err)
{
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--dump-screen", &o.dumpscreen},   {"--dump-attributes", &o.dumpattributes},
        {"--screenshot", &o.screenshot},    {"--dump-windows", &o.dumpwindows},
        {"--transcript", &o.transcript},    {"--printer", &o.printer},
        {"--sound-log", &o.soundlog}};
    for (const auto& [option, path] : outputs) {
        if (path->empty()) continue;
        // Opened for appending so that nothing is lost; removed again when
        // the check made it.
        bool existed = access(path->c_str(), F_OK) == 0;
        FILE* f = std::fopen(path->c_str(), "ab");
        if (!f) {
            *err = std::string("cannot write the ") + option + " file " + *path + ": " +
                   std::strerror(errno);
            return false;
        }
        std::fclose(f);
        if (!existed) unlink(path->c_str());
    }
    return true;
}

// The image's character cell record (its first 4 bytes), read on a fresh
// load only; 0, 0 when the file is too short to hold it.
static void readcellrecord(const std::string& path, int* w, int* h)
{
    *w = *h = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    uint8_t b[4];
    if (std::fseek(f, 19697, SEEK_SET) == 0 && std::fread(b, 1, 4, f) == 4) {
        *w = static_cast<int16_t>(b[0] << 8 | b[1]);
        *h = static_cast<int16_t>(b[2] << 8 | b[3]);
    }
    std::fclose(f);
}

int main(int argc, char** argv)
{
    fillstandardfds();
    std::string err;
    winoptions& o = winopts;
    if (!parsewincmdline(argc, argv, &o, &err)) {
        std::fprintf(stderr, "wkkl150: %s\nTry 'wkkl150 --help'.\n", err.c_str());
        return 2;
    }
    for (const std::string& w : o.warnings) std::fprintf(stderr, "wkkl150: warning: %s\n", w.c_str());
    if (o.help) {
        std::fputs(winhelptext(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("wkkl150 %s\n", KK_VERSION);
        return 0;
    }
    std::vector<winitem> items;
    if (!readscript(o, &items, &err) || !checkoutputs(o, &err)) {
        std::fprintf(stderr, "wkkl150: %s\n", err.c_str());
        return 2;
    }
    if (!winstartqt(argc, argv, o.frontend, &err)) {
        std::fprintf(stderr, "wkkl150: %s\n", err.c_str());
        return 2;
    }
    winsetscript(std::move(items), o.haskeys || !o.keysfile.empty());
    if (!o.transcript.empty() && !transcriptopen(o.transcript, &err)) {
        std::fprintf(stderr, "wkkl150: cannot write the --transcript file: %s\n", err.c_str());
        return 2;
    }
    printersetpath(o.printer);
    comdevicepaths = o.com;
    if (!o.soundlog.empty() && !soundlogto(o.soundlog.c_str())) {
        std::fprintf(stderr, "wkkl150: cannot write the --sound-log file %s: %s\n",
                     o.soundlog.c_str(), std::strerror(errno));
        return 2;
    }
    for (const auto& [letter, path] : o.drives) dos_adddrive(letter, path);
    winarmexits(o.timeout);

    // WINMAIN's defaults (rule 3), then the program.
    resetstate();
    winhostreset();
    commands = wincommandtext(o.args);

    int code = 0;
    try {
        int cellw = 0, cellh = 0;
        readcellrecord(o.program, &cellw, &cellh);
        readrt(o.program.c_str(), 0);
        if (!loadwarning.empty()) std::fprintf(stderr, "wkkl150: warning: %s\n", loadwarning.c_str());
        wincreatewindow(cellw, cellh);
        execute(0);
        cleanup();
    } catch (const rtstop& s) {
        code = s.code;
    }

    writeenddumps(o);
    printerflush();
    if (!printerok())
        std::fprintf(stderr, "wkkl150: cannot write the printer file %s: %s\n", o.printer.c_str(),
                     printerlasterror() ? std::strerror(printerlasterror()) : "the write failed");
    winclosewindow();
    return code & 255;
}
