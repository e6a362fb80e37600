// The SDL front end: the screen in a resizable window, scaled by whole
// numbers when they fit: the text screen with a blinking cursor and blinking
// characters, graphics modes at their own resolution in the current palette,
// rows repeated to the 4:3 of a PC monitor (or square pixels). Keys mapped to
// PC key codes; BEEP and SOUND as a square wave. Closing the window ends the
// program (with clean-up); Ctrl+Break or Ctrl+C is Ctrl-Break. Keys of the
// window itself: Alt+Enter fullscreen, Ctrl+Shift+V paste, Ctrl+Shift+C copy
// the text screen, Ctrl+Shift+S a numbered screenshot.
//
// The SDL library is loaded when the window is asked for, not when kkl150
// starts: linking it would load some fifty libraries (X11, Wayland, sound
// servers) into every run, doubling the start-up time and the memory of a
// program that only prints to a pipe.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "frontends.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/png.h"
#include "pc/render.h"
#include "pc/video.h"

namespace {
// The SDL functions this front end calls, resolved from the library at run time.
#define KK_SDL_FUNCS(X) X(CloseAudioDevice) X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(Delay) X(DestroyRenderer) X(DestroyTexture) X(DestroyWindow) X(GetClipboardText) X(GetCurrentVideoDriver) X(GetDisplayBounds) X(GetDisplayUsableBounds) X(GetError) X(GetModState) X(GetRendererOutputSize) X(GetWindowDisplayIndex) X(GetWindowFlags) X(GetWindowPosition) X(GetWindowSize) X(RaiseWindow) X(Init) X(InitSubSystem) X(OpenAudioDevice) X(PauseAudioDevice) X(PollEvent) X(Quit) X(RenderClear) X(RenderCopy) X(RenderPresent) X(SetError) X(SetHint) X(SetRenderDrawColor) X(SetClipboardText) X(SetTextureScaleMode) X(SetWindowBordered) X(SetWindowFullscreen) X(SetWindowMinimumSize) X(SetWindowPosition) X(SetWindowSize) X(SetWindowTitle) X(StartTextInput) X(UpdateTexture) X(WaitEventTimeout) X(free) X(getenv)
struct sdlapi {
#define KK_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
    KK_SDL_FUNCS(KK_SDL_MEMBER)
#undef KK_SDL_MEMBER
};
sdlapi sdl;

bool loadsdl(std::string* err)
{
    static void* lib = nullptr;
    if (lib) return true;
    void* h = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        *err = std::string("cannot load the SDL2 library: ") + dlerror();
        return false;
    }
    sdlapi a;
    bool ok = true;
#define KK_SDL_LOAD(name)                                                \
    a.name = reinterpret_cast<decltype(a.name)>(dlsym(h, "SDL_" #name)); \
    ok = ok && a.name;
    KK_SDL_FUNCS(KK_SDL_LOAD)
#undef KK_SDL_LOAD
    if (!ok) {
        *err = "the SDL2 library lacks a function this front end needs";
        dlclose(h);
        return false;
    }
    sdl = a;
    lib = h;
    return true;
}
}  // namespace

namespace {
sdlsettings settings;
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int texturew = 0, textureh = 0;  // its size: the picture as shown at scale 1
screenpicture picture;
std::vector<uint32_t> shownrows;  // the picture's rows repeated to its shown height
std::deque<uint16_t> pasted;      // keys of a paste still waiting for room in the buffer
SDL_AudioDeviceID audio = 0;
bool audiotried = false;
std::atomic<int> tonehz{0};         // continuous tone (SOUND), 0 for none
std::atomic<int> beepsamples{0};    // samples of the BEEP still to play
int phase = 0;
constexpr int samplerate = 22050;
constexpr int blinkms = 267;        // about the PC's blink rate

void audiocallback(void*, Uint8* stream, int len)
{
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    int n = len / 2;
    for (int i = 0; i < n; ++i) {
        int hz = 0;
        if (beepsamples.load(std::memory_order_relaxed) > 0) {
            hz = 880;
            beepsamples.fetch_sub(1, std::memory_order_relaxed);
        } else {
            hz = tonehz.load(std::memory_order_relaxed);
        }
        if (hz <= 0) {
            out[i] = 0;
            continue;
        }
        phase = (phase + hz) % samplerate;
        out[i] = phase < samplerate / 2 ? 3000 : -3000;
    }
}

// Keeps standard error off the terminal while it lives: SDL and the sound
// libraries under it print their own diagnostics there, which say nothing a
// user of kkl150 can act on; our own one-line report follows instead.
struct quietstderr {
    int saved = -1;
    quietstderr()
    {
        std::fflush(stderr);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved >= 0) dup2(null, 2);
        close(null);
    }
    ~quietstderr()
    {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
};

// Opens the sound device on first use; without one, sound is skipped.
bool openaudio()
{
    if (audiotried) return audio != 0;
    audiotried = true;
    quietstderr quiet;
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = samplerate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = audiocallback;
    audio = sdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio == 0) return false;
    sdl.PauseAudioDevice(audio, 0);
    return true;
}

void beep()
{
    if (openaudio()) beepsamples = samplerate / 4;
}

void tone(int hz)
{
    if (hz == 0 && !audiotried) return;
    if (openaudio()) tonehz = hz;
}

screenstamp drawn;
bool drawnvalid = false;

// Rows the picture is shown in: 4 wide by 3 high as a PC monitor shows
// every mode (640x400, 640x350 and 640x200 all at 640x480), or its own.
int shownheight(const screenpicture& p) { return settings.square ? p.height : p.width * 3 / 4; }

// Fullscreen without a window manager: the window made borderless over the
// whole display.
bool coverfull = false;
SDL_Rect windowed;  // where the window was before fullscreen

bool isfullscreen() { return coverfull || (sdl.GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP); }

// Where the picture goes in an output of w x h: scaled by the largest whole
// factor and centred when the window is fullscreen or that factor fills the
// window nearly as well as any scale would; otherwise the largest box of the
// picture's proportions, scaled smoothly. *whole tells which.
SDL_Rect placement(int w, int h, bool* whole)
{
    int s = std::min(w / texturew, h / textureh);
    int fw = w, fh = static_cast<int>(static_cast<int64_t>(w) * textureh / texturew);
    if (fh > h) {
        fh = h;
        fw = static_cast<int>(static_cast<int64_t>(h) * texturew / textureh);
    }
    *whole = s >= 1 && (isfullscreen() || texturew * s * 100 >= fw * 95);
    if (*whole) fw = texturew * s, fh = textureh * s;
    return SDL_Rect{(w - fw) / 2, (h - fh) / 2, fw, fh};
}

// The usable desktop of the window's display (of the first before there is
// a window); false when SDL cannot tell.
bool usablebounds(SDL_Rect* r)
{
    int display = window ? sdl.GetWindowDisplayIndex(window) : 0;
    return display >= 0 && sdl.GetDisplayUsableBounds(display, r) == 0 && r->w > 0 && r->h > 0;
}

// The largest whole factor at which a picture shown as w x h fits the
// usable desktop, at least 1.
int fittingscale(int w, int h)
{
    SDL_Rect usable;
    if (!usablebounds(&usable)) return 2;
    return std::max(1, std::min(usable.w / w, usable.h / h));
}

// Sizes the texture to a picture shown as w x h. On a change of size the
// window follows unless fullscreen or maximised: at the factor asked for
// with --scale, else at the larger of the factor it had and the one the new
// picture fits the window at, lowered to fit the desktop (and moved back
// onto it).
bool fittexture(int w, int h)
{
    if (texture && w == texturew && h == textureh) return true;
    SDL_Texture* t =
        sdl.CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!t) return false;
    SDL_Texture* old = texture;
    int ow = 0, oh = 0;
    if (old) sdl.GetRendererOutputSize(renderer, &ow, &oh);
    int scale = old ? std::max({1, std::min(ow / texturew, oh / textureh), std::min(ow / w, oh / h)}) : 1;
    if (old) sdl.DestroyTexture(old);
    texture = t;
    texturew = w;
    textureh = h;
    if (!old) return true;  // the first picture: the window was made for it
    uint32_t flags = sdl.GetWindowFlags(window);
    if (coverfull || (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED)))
        return true;
    SDL_Rect usable{0, 0, 0, 0};
    bool bounded = usablebounds(&usable);
    if (settings.scale > 0) scale = settings.scale;
    else if (bounded) scale = std::min(scale, fittingscale(w, h));
    sdl.SetWindowSize(window, w * scale, h * scale);
    if (bounded && w * scale <= usable.w && h * scale <= usable.h) {
        int x, y;
        sdl.GetWindowPosition(window, &x, &y);
        int nx = std::max(usable.x, std::min(x, usable.x + usable.w - w * scale));
        int ny = std::max(usable.y, std::min(y, usable.y + usable.h - h * scale));
        if (nx != x || ny != y) sdl.SetWindowPosition(window, nx, ny);
    }
    return true;
}

