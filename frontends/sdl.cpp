// The SDL front end: the screen in a resizable window, filled by sharp
// scaling (whole factors with borders if asked for): the text screen with a
// blinking cursor and blinking characters, graphics modes at their own
// resolution in the current palette, rows repeated to the 4:3 of a PC monitor
// (or square pixels). Keys mapped to PC key codes; BEEP and SOUND as a square
// wave. Closing the window ends the program (with clean-up); Ctrl+Break or
// Ctrl+C is Ctrl-Break. Keys of the window itself: Alt+Enter fullscreen,
// Ctrl+Shift+V paste, Ctrl+Shift+C copy the text screen, Ctrl+Shift+S a
// numbered screenshot.
//
// The SDL library is loaded when the window is asked for, not when kkl150
// starts: linking it would load some fifty libraries (X11, Wayland, sound
// servers) into every run, doubling the start-up time and the memory of a
// program that only prints to a pipe.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontends.h"
#include "host/clock.h"
#include "host/png.h"
#include "pc/cp437.h"
#include "pc/font.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/render.h"
#include "pc/video.h"

namespace {
// The SDL functions this front end calls, resolved from the library at run time.
// clang-format off
#define KK_SDL_FUNCS(X) \
    X(CloseAudioDevice) X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(Delay) \
    X(DestroyRenderer) X(DestroyTexture) X(DestroyWindow) X(GL_GetProcAddress) \
    X(GetClipboardText) X(GetCurrentVideoDriver) X(GetDisplayBounds) \
    X(GetDisplayUsableBounds) X(GetError) X(GetModState) X(GetRendererInfo) \
    X(GetRendererOutputSize) X(GetWindowDisplayIndex) X(GetWindowFlags) X(GetWindowPosition) \
    X(GetWindowSize) X(GetWindowSurface) X(RaiseWindow) X(Init) X(InitSubSystem) \
    X(OpenAudioDevice) X(PauseAudioDevice) X(PollEvent) X(PushEvent) X(Quit) X(RenderClear) X(RenderCopy) \
    X(RenderPresent) X(SetError) X(SetHint) X(SetRenderDrawColor) X(SetRenderTarget) \
    X(SetClipboardText) X(SetTextureScaleMode) X(SetWindowBordered) X(SetWindowFullscreen) \
    X(SetWindowMinimumSize) X(SetWindowPosition) X(SetWindowSize) X(SetWindowTitle) \
    X(ShowCursor) X(StartTextInput) X(UpdateTexture) X(UpdateWindowSurface) \
    X(UpdateWindowSurfaceRects) X(WaitEventTimeout) X(free) X(getenv)
// clang-format on
struct sdlapi {
// NOLINTNEXTLINE(bugprone-macro-parentheses): name is the member's name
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
std::deque<uint16_t> pasted;  // keys of a paste still waiting for room in the buffer
SDL_AudioDeviceID audio = 0;
bool audiotried = false;
std::atomic<int> tonehz{0};       // continuous tone (SOUND), 0 for none
std::atomic<int> beepsamples{0};  // samples of the BEEP still to play
int phase = 0;
constexpr int samplerate = 22050;
constexpr int blinkms = 267;  // about the PC's blink rate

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
int shownheight(const screenpicture& p)
{
    return settings.square ? p.height : p.width * 3 / 4;
}

// Fullscreen without a window manager: the window made borderless over the
// whole display.
bool coverfull = false;
SDL_Rect windowed;  // where the window was before fullscreen

bool isfullscreen()
{
    return coverfull || (sdl.GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Where the picture goes in an output of w x h: the largest box of the
// picture's proportions, centred; with --integer-scale the largest whole
// multiple of it instead (when one fits), centred on black.
SDL_Rect placement(int w, int h)
{
    int s = std::min(w / texturew, h / textureh);
    int fw = w, fh = static_cast<int>(static_cast<int64_t>(w) * textureh / texturew);
    if (fh > h) {
        fh = h;
        fw = static_cast<int>(static_cast<int64_t>(h) * texturew / textureh);
    }
    if (settings.integerscale && s >= 1) fw = texturew * s, fh = textureh * s;
    return SDL_Rect{(w - fw) / 2, (h - fh) / 2, fw, fh};
}

// The whole factor the picture is first scaled by (nearest neighbour) on
// its way into the box dst: the smallest that covers it, so the smooth step
// down to dst blurs only the edges of the picture's pixels. 1 for a box no
// larger than the picture.
int upscale(const SDL_Rect& dst)
{
    return std::max({1, (dst.w + texturew - 1) / texturew, (dst.h + textureh - 1) / textureh});
}

// The box is a whole multiple of the picture: no smoothing at all.
bool iswhole(const SDL_Rect& dst)
{
    return dst.w == texturew * upscale(dst) && dst.h == textureh * upscale(dst);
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

// The size of what the window shows the picture in, in pixels: the
// renderer's output, or the window's surface.
void outputsize(int* w, int* h)
{
    if (renderer) {
        sdl.GetRendererOutputSize(renderer, w, h);
        return;
    }
    SDL_Surface* s = sdl.GetWindowSurface(window);
    *w = s ? s->w : 0;
    *h = s ? s->h : 0;
}

// Sizes the texture (with a renderer) to a picture shown as w x h. On a
// change of size the window follows unless fullscreen or maximised: at the
// factor asked for with --scale, else at the larger of the factor it had
// and the one the new picture fits the window at, either lowered to fit the
// desktop (and moved back onto it).
bool fittexture(int w, int h)
{
    if (texturew && w == texturew && h == textureh) return true;
    if (renderer) {
        SDL_Texture* t =
            sdl.CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!t) return false;
        if (texture) sdl.DestroyTexture(texture);
        texture = t;
    }
    bool first = texturew == 0;
    int ow = 0, oh = 0;
    if (!first) outputsize(&ow, &oh);
    int scale =
        first ? 1 : std::max({1, std::min(ow / texturew, oh / textureh), std::min(ow / w, oh / h)});
    texturew = w;
    textureh = h;
    if (first) return true;  // the first picture: the window was made for it
    uint32_t flags = sdl.GetWindowFlags(window);
    if (coverfull ||
        (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED)))
        return true;
    SDL_Rect usable{0, 0, 0, 0};
    bool bounded = usablebounds(&usable);
    if (settings.scale > 0) scale = settings.scale;
    if (bounded) scale = std::min(scale, fittingscale(w, h));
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

// The program's mouse pointer as the window draws it: shown or not, its
// shape and where, in driver pixels of a range of w x h.
struct pointerstate {
    bool shown = false;
    uint8_t shape = MOUSE_TEXTPOINTER;
    int32_t x = 0, y = 0, w = 1, h = 1;
    bool operator==(const pointerstate&) const = default;
};
pointerstate drawnpointer;
int32_t pointerx = 0, pointery = 0;  // the pointer's place, driver pixels
int32_t seenx = -1, seeny = -1;      // the driver's position when last looked at
bool hostinside = false;             // the host's pointer is over the picture
bool hosthidden = false;             // and hidden there by us

// Where the pointer is now: at the latest place the window reported, or
// where the driver itself went (a script's move, a reset centring it) once
// no window event is waiting to be read.
pointerstate pointernow()
{
    if ((mouse.x != seenx || mouse.y != seeny) && !mousepending()) {
        pointerx = mouse.x;
        pointery = mouse.y;
    }
    seenx = mouse.x;
    seeny = mouse.y;
    pointerstate p;
    p.shown = mousepointershown();
    if (!p.shown) return p;
    p.shape = mouse.shape;
    p.w = mouse.width;
    p.h = mouse.height;
    p.x = std::clamp(pointerx, 0, p.w - 1);
    p.y = std::clamp(pointery, 0, p.h - 1);
    return p;
}

// The host's pointer is hidden over the picture only while the program
// shows its own.
void hostcursor()
{
    bool hide = hostinside && mousepointershown();
    if (hide == hosthidden) return;
    hosthidden = hide;
    sdl.ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
}

// The arrow of graphics modes, hot spot at its top-left corner: # outline,
// o inside, in mode pixels.
constexpr const char* arrow[] = {
    "#          ", "##         ", "#o#        ", "#oo#       ", "#ooo#      ", "#oooo#     ",
    "#ooooo#    ", "#oooooo#   ", "#ooooooo#  ", "#oooooooo# ", "#ooooo#####", "#oo#oo#    ",
    "#o# #oo#   ", "##  #oo#   ", "#    #oo#  ", "     ####  ",
};

// Draws the pointer into the picture about to be shown (never into the
// screen the program reads): the text pointer shows the cell under it with
// every attribute bit inverted (colours, intensity and blink), as the mouse
// driver's text pointer does; the graphics arrow is drawn at its hot spot.
void drawpointer(screenpicture& pic, const pointerstate& p, bool blinkon)
{
    if (!p.shown || pic.width <= 0 || pic.height <= 0) return;
    int px = static_cast<int>(static_cast<int64_t>(p.x) * pic.width / p.w);
    int py = static_cast<int>(static_cast<int64_t>(p.y) * pic.height / p.h);
    uint32_t* pixels = pic.pixels.data();
    if (p.shape == MOUSE_TEXTPOINTER && !pic.graphics) {
        // The cell drawn again as the text screen draws it, in the new attribute.
        int col = std::min(px / 8, videocols - 1), row = std::min(py / 16, videorows - 1);
        const videocell& cell = videocellat(row, col);
        uint8_t attr = cell.attr ^ 0xFF;
        uint32_t fg = pcpalette[attr & 15], bg = pcpalette[(attr >> 4) & 7];
        bool hide = (attr & 0x80) && !blinkon;
        bool cursorhere =
            blinkon && pcvideo.cursorvisible && row == pcvideo.currow && col == pcvideo.curcol;
        for (int y = 0; y < 16; ++y) {
            uint8_t bits = hide ? 0 : pcfont8x16[cell.ch][y];
            if (cursorhere && y >= 14) bits = 0xFF;
            uint32_t* out = pixels + static_cast<size_t>(row * 16 + y) * pic.width + col * 8;
            for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
        }
        return;
    }
    for (int r = 0; r < static_cast<int>(std::size(arrow)); ++r)
        for (int c = 0; arrow[r][c]; ++c) {
            int x = px + c, y = py + r;
            if (arrow[r][c] == ' ' || x >= pic.width || y >= pic.height) continue;
            pixels[static_cast<size_t>(y) * pic.width + x] =
                arrow[r][c] == '#' ? 0x000000 : 0xFFFFFF;
        }
}

// The window's surface, for a renderer that draws in software: only the
// rectangles that changed are sent, so a blinking cursor costs a cell, not
// the whole window.
bool surfacemode = false;
std::vector<uint32_t> frame, shownframe;  // the shown picture now, and as last sent
SDL_Rect senddst{0, 0, 0, 0};             // where it was sent to
SDL_Surface* sentsurface = nullptr;

// Scales rows y0..y1 and columns x0..x1 of the frame by the whole factor s
// into the surface at dst.
void scalewhole(SDL_Surface* surf, const SDL_Rect& dst, int s, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y < y1; ++y) {
        const uint32_t* src = frame.data() + static_cast<size_t>(y) * texturew;
        for (int k = 0; k < s; ++k) {
            auto* out =
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surf->pixels) +
                                            static_cast<size_t>(dst.y + y * s + k) * surf->pitch) +
                dst.x + x0 * s;
            if (k > 0) {
                std::copy(out - surf->pitch / 4, out - surf->pitch / 4 + (x1 - x0) * s, out);
                continue;
            }
            for (int x = x0; x < x1; ++x) out = std::fill_n(out, s, src[x]);
        }
    }
}

// One column (or row) of a box the frame is scaled into by sharp scaling:
// the two frame pixels it lies between and the second one's weight out of
// 256 (0: the first alone, b equal to a).
struct sample {
    int a, b, wb;
};
std::vector<sample> xsamples, ysamples;
SDL_Rect sampledfor{0, 0, 0, 0};  // the texture's size and the box they were made for

// The samples of n output pixels showing `size` frame pixels scaled by the
// whole factor k (nearest neighbour), then linearly down to n: output pixel
// i is centred on (i + 1/2) * k * size / n of the scaled frame, whose pixel
// p is frame pixel p / k, so only the pixels across an edge of two frame
// pixels mix. Both a and b grow with i.
void makesamples(std::vector<sample>& out, int size, int k, int n)
{
    out.resize(static_cast<size_t>(n));
    int64_t big = int64_t{k} * size;
    for (int i = 0; i < n; ++i) {
        int64_t f = std::clamp<int64_t>((2 * i + 1) * big * 128 / n - 128, 0, (big - 1) * 256);
        int64_t p = f >> 8;
        int w = static_cast<int>(f & 255);
        int a = static_cast<int>(p / k), b = static_cast<int>(std::min(p + 1, big - 1) / k);
        out[static_cast<size_t>(i)] = a == b || w == 0 ? sample{a, a, 0} : sample{a, b, w};
    }
}

void sharpsamples(const SDL_Rect& dst)
{
    SDL_Rect key{texturew, textureh, dst.w, dst.h};
    if (key.x == sampledfor.x && key.y == sampledfor.y && key.w == sampledfor.w &&
        key.h == sampledfor.h)
        return;
    int k = upscale(dst);
    makesamples(xsamples, texturew, k, dst.w);
    makesamples(ysamples, textureh, k, dst.h);
    sampledfor = key;
}

// The box's columns and rows x0..x1, y0..y1 (from its top-left corner) by
// the samples: a pixel whose four frame pixels agree is copied, others mix.
void scalesharp(SDL_Surface* surf, const SDL_Rect& dst, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y < y1; ++y) {
        const sample& sy = ysamples[static_cast<size_t>(y)];
        const uint32_t* r0 = frame.data() + static_cast<size_t>(sy.a) * texturew;
        const uint32_t* r1 = frame.data() + static_cast<size_t>(sy.b) * texturew;
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surf->pixels) +
                                                static_cast<size_t>(dst.y + y) * surf->pitch) +
                    dst.x;
        for (int x = x0; x < x1; ++x) {
            const sample& sx = xsamples[static_cast<size_t>(x)];
            uint32_t c00 = r0[sx.a], c01 = r0[sx.b], c10 = r1[sx.a], c11 = r1[sx.b];
            if (c00 == c01 && c00 == c10 && c00 == c11) {
                out[x] = c00;
                continue;
            }
            uint32_t v = 0;
            for (int sh = 0; sh < 24; sh += 8) {
                auto ch = [&](uint32_t c) { return static_cast<int>((c >> sh) & 255); };
                int top = ch(c00) * (256 - sx.wb) + ch(c01) * sx.wb;
                int bottom = ch(c10) * (256 - sx.wb) + ch(c11) * sx.wb;
                int mixed = (top * (256 - sy.wb) + bottom * sy.wb + 32768) >> 16;
                v |= static_cast<uint32_t>(mixed) << sh;
            }
            out[x] = v;
        }
    }
}

