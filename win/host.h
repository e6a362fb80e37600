// The host of wkkl150: its options, the ways a run ends, the key script's
// delivery and the message check the interpreter calls (declared for the
// other files in winstate.h).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/options.h"
#include "pc/keyboard.h"

// The shared options and wkkl150's own.
struct winoptions : hostoptions {
    std::string frontend = "auto";  // auto, window, headless
    std::string dumpwindows, transcript;
    int displayw = 1024, displayh = 768;  // --display (headless)
    std::string fonts;                    // fixed or system; empty for the front end's default
};
extern winoptions winopts;

// Parses argv, the environment and the configuration file
// ($XDG_CONFIG_HOME/kettlekiln/wkkl150.conf); false with *err for a bad
// command line.
bool parsewincmdline(int argc, char** argv, winoptions* o, std::string* err);
// COMMAND$ from the program's arguments: joined by single blanks after one
// lone "+" right after the program, then leading blanks and "+" skipped, cut
// to 128 characters.
std::string wincommandtext(const std::vector<std::string>& args);
const char* winhelptext();

// ---- the key script ----
enum winitemkind : uint8_t {
    WI_KEY,      // bytes for the ring (1 or 2)
    WI_NOTHING,  // a key that reaches no program (F11, F12, Alt keys)
    WI_BREAK,    // {Ctrl+Break}
    WI_MOUSE,    // kkl150's mouse items: code is SI_MOVE ... SI_RIGHTRELEASE
    WI_WAIT,     // x clock ticks
    WI_CLOSE,
    WI_EXPOSE,
    WI_MINIMIZE,
    WI_RESTORE,
    WI_RESIZE,      // x, y the client size
    WI_MOVEWINDOW,  // x, y the outer top-left
    WI_DEACTIVATE,
    WI_ACTIVATE,
    WI_CONTROL,  // an item for controls, menus or dialogs: text holds it whole
};
struct winitem {
    winitemkind kind = WI_KEY;
    uint8_t bytes[2] = {0, 0};
    int nbytes = 0;
    uint16_t code = 0;  // WI_KEY, WI_NOTHING: the PC key code of the item
    int32_t x = 0, y = 0;
    std::string text;  // WI_CONTROL: the item as written, without braces
    size_t pos = 0;    // character position in the script, from 1
};
// Parses a wkkl150 key script: kkl150's syntax and names, the Windows key
// table, and the window items. False with *err (position and nearest name).
bool parsewinscript(std::string_view script, std::vector<winitem>* items, std::string* err);
// The ring bytes of a PC key code by the Windows key table; 0 bytes for a
// key that reaches no program.
int winkeybytes(uint16_t pccode, uint8_t out[2]);

void winsetscript(std::vector<winitem> items, bool scripted);
// Items not yet delivered.
bool winscriptleft();
// The next item, or nullptr when none is left or a pause holds; for the
// modal loops (message boxes) that take items themselves.
const winitem* winscripthead();
void winscriptpop();
// Who acts on the items of controls, menus, dialogs and the window menu
// (WI_CONTROL): each handler returns true when the item found its target.
// An item none of them takes is skipped with a warning.
using wincontrolhandler = bool (*)(const winitem& it);
void winaddcontrolhandler(wincontrolhandler h);
// Ctrl+Minus and Ctrl+Plus (8000 Smaller Font, 8001 Larger Font): set by
// the window menu; nothing happens while it is unset.
extern void (*winfontcommand)(int id);
// Writes the warning of an item that found nothing.
void winitemwarning(const winitem& it, const char* what);

// WINMAIN's defaults of the host's own state (rule 3).
void winhostreset();

// ---- ways out ----
// Set by signals, {Ctrl+Break}, the timeout: checked by every message check.
void winarmexits(double timeoutseconds);
// The ways out that come from outside the program (signals, Ctrl+Break,
// the timeout): each ends the run with its status.
void wincheckexits();
// Gathers Qt's events; waits up to waitms for one when asked.
void winpump(int waitms);
// Ends the run as a close without ON CLOSE does: clean-up, status 0.
[[noreturn]] void winendrun(int code);
// No answer can come from outside any more (headless and the script used
// up): a key wait or a message box ends at once.
bool wininputended();
// A script was given and every item of it has been delivered.
bool winscriptdone();
extern bool winheadless;