void present()
{
    int64_t now = monotonicms();
    bool blinkon = (now / blinkms) % 2 == 0;
    screenstamp stamp = screennow(blinkon);
    // Nothing new to show: the window keeps its last picture.
    if (drawnvalid && stamp == drawn) return;
    renderscreen(picture, blinkon, blinkon);
    int showh = shownheight(picture);
    if (!fittexture(picture.width, showh)) return;
    drawn = stamp;
    drawnvalid = true;
    const uint32_t* rows = picture.pixels.data();
    if (showh != picture.height) {
        // Rows repeated to the monitor's proportions: each shown row takes
        // the picture row nearest above it.
        size_t w = static_cast<size_t>(picture.width);
        shownrows.resize(w * showh);
        for (int y = 0; y < showh; ++y) {
            size_t row = static_cast<size_t>(y) * picture.height / showh;
            std::copy(rows + w * row, rows + w * (row + 1),
                      shownrows.begin() + static_cast<ptrdiff_t>(w * y));
        }
        rows = shownrows.data();
    }
    sdl.UpdateTexture(texture, nullptr, rows, picture.width * 4);
    int w, h;
    sdl.GetRendererOutputSize(renderer, &w, &h);
    bool whole = true;
    SDL_Rect dst = placement(w, h, &whole);
    sdl.SetTextureScaleMode(texture, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    sdl.SetRenderDrawColor(renderer, 0, 0, 0, 255);
    sdl.RenderClear(renderer);
    sdl.RenderCopy(renderer, texture, nullptr, &dst);
    sdl.RenderPresent(renderer);
}

uint16_t mapkey(const SDL_Keysym& k)
{
    bool shift = k.mod & KMOD_SHIFT, ctrl = k.mod & KMOD_CTRL, alt = k.mod & KMOD_ALT;
    SDL_Keycode s = k.sym;
    if (s >= SDLK_F1 && s <= SDLK_F12) return kbfunctionkey(s - SDLK_F1 + 1, shift, ctrl, alt);
    switch (s) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return ctrl ? 0x1C0A : KEY_ENTER;
    case SDLK_BACKSPACE: return ctrl ? 0x0E7F : KEY_BACKSPACE;
    case SDLK_TAB: return shift ? 0x0F00 : KEY_TAB;
    case SDLK_ESCAPE: return KEY_ESC;
    case SDLK_UP: return alt ? 0x9800 : ctrl ? 0x8D00 : KEY_UP;
    case SDLK_DOWN: return alt ? 0xA000 : ctrl ? 0x9100 : KEY_DOWN;
    case SDLK_LEFT: return alt ? 0x9B00 : ctrl ? 0x7300 : KEY_LEFT;
    case SDLK_RIGHT: return alt ? 0x9D00 : ctrl ? 0x7400 : KEY_RIGHT;
    case SDLK_HOME: return ctrl ? 0x7700 : KEY_HOME;
    case SDLK_END: return ctrl ? 0x7500 : KEY_END;
    case SDLK_PAGEUP: return ctrl ? 0x8400 : KEY_PGUP;
    case SDLK_PAGEDOWN: return ctrl ? 0x7600 : KEY_PGDN;
    case SDLK_INSERT: return KEY_INSERT;
    case SDLK_DELETE: return KEY_DELETE;
    default: break;
    }
    if (s < 128 && s >= 32) {
        if (alt && !ctrl) return kbaltcode(static_cast<uint8_t>(s));
        if (ctrl && !alt) return kbctrlcode(static_cast<uint8_t>(s));
    }
    return 0;  // a character key: its text arrives as a text input event
}