// The output pixels lo..hi whose samples take any of frame pixels p0..p1.
std::pair<int, int> touched(const std::vector<sample>& samples, int p0, int p1)
{
    auto lo = std::partition_point(samples.begin(), samples.end(),
                                   [&](const sample& s) { return s.b < p0; });
    auto hi = std::partition_point(lo, samples.end(), [&](const sample& s) { return s.a < p1; });
    return {static_cast<int>(lo - samples.begin()), static_cast<int>(hi - samples.begin())};
}

// Sends the frame to the window's surface: in full when the window or the
// picture's place changed, else only the rectangles that show rows that
// differ from what was sent last.
void presentsurface(bool full)
{
    SDL_Surface* surf = sdl.GetWindowSurface(window);
    if (!surf) return;
    SDL_Rect dst = placement(surf->w, surf->h);
    full = full || surf != sentsurface || dst.x != senddst.x || dst.y != senddst.y ||
           dst.w != senddst.w || dst.h != senddst.h || shownframe.size() != frame.size();
    bool whole = iswhole(dst), empty = dst.w <= 0 || dst.h <= 0;
    int s = upscale(dst);
    if (!whole && !empty) sharpsamples(dst);
    if (full) {
        for (int y = 0; y < surf->h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surf->pixels) +
                                                    static_cast<size_t>(y) * surf->pitch);
            std::fill_n(row, surf->w, 0u);
        }
        if (whole)
            scalewhole(surf, dst, s, 0, texturew, 0, textureh);
        else if (!empty)
            scalesharp(surf, dst, 0, dst.w, 0, dst.h);
        sdl.UpdateWindowSurface(window);
    } else if (!empty) {
        std::vector<SDL_Rect> rects;
        constexpr size_t maxrects = 32;  // more bands than this go as one
        int band = -1, left = texturew, right = 0;
        auto close = [&](int y) {
            if (band < 0) return;
            if (whole) {
                scalewhole(surf, dst, s, left, right, band, y);
                rects.push_back(SDL_Rect{dst.x + left * s, dst.y + band * s, (right - left) * s,
                                         (y - band) * s});
            } else {
                auto [x0, x1] = touched(xsamples, left, right);
                auto [y0, y1] = touched(ysamples, band, y);
                scalesharp(surf, dst, x0, x1, y0, y1);
                if (x1 > x0 && y1 > y0)
                    rects.push_back(SDL_Rect{dst.x + x0, dst.y + y0, x1 - x0, y1 - y0});
            }
            band = -1, left = texturew, right = 0;
        };
        for (int y = 0; y < textureh; ++y) {
            const uint32_t* a = frame.data() + static_cast<size_t>(y) * texturew;
            const uint32_t* b = shownframe.data() + static_cast<size_t>(y) * texturew;
            auto diff = std::mismatch(a, a + texturew, b);
            if (diff.first == a + texturew) {
                if (rects.size() < maxrects) close(y);
                continue;
            }
            int l = static_cast<int>(diff.first - a), r = texturew;
            while (r > l && a[r - 1] == b[r - 1]) --r;
            if (band < 0) band = y;
            left = std::min(left, l);
            right = std::max(right, r);
        }
        close(textureh);
        if (!rects.empty())
            sdl.UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
    }
    sentsurface = surf;
    senddst = dst;
    shownframe.swap(frame);
}

