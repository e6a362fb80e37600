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
#include "host/options.h"
#include "host/printer.h"
#include "host/serial.h"
#include "msgbox.h"
#include "sound.h"
#include "transcript.h"
#include "window.h"
#include "winstate.h"

#ifndef KK_VERSION
// Printed only by --version; a build that defines KK_VERSION replaces this default.
#define KK_VERSION "0.1"
#endif

// main parses the command line into this record and reads every setting from it afterwards, from
// the key script to the end-of-run dumps.
winoptions winopts;

namespace {
// wkkl150's own options; the shared ones are host/options'.
constexpr optdef winowndefs[] = {
    {"frontend", OPT_STR}, {"dump-windows", OPT_STR}, {"transcript", OPT_STR},
    {"display", OPT_STR},  {"fonts", OPT_STR},
};
// Options of kkl150 that have no meaning here: refused by name.
constexpr const char* dosonly[] = {"adapter", "scale",        "fullscreen",   "aspect",
                                   "charset", "tty-graphics", "integer-scale"};

// parseoptions calls this for each option named in winowndefs, with the winoptions record as
// record. A bad value sets *err, leaves the field as it was, and returns false. dump-windows and
// transcript are stored unchecked here; checkoutputs tries them later.
bool setwinoption(void* record, const std::string& name, const std::string& v, std::string* err)
{
    auto* o = static_cast<winoptions*>(record);
    if (name == "frontend") {
        if (v != "auto" && v != "window" && v != "headless") {
            *err = "unknown front end '" + v + "' (auto, window or headless)";
            return false;
        }
        o->frontend = v;
    } else if (name == "dump-windows") {
        o->dumpwindows = v;
    } else if (name == "transcript") {
        o->transcript = v;
    } else if (name == "display") {
        int w = 0, h = 0;
        char x = 0, extra = 0;
        // "1024x768" gives w=1024, x='x', h=768, and sscanf returns 3. "1024x768p" fills extra and
        // returns 4, and "1024" returns 1, so both are refused along with sizes outside 64..16384.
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
    }
    return true;
}

const char* sysgetenv(const char* name)
{
    return std::getenv(name);
}
}  // namespace

bool parsewincmdline(int argc, char** argv, winoptions* o, std::string* err)
{
    // o is passed for both record parameters: the shared options and wkkl150's own land in the
    // same winoptions.
    const runtimeoptions rt{"wkkl150", winowndefs, dosonly, setwinoption};
    return parseoptions(argc, argv, sysgetenv, rt, o, o, err);
}

std::string wincommandtext(const std::vector<std::string>& args)
{
    // One lone "+" is dropped only when it comes first. {"+","a","b"} gives "a b", but
    // {"a","+","b"} keeps it as "a + b".
    size_t first = !args.empty() && args[0] == "+" ? 1 : 0;
    std::string t;
    for (size_t k = first; k < args.size(); ++k) {
        if (k > first) t += ' ';
        t += args[k];
    }
    // Leading blanks and '+' characters of the joined text are cut too, so {"++","x"} gives "++ x"
    // and then "x". No arguments give an empty string.
    size_t start = t.find_first_not_of(" +");
    t = start == std::string::npos ? std::string() : t.substr(start);
    // COMMAND$ never holds more than 128 bytes; anything past that is dropped.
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
        // F_GETFD fails with EBADF only for a closed descriptor. An open one, or any other
        // failure, is left alone.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // open takes the lowest free descriptor, which is usually fd itself because the lower ones
        // were filled on earlier turns. dup2 covers the case where it is not.
        if (got >= 0 && got != fd) {
            dup2(got, fd);
            close(got);
        }
    }
}