// Feeds the waiting keys of a paste into the buffer as far as it has room.
// True when any went in.
bool feedpaste()
{
    bool fed = false;
    while (!pasted.empty() && kbroom() > 0) {
        kbpush(pasted.front());
        pasted.pop_front();
        fed = true;
    }
    return fed;
}

// A typed key; behind the rest of a paste when one is still being fed.
void typed(uint16_t code)
{
    if (pasted.empty()) kbpush(code);
    else pasted.push_back(code);
}

// Ctrl+Shift+V: the clipboard's text as typed keys, a line end (CR, LF or
// CR LF) as Enter, a tab as Tab; other control codes and characters outside
// the PC set are dropped.
void paste()
{
    char* text = sdl.GetClipboardText();
    if (!text) return;
    std::string_view t(text);
    for (size_t i = 0; i < t.size();) {
        size_t used = 0;
        int pc = utf8topc(t.substr(i), &used);
        bool crlf = pc == '\r' && i + 1 < t.size() && t[i + 1] == '\n';
        i += crlf ? 2 : std::max<size_t>(used, 1);
        if (pc == '\r' || pc == '\n') pasted.push_back(KEY_ENTER);
        else if (pc == '\t') pasted.push_back(KEY_TAB);
        else if (pc >= 32) pasted.push_back(kbcodeforchar(static_cast<uint8_t>(pc)));
    }
    sdl.free(text);
    feedpaste();
}