// The renderer's way to the box dst: the picture's texture itself, scaled
// by nearest neighbour to a whole multiple or smoothly to a box no larger
// than it; otherwise the picture scaled up by the whole factor that covers
// the box (nearest neighbour, into a texture of its own), for the renderer
// to scale smoothly down from.
SDL_Texture* upscaled = nullptr;
int upscaledw = 0, upscaledh = 0;
bool notargets = false;  // the renderer cannot draw into a texture: smooth from the picture

SDL_Texture* sharpened(const SDL_Rect& dst)
{
    int k = upscale(dst);
    bool whole = iswhole(dst);
    sdl.SetTextureScaleMode(texture, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    if (whole || k == 1 || notargets) return texture;
    int w = texturew * k, h = textureh * k;
    if (!upscaled || upscaledw != w || upscaledh != h) {
        if (upscaled) sdl.DestroyTexture(upscaled);
        upscaled =
            sdl.CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
        upscaledw = w, upscaledh = h;
        if (!upscaled) {
            notargets = true;
            return texture;
        }
        sdl.SetTextureScaleMode(upscaled, SDL_ScaleModeLinear);
    }
    if (sdl.SetRenderTarget(renderer, upscaled) != 0) {
        notargets = true;
        return texture;
    }
    sdl.SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    sdl.RenderCopy(renderer, texture, nullptr, nullptr);
    sdl.SetRenderTarget(renderer, nullptr);
    return upscaled;
}

void present()
{
    int64_t now = monotonicms();
    bool blinkon = (now / blinkms) % 2 == 0;
    screenstamp stamp = screennow(blinkon);
    pointerstate pointer = pointernow();
    hostcursor();
    // Nothing new to show: the window keeps its last picture.
    if (drawnvalid && stamp == drawn && pointer == drawnpointer) return;
    renderscreen(picture, blinkon, blinkon);
    int showh = shownheight(picture);
    if (!fittexture(picture.width, showh)) return;
    bool full = !drawnvalid;
    drawn = stamp;
    drawnpointer = pointer;
    drawnvalid = true;
    drawpointer(picture, pointer, blinkon);
    // Rows repeated to the monitor's proportions: each shown row takes the
    // picture row nearest above it.
    size_t w = static_cast<size_t>(picture.width);
    frame.resize(w * showh);
    const uint32_t* rows = picture.pixels.data();
    for (int y = 0; y < showh; ++y) {
        size_t row = static_cast<size_t>(y) * picture.height / showh;
        std::copy(rows + w * row, rows + w * (row + 1),
                  frame.begin() + static_cast<ptrdiff_t>(w * y));
    }
    if (surfacemode) {
        presentsurface(full);
        return;
    }
    sdl.UpdateTexture(texture, nullptr, frame.data(), picture.width * 4);
    int ow, oh;
    sdl.GetRendererOutputSize(renderer, &ow, &oh);
    SDL_Rect dst = placement(ow, oh);
    SDL_Texture* shown = sharpened(dst);
    sdl.SetRenderDrawColor(renderer, 0, 0, 0, 255);
    sdl.RenderClear(renderer);
    sdl.RenderCopy(renderer, shown, nullptr, &dst);
    sdl.RenderPresent(renderer);
}

uint16_t mapkey(const SDL_Keysym& k)
{
    bool shift = k.mod & KMOD_SHIFT, ctrl = k.mod & KMOD_CTRL, alt = k.mod & KMOD_ALT;
    SDL_Keycode s = k.sym;
    if (s >= SDLK_F1 && s <= SDLK_F12) return kbfunctionkey(s - SDLK_F1 + 1, shift, ctrl, alt);
    switch (s) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return ctrl ? 0x1C0A : KEY_ENTER;
        case SDLK_BACKSPACE:
            return ctrl ? 0x0E7F : KEY_BACKSPACE;
        case SDLK_TAB:
            return shift ? 0x0F00 : KEY_TAB;
        case SDLK_ESCAPE:
            return KEY_ESC;
        case SDLK_UP:
            return alt ? 0x9800 : ctrl ? 0x8D00 : KEY_UP;
        case SDLK_DOWN:
            return alt ? 0xA000 : ctrl ? 0x9100 : KEY_DOWN;
        case SDLK_LEFT:
            return alt ? 0x9B00 : ctrl ? 0x7300 : KEY_LEFT;
        case SDLK_RIGHT:
            return alt ? 0x9D00 : ctrl ? 0x7400 : KEY_RIGHT;
        case SDLK_HOME:
            return ctrl ? 0x7700 : KEY_HOME;
        case SDLK_END:
            return ctrl ? 0x7500 : KEY_END;
        case SDLK_PAGEUP:
            return ctrl ? 0x8400 : KEY_PGUP;
        case SDLK_PAGEDOWN:
            return ctrl ? 0x7600 : KEY_PGDN;
        case SDLK_INSERT:
            return KEY_INSERT;
        case SDLK_DELETE:
            return KEY_DELETE;
        default:
            break;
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
    if (pasted.empty())
        kbpush(code);
    else
        pasted.push_back(code);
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
        if (pc == '\r' || pc == '\n')
            pasted.push_back(KEY_ENTER);
        else if (pc == '\t')
            pasted.push_back(KEY_TAB);
        else if (pc >= 32)
            pasted.push_back(kbcodeforchar(static_cast<uint8_t>(pc)));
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

// A connection of our own to SDL's X display, through the libX11 that
// SDL's X11 driver has already loaded; not open (display null) under other
// video drivers.
struct xconnection {
    void* lib = nullptr;
    void* display = nullptr;
    template <class F>
    F fn(const char* name)
    {
        return reinterpret_cast<F>(dlsym(lib, name));
    }
    xconnection()
    {
        const char* driver = sdl.GetCurrentVideoDriver();
        if (!driver || std::string_view(driver) != "x11") return;
        lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        auto open = lib ? fn<void* (*)(const char*)>("XOpenDisplay") : nullptr;
        if (open && fn<int (*)(void*)>("XCloseDisplay")) display = open(nullptr);
    }
    ~xconnection()
    {
        if (display) fn<int (*)(void*)>("XCloseDisplay")(display);
        if (lib) dlclose(lib);
    }
};

// SDL wakes its waiting event loop by sending an event to the window over a
// second X connection. Such an event can reach the server just after the
// window is gone at the end of a run; that BadWindow is harmless, but Xlib's
// default handler would end the process with status 1. Every other error
// goes on to the handler installed before (SDL's, then Xlib's).
// Xlib's error event, as its ABI lays it out.
struct xerrorevent {
    int type;
    void* display;
    unsigned long resourceid, serial;
    unsigned char errorcode, requestcode, minorcode;
};
using xerrorhandler = int (*)(void*, xerrorevent*);
constexpr unsigned char xbadwindow = 3, xsendevent = 25;
xerrorhandler previousxerror = nullptr;

int xerror(void* d, xerrorevent* e)
{
    if (e->errorcode == xbadwindow && e->requestcode == xsendevent) return 0;
    return previousxerror ? previousxerror(d, e) : 0;
}

void ignorelatewakeups()
{
    const char* driver = sdl.GetCurrentVideoDriver();
    if (!driver || std::string_view(driver) != "x11") return;
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!lib) return;
    using setfn = xerrorhandler (*)(xerrorhandler);
    if (auto set = reinterpret_cast<setfn>(dlsym(lib, "XSetErrorHandler")))
        previousxerror = set(xerror);
    // The library stays loaded: SDL holds it, and the handler lives in it.
}

// Is there an X display without a window manager? Fullscreen is a request
// to the window manager, so with none the window covers the display itself.
bool nowindowmanager()
{
    xconnection x;
    using atomfn = unsigned long (*)(void*, const char*, int);
    using rootfn = unsigned long (*)(void*);
    using propfn = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long,
                           unsigned long*, int*, unsigned long*, unsigned long*, unsigned char**);
    auto atom = x.display ? x.fn<atomfn>("XInternAtom") : nullptr;
    auto root = x.display ? x.fn<rootfn>("XDefaultRootWindow") : nullptr;
    auto prop = x.display ? x.fn<propfn>("XGetWindowProperty") : nullptr;
    auto xfree = x.display ? x.fn<int (*)(void*)>("XFree") : nullptr;
    if (!atom || !root || !prop || !xfree) return false;
    // An EWMH window manager names its check window on the root window.
    unsigned long type = 0, items = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    unsigned long check = atom(x.display, "_NET_SUPPORTING_WM_CHECK", 0);
    int rc = prop(x.display, root(x.display), check, 0, 1, 0, 0 /* AnyPropertyType */, &type,
                  &format, &items, &after, &data);
    if (data) xfree(data);
    return rc == 0 && items == 0;
}