static bool readscript(const winoptions& o, std::vector<winitem>* items, std::string* err)
{
    // With --keys only, the script is that text. With --keys-file, the file's text follows any
    // --keys text.
    std::string script = o.keys;
    if (!o.keysfile.empty()) {
        std::string text;
        if (!readwholefile(o.keysfile, &text)) {
            *err = "cannot read the key script " + o.keysfile + ": " + readfailure(errno);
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
    // Every path here is also written at the end of the run or during it. An empty path means the
    // option was not given.
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--dump-screen", &o.dumpscreen}, {"--dump-attributes", &o.dumpattributes},
        {"--screenshot", &o.screenshot},  {"--dump-windows", &o.dumpwindows},
        {"--transcript", &o.transcript},  {"--printer", &o.printer},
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
    // The two values are stored high byte first and read as signed 16-bit. Bytes 00 08 00 10 give
    // w=8, h=16.
    if (std::fseek(f, 19697, SEEK_SET) == 0 && std::fread(b, 1, 4, f) == 4) {
        *w = static_cast<int16_t>(b[0] << 8 | b[1]);
        *h = static_cast<int16_t>(b[2] << 8 | b[3]);
    }
    std::fclose(f);
}

int main(int argc, char** argv)
{
    // This must come before any file or window is opened, so later opens cannot land on 0, 1 or 2.
    fillstandardfds();
    std::string err;
    winoptions& o = winopts;
    // A bad command line exits with 2 before help or version is looked at, and after the message.
    if (!parsewincmdline(argc, argv, &o, &err)) {
        std::fprintf(stderr, "wkkl150: %s\nTry 'wkkl150 --help'.\n", err.c_str());
        return 2;
    }
    for (const std::string& w : o.warnings)
        std::fprintf(stderr, "wkkl150: warning: %s\n", w.c_str());
    if (o.help) {
        std::fputs(winhelptext(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("wkkl150 %s\n", KK_VERSION);
        return 0;
    }
    std::vector<winitem> items;
    // The script is parsed and the outputs tried before Qt starts, so these faults end with status
    // 2 and no window ever opens.
    if (!readscript(o, &items, &err) || !checkoutputs(o, &err)) {
        std::fprintf(stderr, "wkkl150: %s\n", err.c_str());
        return 2;
    }
    if (!winstartqt(argc, argv, o.frontend, &err)) {
        std::fprintf(stderr, "wkkl150: %s\n", err.c_str());
        return 2;
    }
    // The flag is true whenever a script was given, even an empty --keys, as distinct from no
    // script at all.
    winsetscript(std::move(items), o.haskeys || !o.keysfile.empty());
    if (!o.transcript.empty() && !transcriptopen(o.transcript, &err)) {
        std::fprintf(stderr, "wkkl150: cannot write the --transcript file: %s\n", err.c_str());
        return 2;
    }
    // The printer and serial paths are only recorded here. Empty ones are passed on as they are.
    printersetpath(o.printer);
    comdevicepaths = o.com;
    if (!o.soundlog.empty() && !soundlogto(o.soundlog.c_str())) {
        std::fprintf(stderr, "wkkl150: cannot write the --sound-log file %s: %s\n",
                     o.soundlog.c_str(), std::strerror(errno));
        return 2;
    }
    // Each --drive mapping is registered before the program loads, so the loader and the program
    // both see them.
    for (const auto& [letter, path] : o.drives) dos_adddrive(letter, path);
    winarmexits(o.timeout);

    // WINMAIN's defaults, then the program.
    resetstate();
    // The host defaults are reset after the core state, and COMMAND$ is set only after both.
    winhostreset();
    commands = wincommandtext(o.args);

    int code = 0;
    try {
        int cellw = 0, cellh = 0;
        // The cell record is read straight from the file before readrt loads it. A short or
        // unreadable file gives 0, 0.
        readcellrecord(o.program, &cellw, &cellh);
        readrt(o.program.c_str(), 0);
        if (!loadwarning.empty())
            std::fprintf(stderr, "wkkl150: warning: %s\n", loadwarning.c_str());
        // The window is created only after a successful load, so a loader error's box has no
        // owner.
        wincreatewindow(cellw, cellh);
        // cleanup runs only when execute returns without throwing. Then code stays 0.
        execute(0);
        cleanup();
    } catch (const rtstop& s) {
        // Every way the run ends, whether error, timeout, Ctrl-Break or close, arrives as rtstop
        // carrying its exit status.
        code = s.code;
    }

    // The dumps and the printer flush run on every path out of the try block, the error ends
    // included.
    writeenddumps(o);
    printerflush();
    if (!printerok())
        std::fprintf(stderr, "wkkl150: cannot write the printer file %s: %s\n", o.printer.c_str(),
                     printerlasterror() ? std::strerror(printerlasterror()) : "the write failed");
    winclosewindow();
    // The status is folded into 0..255 as the help text promises. Error 300, for example, exits
    // with 44.
    return code & 255;
}