// Ctrl+Shift+C: the text screen as UTF-8, a line per row with its trailing
// blanks dropped, the blank rows at the bottom left out.
void copytext()
{
    std::string out;
    size_t kept = 0;
    for (int r = 0; r < videoshownrows(); ++r) {
        std::string line;
        for (int c = 0; c < videoshowncols(); ++c) appendpcutf8(line, videocellat(r, c).ch);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + '\n';
        if (!line.empty()) kept = out.size();
    }
    out.resize(kept);
    sdl.SetClipboardText(out.c_str());
}

// Ctrl+Shift+S: the picture as --screenshot writes it, into the current
// folder as kkl150-001.png, kkl150-002.png, ... (the first free name).
void screenshot()
{
    char name[32];
    for (int n = 1; n < 100000; ++n) {
        std::snprintf(name, sizeof name, "kkl150-%03d.png", n);
        if (access(name, F_OK) != 0) break;
    }
    screenpicture pic;
    renderscreen(pic, true, false);
    if (!writepng(name, pic.width, pic.height, pic.pixels)) beep();
}

// Is there an X display without a window manager? Fullscreen is a request
// to the window manager, so with none the window covers the display itself.
// (libX11 is already loaded by SDL's X11 driver.)
bool nowindowmanager()
{
    const char* driver = sdl.GetCurrentVideoDriver();
    if (!driver || std::string_view(driver) != "x11") return false;
    void* x = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!x) return false;
    using openfn = void* (*)(const char*);
    using atomfn = unsigned long (*)(void*, const char*, int);
    using rootfn = unsigned long (*)(void*);
    using propfn = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long,
                           unsigned long*, int*, unsigned long*, unsigned long*, unsigned char**);
    using freefn = int (*)(void*);
    auto open = reinterpret_cast<openfn>(dlsym(x, "XOpenDisplay"));
    auto atom = reinterpret_cast<atomfn>(dlsym(x, "XInternAtom"));
    auto root = reinterpret_cast<rootfn>(dlsym(x, "XDefaultRootWindow"));
    auto prop = reinterpret_cast<propfn>(dlsym(x, "XGetWindowProperty"));
    auto xfree = reinterpret_cast<freefn>(dlsym(x, "XFree"));
    auto close = reinterpret_cast<freefn>(dlsym(x, "XCloseDisplay"));
    bool none = false;
    void* d = open && atom && root && prop && xfree && close ? open(nullptr) : nullptr;
    if (d) {
        // An EWMH window manager names its check window on the root window.
        unsigned long type = 0, items = 0, after = 0;
        int format = 0;
        unsigned char* data = nullptr;
        unsigned long check = atom(d, "_NET_SUPPORTING_WM_CHECK", 0);
        int rc = prop(d, root(d), check, 0, 1, 0, 0 /* AnyPropertyType */, &type, &format, &items,
                      &after, &data);
        none = rc == 0 && items == 0;
        if (data) xfree(data);
        close(d);
    }
    dlclose(x);
    return none;
}

