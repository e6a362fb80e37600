// SOUND and BEEP on the voice-queue model. The sound device plays a note for
// its whole time by itself, counting samples, so nothing has to switch it
// off between statements: the statement loop never checks the sound. A
// SOUND waits until the note before it has played out (clock ticks, as the
// DOS runtime times its tones), pumping the window's messages meanwhile but
// running no ON PAINT or ON CLOSE handler there: those run at the next
// statement, so a close during the wait reaches ON CLOSE as any other does.
//
// The SDL library is loaded, and its audio subsystem alone opened, on the
// first note or beep in a shown window; headless runs never load it.
#include "sound.h"

#include <atomic>
#include <cstdio>

#include "core/personality.h"
#include "host.h"
#include "host/clock.h"
#include "winstate.h"

#ifdef KK_WIN_AUDIO
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#endif

int16_t soundtotal = 0;
int32_t soundstart = 0;

namespace {

FILE* soundlog = nullptr;

constexpr int32_t ticksperday = 1573040;  // the tick count wraps at midnight
constexpr int samplerate = 22050;
constexpr int beephz = 880;
constexpr int beepsamples = samplerate / 4;
constexpr int16_t amplitude = 3000;

// The voice: a note's frequency and the samples it still has to play, set
// by the program, counted down by the device's callback.
std::atomic<int> notehz{0};
std::atomic<int64_t> noteleft{0};
std::atomic<int> beepleft{0};  // samples of the beep, played over the note

// ---- the sound device ----
#ifdef KK_WIN_AUDIO

// The SDL functions used, resolved from the library at run time.
struct sdlaudioapi {
    decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
};
sdlaudioapi sdl;
SDL_AudioDeviceID audio = 0;
bool audiotried = false;
int phase = 0;

void audiocallback(void*, Uint8* stream, int len)
{
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    int n = len / 2;
    for (int i = 0; i < n; ++i) {
        int hz = 0;
        if (beepleft.load(std::memory_order_relaxed) > 0) {
            beepleft.fetch_sub(1, std::memory_order_relaxed);
            hz = beephz;
        } else if (noteleft.load(std::memory_order_relaxed) > 0) {
            noteleft.fetch_sub(1, std::memory_order_relaxed);
            hz = notehz.load(std::memory_order_relaxed);
        }
        if (hz <= 0) {
            out[i] = 0;
            continue;
        }
        phase = (phase + hz) % samplerate;
        out[i] = phase < samplerate / 2 ? amplitude : -amplitude;
    }
}

// Keeps standard error quiet while the device opens: the sound libraries
// print diagnostics there that no user can act on.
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

// Opens the sound device on first use; false (and silence) without one.
bool openaudio()
{
    if (audiotried) return audio != 0;
    audiotried = true;
    if (winheadless) return false;  // nothing is shown, nothing sounds
    quietstderr quiet;
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    sdl.InitSubSystem =
        reinterpret_cast<decltype(sdl.InitSubSystem)>(dlsym(lib, "SDL_InitSubSystem"));
    sdl.QuitSubSystem =
        reinterpret_cast<decltype(sdl.QuitSubSystem)>(dlsym(lib, "SDL_QuitSubSystem"));
    sdl.OpenAudioDevice =
        reinterpret_cast<decltype(sdl.OpenAudioDevice)>(dlsym(lib, "SDL_OpenAudioDevice"));
    sdl.PauseAudioDevice =
        reinterpret_cast<decltype(sdl.PauseAudioDevice)>(dlsym(lib, "SDL_PauseAudioDevice"));
    sdl.CloseAudioDevice =
        reinterpret_cast<decltype(sdl.CloseAudioDevice)>(dlsym(lib, "SDL_CloseAudioDevice"));
    if (!sdl.InitSubSystem || !sdl.QuitSubSystem || !sdl.OpenAudioDevice || !sdl.PauseAudioDevice ||
        !sdl.CloseAudioDevice)
        return false;
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = samplerate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = audiocallback;
    audio = sdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio == 0) {
        sdl.QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    sdl.PauseAudioDevice(audio, 0);
    return true;
}

bool audioopen()
{
    return audio != 0;
}

void closeaudio()
{
    if (!audio) return;
    sdl.CloseAudioDevice(audio);
    sdl.QuitSubSystem(SDL_INIT_AUDIO);
    audio = 0;
}

#else  // built without SDL: every note is silent

bool openaudio()
{
    return false;
}
bool audioopen()
{
    return false;
}
void closeaudio() {}

#endif

// Queues a note on the voice (silence for frequencies of 18 Hz and below,
// which the speaker ignored too, and above what the device can play).
void playnote(int hz, int ticks)
{
    if (hz <= 18 || hz >= samplerate / 2) hz = 0;
    if (hz == 0 && !audioopen()) return;  // a rest needs no device
    if (!openaudio()) return;
    notehz.store(hz, std::memory_order_relaxed);
    noteleft.store(notesamples(ticks, samplerate), std::memory_order_relaxed);
}

// Waits until the note queued last has played out, pumping the window's
// messages and taking the key script's items without running handlers.
// False when the run must end.
bool waitvoice()
{
    while (!noteover(soundstart, soundtotal, static_cast<int32_t>(biosticks()))) {
        if (messagewaitquiet(10) != 0) return false;
    }
    return true;
}

}  // namespace

int64_t notesamples(int ticks, int rate)
{
    // 1193180 / 65536 ticks a second.
    return ticks <= 0 ? 0 : static_cast<int64_t>(ticks) * rate * 65536 / 1193180;
}

bool noteover(int32_t start, int total, int32_t now)
{
    int32_t elapsed = now - start;
    if (elapsed < 0) elapsed += ticksperday;  // the note crossed midnight
    return elapsed > total;
}

bool soundlogto(const char* path)
{
    if (soundlog) std::fclose(soundlog);
    soundlog = std::fopen(path, "we");
    return soundlog != nullptr;
}

// The voice plays and ends each note by itself: nothing for the statement
// loop to switch off.
bool soundactive()
{
    return false;
}

void soundcheck() {}

void rtsound(int freq, int duration)
{
    // A duration of 0 or below plays nothing and leaves no trace: the next
    // SOUND waits for the note before it as if this one had not been.
    if (duration <= 0) return;
    if (soundtotal > 0 && !waitvoice()) {
        // The run ends (a close without ON CLOSE, a time limit): the note
        // is not queued; the statement loop ends the run next.
        soundclose();
        return;
    }
    soundtotal = static_cast<int16_t>(duration > 32767 ? 32767 : duration);
    // The note starts once it is queued: the first one may wait for the
    // sound device to open.
    playnote(freq, soundtotal);
    soundstart = static_cast<int32_t>(biosticks());
    // Every note is logged, a silent one too: its time passes all the same.
    if (soundlog) {
        std::fprintf(soundlog, "%d %ld %d\n", freq, static_cast<long>(soundstart),
                     static_cast<int>(soundtotal));
        std::fflush(soundlog);
    }
}

void soundclose()
{
    noteleft.store(0, std::memory_order_relaxed);
    beepleft.store(0, std::memory_order_relaxed);
    soundtotal = 0;
    closeaudio();
    if (soundlog) {
        std::fclose(soundlog);
        soundlog = nullptr;
    }
}

// The tone at the end of the run: cut, unlike DOS.
void endsound()
{
    soundclose();
}

void winbeep()
{
    if (openaudio()) beepleft.store(beepsamples, std::memory_order_relaxed);
}