// Is this an X display without direct rendering (a virtual X server such as
// Xvfb, a remote desktop)? OpenGL there is Mesa's software rasterizer, and
// finding that out by making a GL context costs a tenth of a second.
bool xwithoutdri()
{
    xconnection x;
    using queryfn = int (*)(void*, const char*, int*, int*, int*);
    auto query = x.display ? x.fn<queryfn>("XQueryExtension") : nullptr;
    if (!query) return false;
    int op, event, error;
    for (const char* ext : {"DRI3", "DRI2", "NV-GLX"})
        if (query(x.display, ext, &op, &event, &error)) return false;
    return true;
}

// Alt+Enter: fullscreen on the desktop's resolution, or back to the window.
void togglefullscreen()
{
    drawnvalid = false;
    if (isfullscreen()) {
        // Back to the window where it was, sized for the picture shown now
        // (it may have changed meanwhile) at the factor it had.
        if (coverfull)
            sdl.SetWindowBordered(window, SDL_TRUE);
        else
            sdl.SetWindowFullscreen(window, 0);
        coverfull = false;
        int scale = settings.scale > 0
                        ? settings.scale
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
        case SDLK_v:
            paste();
            return true;
        case SDLK_c:
            copytext();
            return true;
        case SDLK_s:
            screenshot();
            return true;
        default:
            return false;
    }
}

