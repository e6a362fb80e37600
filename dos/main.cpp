// kkl150: the DOS personality's host. Parses the command line, starts the
// front end, sets the screen defaults, loads and runs the program, and writes
// the end-of-run dumps. Every way the program ends arrives here as rtstop.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "console.h"
#include "controls.h"
#include "core/core.h"
#include "core/dosservices.h"
#include "core/filesave.h"
#include "core/print.h"
#include "failreport.h"
#include "frontends/frontends.h"
#include "host/clock.h"
#include "host/png.h"
#include "host/printer.h"
#include "host/serial.h"
#include "hostopts.h"
#include "outputs.h"
#include "pc/cp437.h"
#include "pc/frontend.h"
#include "pc/graph.h"
#include "pc/keyboard.h"
#include "pc/render.h"
#include "pc/video.h"
#include "sound.h"

#ifndef KK_VERSION
#define KK_VERSION "0.1"
#endif

static void onbreak(int)
{
    pcbreakflag = 1;
    pollrequest.store(1, std::memory_order_relaxed);
    pcwake();
}

// SIGTERM, SIGHUP, SIGQUIT and the other signals that end a process by
// default end the run as Ctrl-Break does (files closed, dumps written, the
// terminal restored), with status 128 + the signal's number.
static void onendsignal(int sig)
{
    pcendbysignal(sig);
    pollrequest.store(1, std::memory_order_relaxed);
}

// Installs the handlers that end the run. Without SA_RESTART: a write
// blocked on a reader that takes nothing returns, so the run can end.
// SIGPIPE is ignored; a broken standard output ends the run through the
// front end instead (status 141).
static void catchsignals()
{
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onbreak;
    sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = onendsignal;
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ,
                    SIGVTALRM, SIGPROF})
        sigaction(sig, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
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

// What the platform saves while the program runs: its files and the printer.
static void savefilesandprinter()
{
    savefiles();
    printerflush();
}

static const char* sysgetenv(const char* name)
{
    return std::getenv(name);
}

// Writes text to the file at path, replacing it; nothing when it cannot be
// created. (stdio rather than the stream classes, which would bring the C++
// locale machinery and its start-up work into every run.)
static void writewhole(const std::string& path, const std::string& text)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// --dump-screen: one UTF-8 line per row, trailing blanks dropped.
static void dumpscreen(const std::string& path)
{
    std::string out;
    for (int r = 0; r < videoshownrows(); ++r) {
        std::string line;
        for (int c = 0; c < videoshowncols(); ++c) appendpcutf8(line, videocellat(r, c).ch);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + '\n';
    }
    writewhole(path, out);
}

// --dump-attributes: two hex digits per cell, one line per row.
static void dumpattributes(const std::string& path)
{
    std::string out;
    char hex[3];
    for (int r = 0; r < videoshownrows(); ++r) {
        for (int c = 0; c < videoshowncols(); ++c) {
            std::snprintf(hex, sizeof hex, "%02X", videocellat(r, c).attr);
            out += hex;
        }
        out += '\n';
    }
    writewhole(path, out);
}

// A window vanishes with the process, and a user who started the program
// from the desktop sees no standard error: after a loader failure the
// window keeps its "Error #n" and gains the reason, until a key or a close.
static void holdloadfailure()
{
    if (!frontend || std::strcmp(frontend->name, "sdl") != 0) return;
    if (lastfailure.number == 0 || lastfailure.pos >= 0 || lastfailure.why.empty()) return;
    reporttext((lastfailure.why + "\n").c_str());
    rtwait();
}

static bool readkeys(const kkoptions& o, std::vector<scriptitem>* keys, std::string* err)
{
    std::string script = o.keys;
    if (!o.keysfile.empty()) {
        std::string text;
        if (!readwholefile(o.keysfile, &text)) {
            *err = "cannot read the key script " + o.keysfile + ": " + readfailure(errno);
            return false;
        }
        script = o.haskeys ? o.keys + text : text;
    }
    return parsekeyscript(script, keys, err);
}

static sdlsettings windowsettings(const kkoptions& o)
{
    sdlsettings s;
    s.scale = o.scale;
    s.fullscreen = o.fullscreen;
    s.square = o.aspect == "square";
    s.integerscale = o.integerscale;
    return s;
}

// Refuses output options whose files could not be written, before anything
// runs; the reason goes to *err.
static bool checkoutputs(const kkoptions& o, std::string* err)
{
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--dump-screen", &o.dumpscreen},
        {"--dump-attributes", &o.dumpattributes},
        {"--screenshot", &o.screenshot},
        {"--printer", &o.printer},
        {"--sound-log", &o.soundlog}};
    for (const auto& [option, path] : outputs) {
        std::string why;
        if (path->empty() || canwriteoutput(*path, &why)) continue;
        *err = std::string("cannot write the ") + option + " file: " + why;
        return false;
    }
    return true;
}

// Standard output leads somewhere its text can be read: a pipe or a file
// (not /dev/null, a socket such as a desktop's log, or no descriptor).
static bool outputreadable()
{
    struct stat st {};
    if (fstat(1, &st) != 0) return false;
    return S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode);
}