// Alt+Enter: fullscreen on the desktop's resolution, or back to the window.
void togglefullscreen()
{
    drawnvalid = false;
    if (isfullscreen()) {
        // Back to the window where it was, sized for the picture shown now
        // (it may have changed meanwhile) at the factor it had.
        if (coverfull) sdl.SetWindowBordered(window, SDL_TRUE);
        else sdl.SetWindowFullscreen(window, 0);
        coverfull = false;
        int scale = settings.scale > 0 ? settings.scale
                                       : std::max(1, std::min(windowed.w / texturew, windowed.h / textureh));
        sdl.SetWindowSize(window, texturew * scale, textureh * scale);
        sdl.SetWindowPosition(window, windowed.x, windowed.y);
        return;
    }
    sdl.GetWindowPosition(window, &windowed.x, &windowed.y);
    sdl.GetWindowSize(window, &windowed.w, &windowed.h);
    SDL_Rect display;
    int index = sdl.GetWindowDisplayIndex(window);
    if (nowindowmanager() && index >= 0 && sdl.GetDisplayBounds(index, &display) == 0) {
        coverfull = true;
        sdl.SetWindowBordered(window, SDL_FALSE);
        sdl.SetWindowPosition(window, display.x, display.y);
        sdl.SetWindowSize(window, display.w, display.h);
        sdl.RaiseWindow(window);
        return;
    }
    sdl.SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// The keys the window keeps for itself (none of them reaches the program);
// true when k is one and was acted on.
bool windowkey(const SDL_Keysym& k)
{
    bool shift = k.mod & KMOD_SHIFT, ctrl = k.mod & KMOD_CTRL, alt = k.mod & KMOD_ALT;
    if (alt && !ctrl && (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER)) {
        togglefullscreen();
        return true;
    }
    if (!(ctrl && shift && !alt)) return false;
    switch (k.sym) {
    case SDLK_v: paste(); return true;
    case SDLK_c: copytext(); return true;
    case SDLK_s: screenshot(); return true;
    default: return false;
    }
}

// When the window's events were last gathered.
int64_t lastpumpms = 0;
constexpr int pumpms = 8;  // a waiting program's short naps gather them this often

void pollinput(int waitms)
{
    // A program waiting for a key naps a millisecond at a time; gathering
    // the window's events at every nap would cost more than the program.
    // They are gathered every few naps instead, so a key still arrives
    // within a frame, and the nap in between is the caller's plain sleep.
    int64_t start = monotonicms();
    if (waitms <= 1 && start - lastpumpms < pumpms && pasted.empty()) return;
    lastpumpms = start;
    SDL_Event e;
    int64_t until = start + waitms;
    bool got = feedpaste();
    for (;;) {
        int left = static_cast<int>(until - monotonicms());
        bool have = got || left <= 0 ? sdl.PollEvent(&e) : sdl.WaitEventTimeout(&e, std::min(left, 16));
        if (!have) {
            if (got || monotonicms() >= until) return;
            present();  // keep the cursor blinking during a long wait
            continue;
        }
        switch (e.type) {
        case SDL_QUIT:
            pcwindowclosed = true;
            return;
        case SDL_KEYDOWN: {
            const SDL_Keysym& k = e.key.keysym;
            bool ctrl = k.mod & KMOD_CTRL;
            if (windowkey(k)) {
                got = feedpaste() || got;
                break;
            }
            if (k.sym == SDLK_PAUSE || k.sym == SDLK_CANCEL || (ctrl && k.sym == SDLK_c)) {
                if (ctrl || k.sym == SDLK_CANCEL) {
                    pcbreakflag = 1;
                    return;
                }
            }
            if (uint16_t code = mapkey(k)) {
                typed(code);
                got = true;
            }
            break;
        }
        case SDL_TEXTINPUT: {
            if (sdl.GetModState() & (KMOD_CTRL | KMOD_LALT)) break;  // handled as a key combination
            std::string_view t(e.text.text);
            size_t i = 0;
            while (i < t.size()) {
                size_t used = 0;
                int pc = utf8topc(t.substr(i), &used);
                if (pc > 0) typed(kbcodeforchar(static_cast<uint8_t>(pc)));
                i += used;
            }
            got = true;
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                pcwindowclosed = true;
                return;
            }
            drawnvalid = false;  // exposed or resized: draw again
            break;
        default:
            break;
        }
    }
}

void finish()
{
    if (audio) sdl.CloseAudioDevice(audio);
    audio = 0;
    if (texture) sdl.DestroyTexture(texture);
    if (renderer) sdl.DestroyRenderer(renderer);
    if (window) sdl.DestroyWindow(window);
    texture = nullptr;
    texturew = textureh = 0;
    pasted.clear();
    coverfull = false;
    renderer = nullptr;
    window = nullptr;
    sdl.Quit();
}

void title(const char* text)
{
    std::string t;
    for (const char* p = text; *p; ++p) appendpcutf8(t, static_cast<uint8_t>(*p));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    sdl.SetWindowTitle(window, t.empty() ? "kkl150" : t.c_str());
}

const pcfrontend sdlfront = {"sdl", present, pollinput, beep, tone, finish, title};
}  // namespace