// A mouse event at wx, wy of the window, to the driver: the picture's box
// in the window spans the driver's range, places beside it clamp to its
// edge.
void feedmouse(uint8_t kind, int wx, int wy)
{
    int ww = 0, wh = 0, ow = 0, oh = 0;
    sdl.GetWindowSize(window, &ww, &wh);
    outputsize(&ow, &oh);
    if (ww <= 0 || wh <= 0 || texturew <= 0) return;
    // Window points to output pixels: they differ on high-density displays.
    int64_t x = int64_t{wx} * ow / ww, y = int64_t{wy} * oh / wh;
    SDL_Rect dst = placement(ow, oh);
    if (dst.w <= 0 || dst.h <= 0) return;  // no room for the picture (minimised)
    hostinside = x >= dst.x && x < dst.x + dst.w && y >= dst.y && y < dst.y + dst.h;
    pointerx = static_cast<int32_t>(
        std::clamp<int64_t>((x - dst.x) * mouse.width / dst.w, 0, mouse.width - 1));
    pointery = static_cast<int32_t>(
        std::clamp<int64_t>((y - dst.y) * mouse.height / dst.h, 0, mouse.height - 1));
    mousefeed(kind, pointerx, pointery);
    hostcursor();
}

// When the window's events were last gathered.
int64_t lastpumpms = 0;
constexpr int pumpms = 15;  // a waiting program's short naps gather them this often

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
        bool have =
            got || left <= 0 ? sdl.PollEvent(&e) : sdl.WaitEventTimeout(&e, std::min(left, 16));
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
                if (sdl.GetModState() & (KMOD_CTRL | KMOD_LALT))
                    break;  // handled as a key combination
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
            case SDL_MOUSEMOTION:
                feedmouse(SI_MOVE, e.motion.x, e.motion.y);
                got = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                bool down = e.type == SDL_MOUSEBUTTONDOWN;
                if (e.button.button == SDL_BUTTON_LEFT)
                    feedmouse(down ? SI_PRESS : SI_RELEASE, e.button.x, e.button.y);
                else if (e.button.button == SDL_BUTTON_RIGHT)
                    feedmouse(down ? SI_RIGHTPRESS : SI_RIGHTRELEASE, e.button.x, e.button.y);
                else
                    break;
                got = true;
                break;
            }
            case SDL_USEREVENT:  // pcwake: the caller looks at what came
                return;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                    hostinside = false;
                    hostcursor();
                }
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