static bool startfrontend(const kkoptions& o, bool scripted, std::string* err)
{
    std::string name = o.frontend;
    if (name == "auto") {
        std::string why;
        bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        name = isatty(1) && isatty(0) ? "tty" : "stream";
        if (sdlbuiltin() && display) {
            if (startsdl(windowsettings(o), &why)) return true;
            // Started from a desktop with no terminal, plain text would go
            // where nobody reads it and the program would seem to do nothing.
            if (name == "stream" && !outputreadable()) {
                *err =
                    why +
                    ", and there is no terminal to run in (standard input and output are not one)";
                return false;
            }
            std::fprintf(stderr, "kkl150: %s; %s\n", why.c_str(),
                         name == "tty"
                             ? "using the terminal instead"
                             : "writing plain text to standard output instead (--frontend=stream)");
        }
    }
    if (name == "sdl") return startsdl(windowsettings(o), err);
    if (name == "tty") return startttyfront(o.charset == "raw", !scripted, o.ttygraphics, err);
    if (name == "headless") {
        reporttostderr = true;
        return startheadless(err);
    }
    return startstream(o.charset == "raw", !scripted, err);
}

int main(int argc, char** argv)
{
    fillstandardfds();
    kkoptions o;
    std::string err;
    if (!parsecmdline(argc, argv, sysgetenv, &o, &err)) {
        std::fprintf(stderr, "kkl150: %s\nTry 'kkl150 --help'.\n", err.c_str());
        return 2;
    }
    for (const std::string& w : o.warnings)
        std::fprintf(stderr, "kkl150: warning: %s\n", w.c_str());
    if (o.help) {
        std::fputs(helptext(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("kkl150 %s\n", KK_VERSION);
        return 0;
    }
    std::vector<scriptitem> keys;
    if (!readkeys(o, &keys, &err)) {
        std::fprintf(stderr, "kkl150: %s\n", err.c_str());
        return 2;
    }
    if (!checkoutputs(o, &err)) {
        std::fprintf(stderr, "kkl150: %s\n", err.c_str());
        return 2;
    }
    bool scripted = o.haskeys || !o.keysfile.empty();
    kbreset();
    kbsetscript(std::move(keys));
    videoreset();
    printersetpath(o.printer);
    comdevicepaths = o.com;
    for (const auto& [letter, path] : o.drives) dos_adddrive(letter, path);
    if (!startfrontend(o, scripted, &err)) {
        std::fprintf(stderr, "kkl150: %s\n", err.c_str());
        return 2;
    }
    if (o.adapter == "cga")
        setadapter(GR_CGA, CGAHI);
    else if (o.adapter == "ega")
        setadapter(GR_EGA, EGAHI);
    else
        setadapter(GR_VGA, VGAHI);
    if (!o.soundlog.empty() && !soundlogto(o.soundlog.c_str())) {
        std::fprintf(stderr, "kkl150: cannot write the --sound-log file %s: %s\n",
                     o.soundlog.c_str(), std::strerror(errno));
        return 2;
    }
    if (o.timeout > 0) pcdeadline = monotonicms() + static_cast<int64_t>(o.timeout * 1000);
    pcspeed = o.speed;
    catchsignals();
    pcsavefiles = savefilesandprinter;

    // The run-time tables and the built-in function dispatch, as before any load.
    resetstate();
    // Screen and colour defaults of the DOS host.
    consolereset();
    leftcol = toprow = 1;
    rightcol = 80;
    bottomrow = 25;
    charxsize = charysize = 8;
    buttoncount = 0;
    commands = commandtext(o.args);

    int code = 0;
    // The terminal front end owns the terminal while it runs: what is said
    // on standard error waits until it has handed the terminal back.
    bool holdnotes = frontend && std::strcmp(frontend->name, "tty") == 0;
    try {
        readrt(o.program.c_str(), 0);
        if (!loadwarning.empty() && !holdnotes)
            std::fprintf(stderr, "kkl150: warning: %s\n", loadwarning.c_str());
        if (frontend && frontend->title) {
            std::string name(windowname.data(), strnlen(windowname.data(), windowname.size()));
            frontend->title(name.c_str());
        }
        toprow = 1;
        leftcol = 1;
        execute(0);
        cleanup();
    } catch (const rtstop& s) {
        code = s.code;
        holdloadfailure();
    }

    if (!o.dumpscreen.empty()) dumpscreen(o.dumpscreen);
    if (!o.dumpattributes.empty()) dumpattributes(o.dumpattributes);
    if (!o.screenshot.empty()) {
        screenpicture pic;
        renderscreen(pic, true, false);
        errno = 0;
        if (!writepng(o.screenshot, pic.width, pic.height, pic.pixels))
            std::fprintf(stderr, "kkl150: cannot write the --screenshot file %s: %s\n",
                         o.screenshot.c_str(),
                         errno ? std::strerror(errno) : "the picture could not be made");
    }
    pcfinish();
    if (!loadwarning.empty() && holdnotes)
        std::fprintf(stderr, "kkl150: warning: %s\n", loadwarning.c_str());
    reportfailure(lastfailure);
    printerflush();
    if (!printerok())
        std::fprintf(stderr, "kkl150: cannot write the printer file %s: %s\n", o.printer.c_str(),
                     printerlasterror() ? std::strerror(printerlasterror()) : "the write failed");
    return code & 255;
}