bool sdlbuiltin() { return true; }

bool startsdl(const sdlsettings& asked, std::string* err)
{
    settings = asked;
    if (!loadsdl(err)) return false;
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A display server that is just starting or busy can refuse a
    // connection now and then; a few tries make the start dependable.
    bool up = false;
    quietstderr quiet;
    for (int attempt = 0; attempt < 5 && !up; ++attempt) {
        if (attempt > 0) sdl.Delay(100);
        up = sdl.Init(SDL_INIT_VIDEO) == 0;
        if (up) {
            // Drivers that show nothing are no window (unless asked for by name).
            const char* driver = sdl.GetCurrentVideoDriver();
            bool invisible = driver && (std::string_view(driver) == "offscreen" ||
                                        std::string_view(driver) == "dummy");
            if (invisible && !sdl.getenv("SDL_VIDEODRIVER")) {
                sdl.Quit();
                up = false;
                sdl.SetError("no display");
            }
        }
    }
    if (!up) {
        *err = std::string("cannot open a window: ") + sdl.GetError();
        return false;
    }
    // The text screen first, at the factor asked for or the largest that
    // fits the usable desktop, centred on it.
    screenpicture text;
    text.width = textpixelw;
    text.height = textpixelh;
    int w = textpixelw, h = shownheight(text);
    int scale = settings.scale > 0 ? settings.scale : fittingscale(w, h);
    window = sdl.CreateWindow("kkl150", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * scale,
                              h * scale, SDL_WINDOW_RESIZABLE);
    if (window) renderer = sdl.CreateRenderer(window, -1, 0);
    if (!renderer && window) renderer = sdl.CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer || !fittexture(w, h)) {
        *err = std::string("cannot open a window: ") + sdl.GetError();
        finish();
        return false;
    }
    sdl.SetWindowMinimumSize(window, w / 2, h / 2);
    if (settings.fullscreen) togglefullscreen();
    sdl.StartTextInput();
    frontend = &sdlfront;
    present();
    return true;
}