// The wake-up thread's events go only to a running library.
std::mutex wakelock;
bool wakeable = false;

void finish()
{
    {
        std::lock_guard<std::mutex> l(wakelock);
        wakeable = false;
    }
    if (audio) sdl.CloseAudioDevice(audio);
    audio = 0;
    if (upscaled) sdl.DestroyTexture(upscaled);
    if (texture) sdl.DestroyTexture(texture);
    if (renderer) sdl.DestroyRenderer(renderer);
    if (window) sdl.DestroyWindow(window);
    texture = upscaled = nullptr;
    upscaledw = upscaledh = 0;
    notargets = false;
    sampledfor = SDL_Rect{0, 0, 0, 0};
    texturew = textureh = 0;
    surfacemode = false;
    sentsurface = nullptr;
    shownframe.clear();
    hostinside = hosthidden = false;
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

bool sdlbuiltin()
{
    return true;
}

namespace {
// Whether the renderer draws on the processor: SDL's own software renderer,
// or OpenGL through Mesa's software rasterizers (a display without a GPU,
// such as a virtual X server or a remote desktop).
bool drawsinsoftware()
{
    SDL_RendererInfo info;
    if (sdl.GetRendererInfo(renderer, &info) != 0) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    if (!info.name || std::string_view(info.name).substr(0, 6) != "opengl") return false;
    using getstringfn = const unsigned char* (*)(unsigned);
    auto getstring = reinterpret_cast<getstringfn>(sdl.GL_GetProcAddress("glGetString"));
    const unsigned char* name = getstring ? getstring(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!name) return false;
    std::string_view n(reinterpret_cast<const char*>(name));
    for (std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (n.find(soft) != std::string_view::npos) return true;
    return false;
}
}  // namespace

bool startsdl(const sdlsettings& asked, std::string* err)
{
    settings = asked;
    if (!loadsdl(err)) return false;
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window's surface is the X server's shared memory, not a texture.
    sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
    ignorelatewakeups();
    // The text screen first, at the factor asked for or the largest that
    // fits the usable desktop, centred on it.
    screenpicture text;
    text.width = textpixelw;
    text.height = textpixelh;
    int w = textpixelw, h = shownheight(text);
    SDL_Rect usable{0, 0, 0, 0};
    bool bounded = usablebounds(&usable);
    int fits = fittingscale(w, h);
    int scale = settings.scale > 0 ? settings.scale : fits;
    if (bounded && scale > fits) {
        // Said on the real standard error, which SDL's chatter is kept off.
        dprintf(quiet.saved >= 0 ? quiet.saved : 2,
                "kkl150: --scale=%d does not fit the screen (%dx%d usable); using %d\n", scale,
                usable.w, usable.h, fits);
        settings.scale = scale = fits;
    }
    window = sdl.CreateWindow("kkl150", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * scale,
                              h * scale, SDL_WINDOW_RESIZABLE);
    // A renderer that draws in software redraws and sends the whole window
    // at every present; the window's own surface can be sent a rectangle at
    // a time. A renderer named in SDL_RENDER_DRIVER is used as asked.
    bool chosen = sdl.getenv("SDL_RENDER_DRIVER") != nullptr;
    bool software = window && !chosen && xwithoutdri();
    if (window && !software) {
        renderer = sdl.CreateRenderer(window, -1, 0);
        if (!renderer) renderer = sdl.CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        software = renderer && !chosen && drawsinsoftware();
        if (software) sdl.DestroyRenderer(renderer), renderer = nullptr;
    }
    if (software) {
        SDL_Surface* s = sdl.GetWindowSurface(window);
        surfacemode = s && s->format->BytesPerPixel == 4 && s->format->Rmask == 0xFF0000 &&
                      s->format->Gmask == 0xFF00 && s->format->Bmask == 0xFF;
        if (!surfacemode) renderer = sdl.CreateRenderer(window, -1, 0);
    }
    if ((!renderer && !surfacemode) || !fittexture(w, h)) {
        *err = std::string("cannot open a window: ") + sdl.GetError();
        finish();
        return false;
    }
    sdl.SetWindowMinimumSize(window, w / 2, h / 2);
    if (settings.fullscreen) togglefullscreen();
    sdl.StartTextInput();
    frontend = &sdlfront;
    present();
    // The window's wait sees only its own events: pcwake (a signal, serial
    // input) reaches it as an event of its own, from a thread that sleeps
    // on the wake-up otherwise.
    {
        std::lock_guard<std::mutex> l(wakelock);
        wakeable = true;
    }
    static bool watching = false;
    if (!watching) {
        watching = true;
        std::thread([] {
            for (;;) {
                pollfd p{pcwakefd(), POLLIN, 0};
                if (::poll(&p, 1, -1) <= 0) continue;
                uint64_t n;
                (void)!::read(pcwakefd(), &n, sizeof n);
                SDL_Event e{};
                e.type = SDL_USEREVENT;
                std::lock_guard<std::mutex> l(wakelock);
                if (wakeable) sdl.PushEvent(&e);
            }
        }).detach();
    }
    return true;
}
