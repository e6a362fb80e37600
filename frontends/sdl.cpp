// The SDL front end: the screen in a resizable window, scaled by whole
// numbers: the text screen with a blinking cursor and blinking characters,
// graphics modes at their own resolution in the current palette with rows
// repeated to the 4:3 of a PC monitor. Keys mapped to PC key codes; BEEP and
// SOUND as a square wave. Closing the window ends the program (with
// clean-up); Ctrl+Break or Ctrl+C is Ctrl-Break.
//
// The SDL library is loaded when the window is asked for, not when kkl150
// starts: linking it would load some fifty libraries (X11, Wayland, sound
// servers) into every run, doubling the start-up time and the memory of a
// program that only prints to a pipe.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "frontends.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/render.h"
#include "pc/video.h"

namespace {
// The SDL functions this front end calls, resolved from the library at run time.
#define KK_SDL_FUNCS(X) X(CloseAudioDevice) X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(Delay) X(DestroyRenderer) X(DestroyTexture) X(DestroyWindow) X(GetCurrentVideoDriver) X(GetDisplayUsableBounds) X(GetError) X(GetModState) X(GetRendererOutputSize) X(GetWindowDisplayIndex) X(GetWindowFlags) X(GetWindowPosition) X(Init) X(InitSubSystem) X(OpenAudioDevice) X(PauseAudioDevice) X(PollEvent) X(Quit) X(RenderClear) X(RenderCopy) X(RenderPresent) X(SetError) X(SetHint) X(SetRenderDrawColor) X(SetWindowMinimumSize) X(SetWindowPosition) X(SetWindowSize) X(SetWindowTitle) X(StartTextInput) X(UpdateTexture) X(WaitEventTimeout) X(getenv)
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
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int texturew = 0, textureh = 0;  // its size: the picture as shown at scale 1
screenpicture picture;
std::vector<uint32_t> shownrows;  // the picture's rows repeated to its shown height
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

// Opens the sound device on first use; without one, sound is skipped.
bool openaudio()
{
    if (audiotried) return audio != 0;
    audiotried = true;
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

// The whole factor the picture is shown at in an output of w x h.
int scalefor(int w, int h) { return std::max(1, std::min(w / texturew, h / textureh)); }

// Sizes the texture to a picture shown as w x h. On a change of size the
// window follows (at the factor it had, or less to fit the desktop, and
// moved back onto it) unless the user made it fullscreen or maximised it.
bool fittexture(int w, int h)
{
    if (texture && w == texturew && h == textureh) return true;
    SDL_Texture* t =
        sdl.CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!t) return false;
    SDL_Texture* old = texture;
    int ow = 0, oh = 0;
    if (old) sdl.GetRendererOutputSize(renderer, &ow, &oh);
    int scale = old ? scalefor(ow, oh) : 1;
    if (old) sdl.DestroyTexture(old);
    texture = t;
    texturew = w;
    textureh = h;
    if (!old) return true;  // the first picture: the window was made for it
    uint32_t flags = sdl.GetWindowFlags(window);
    if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED))
        return true;
    SDL_Rect usable{0, 0, 0, 0};
    int display = sdl.GetWindowDisplayIndex(window);
    bool bounded = display >= 0 && sdl.GetDisplayUsableBounds(display, &usable) == 0;
    if (bounded)
        while (scale > 1 && (w * scale > usable.w || h * scale > usable.h)) --scale;
    sdl.SetWindowSize(window, w * scale, h * scale);
    if (bounded) {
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
    if (!fittexture(picture.width, picture.showheight)) return;
    drawn = stamp;
    drawnvalid = true;
    const uint32_t* rows = picture.pixels.data();
    if (picture.showheight != picture.height) {
        // Rows repeated to the monitor's proportions: each shown row takes
        // the picture row nearest above it.
        size_t w = static_cast<size_t>(picture.width);
        shownrows.resize(w * picture.showheight);
        for (int y = 0; y < picture.showheight; ++y) {
            size_t row = static_cast<size_t>(y) * picture.height / picture.showheight;
            std::copy(rows + w * row, rows + w * (row + 1),
                      shownrows.begin() + static_cast<ptrdiff_t>(w * y));
        }
        rows = shownrows.data();
    }
    sdl.UpdateTexture(texture, nullptr, rows, picture.width * 4);
    int w, h;
    sdl.GetRendererOutputSize(renderer, &w, &h);
    int scale = scalefor(w, h);
    SDL_Rect dst{(w - texturew * scale) / 2, (h - textureh * scale) / 2, texturew * scale,
                 textureh * scale};
    if (w < texturew || h < textureh) dst = SDL_Rect{0, 0, w, h};  // too small: squeeze it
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

void pollinput(int waitms)
{
    SDL_Event e;
    int64_t until = monotonicms() + waitms;
    bool got = false;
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
            if (k.sym == SDLK_PAUSE || k.sym == SDLK_CANCEL || (ctrl && k.sym == SDLK_c)) {
                if (ctrl || k.sym == SDLK_CANCEL) {
                    pcbreakflag = 1;
                    return;
                }
            }
            if (uint16_t code = mapkey(k)) {
                kbpush(code);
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
                if (pc > 0) kbpush(kbcodeforchar(static_cast<uint8_t>(pc)));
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

bool startsdl(const sdlsettings&, std::string* err)
{
    if (!loadsdl(err)) return false;
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A display server that is just starting or busy can refuse a
    // connection now and then; a few tries make the start dependable.
    bool up = false;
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
    window = sdl.CreateWindow("kkl150", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              textpixelw * 2, textpixelh * 2, SDL_WINDOW_RESIZABLE);
    if (window) renderer = sdl.CreateRenderer(window, -1, 0);
    if (!renderer && window) renderer = sdl.CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer || !fittexture(textpixelw, textpixelh)) {
        *err = std::string("cannot open a window: ") + sdl.GetError();
        finish();
        return false;
    }
    sdl.SetWindowMinimumSize(window, textpixelw / 2, textpixelh / 2);
    sdl.StartTextInput();
    frontend = &sdlfront;
    present();
    return true;
}
