// The routines that the core calls and exactly one personality defines
// (dos/ for kkl150). The core knows nothing else of the platform.
#pragma once
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Top-level start of the statement loop: resets the console's own counters
// (pending scroll, printer column) and arms Ctrl-Break.
void startrun();

// ---- console output ----
// Wrap/scroll state carried between cprint2 calls: 0 normal, 1 scroll pending,
// 2 just wrapped. Callers pass it in and store the result back.
extern int16_t pendingscroll;
// Writes or interprets one character (low byte of ch) with attribute attr;
// returns the new pending state.
int cprint2(int attr, int ch, int pending);
// A run of bytes: to the printer while printer output is on (advancing
// pcurrentcol), else through cprint2 at `attribute`.
void printstring(const uint8_t* text, int32_t len);
// A new line on the screen or the printer; `bottom` is the image's bottom row.
void docrlf(int bottom);
// The cursor: row in the high 16 bits, column in the low 16 bits, 0-based
// cells (pixels in screen modes 1000 and above).
int32_t csrlin2();
// Screen state that POS and CSRLIN read: the screen mode (1000 and above
// address pixels) and the menu bar's height in text rows.
extern int16_t screenmode;
extern int16_t menuoffsety;
// LOCATE (statement 215) with the program's row and column as written; the
// personality adds the menu bar height itself.
void rtlocate(int row, int col, int cursor);
void proccls();   // CLS (statement 221)
void procbeep();  // BEEP (statement 222)
// COLOR (codes 22 and 228): fg as fetched; bg is used by code 228 only.
void rtcolor(int code, double fg, int bg);
// Scroll area (statement 15): the four values in stream order.
void rtscrollarea(int left, int top, int right, int bottom);
// One byte to the printer (the DOS printer service); returns 0, or
// E_WRITEFAIL when the printer could not take what it had collected.
int pprint(uint8_t ch);
// Hands what the printer has collected to it now; returns 0 or E_WRITEFAIL.
int pflush();

// ---- keyboard ----
// Waits for the next key (16-bit PC key code), or 13 / 10013 when a menu
// choice or a button ends the wait.
int getonechar();
// The INPUT line editor: reads a line into buf (256 bytes, NUL-terminated);
// stype 1 for a string target, 0 for a number (both end at a comma), 2 for
// a whole line (commas and quotes are part of it). Returns the line's length.
int rtinputstring(uint8_t* buf, int stype);
// INKEY$ (built-in function id 100).
void rtfinkey(int id, double* value, uint8_t* buf, int32_t* len);

// ---- menu bar ----
// Define the menu bar (16): six titles, background, text and grey colours
// and the menu key, each 32001 when the default stays.
void rtmainmenu(std::span<const std::string_view> titles, int back, int fore, int grey, int key);
// Add an item (17) to menu 1..6: text (empty for a separator) and key code.
void rtaddsubmenu(int menu, std::string_view text, int key);
// Grey out (code 18) or enable (19) every menu item with this key code.
void rtmenuitem(int code, int key);

// ---- buttons and the mouse ----
// Create a button (11): the label and the ten integers in stream order (key
// code, unused, kind, unused, x, y, width, height, foreground, background).
void rtcbutton(std::string_view label, std::span<const int, 10> values);
// Remove (code 12), set (13) or clear (14) the marker of the button with
// this key code; nothing happens when no button has it.
void rtbutton(int code, int key);
// Mouse on (function 28), x (29), y (30) and buttons (31).
void rtfmouseon(int id, double* value, uint8_t* buf, int32_t* len);
void rtfmousex(int id, double* value, uint8_t* buf, int32_t* len);
void rtfmousey(int id, double* value, uint8_t* buf, int32_t* len);
void rtfmouseb(int id, double* value, uint8_t* buf, int32_t* len);

// ---- dialogs ----
// Dialog (statement 42): the description lines (as many as the statement
// counts), the box's position and size as the program gave them, and the
// caption. The results stay in the personality for dialogresult.
void rundialog(const std::vector<std::string>& lines, int x, int y, int width, int height,
               std::string_view caption);
// The dialog function (id 119): the result of the last dialog's control `id`.
std::string dialogresult(int id);

// ---- graphics ----
// Every statement's operands have been read (in stream order) when its
// routine is called; y values are as the program gave them.
// SCREEN (20): the mode and three more values, which only some platforms use.
void rtscreen(int mode, int a, int b, int c);
// PALETTE (32): colour index and value.
void rtpalette(int index, int32_t value);
// LINE (21): step flags are 1 for a relative point; x1 32001 leaves out the
// first point, colour 32001 the colour; box 0 line, 1 outline, else filled.
void rtline(int step1, int x1, int y1, int step2, int x2, int y2, int colour, int box, int style);
// CIRCLE (23): colour 32001, start, end and aspect 32001.0 are left out.
void rtcircle(int step, int x, int y, double radius, int colour, double start, double end,
              double aspect);
// PAINT (24): paint 9999.0 when left out or given as text; border 32001 when left out.
void rtpaint(int x, int y, double paint, int border);
// PSET (25) and PRESET (26) at (x, y); colour 32001 when left out.
void rtpset(int code, int x, int y, int colour);
// Graphics GET (27) and PUT (28). `image` runs from the named array element
// to the end of the array's data; `isarray` is false (and `image` empty)
// when the operand was no single, integer or long array element.
void rtgetg(int step1, int x1, int y1, int step2, int x2, int y2, std::span<uint8_t> image,
            bool isarray);
void rtputg(int step, int x, int y, std::span<const uint8_t> image, bool isarray, int action);
// Create a font (30): the font number and the 13 integers of a logical
// font (height, width, ..., pitch and family), then the face name.
void rtcreatefont(const int16_t values[14], const uint8_t* face, int32_t facelen);
// LOADBITMAP (35): draws the BMP file `name` (a DOS name) at (dx, dy) from
// the source box (sx, sy, w, h), scaled by xscale and yscale (above 1
// stretches, below -1 shrinks), its colours matched to the screen's unless
// `noconvert` is set. `dest` is the drawing target, which only some
// platforms have.
void rtloadbitmap(const uint8_t* name, int32_t namelen, int dest, int dx, int dy, int sx, int sy,
                  int w, int h, int noconvert, int xscale, int yscale);
// STOREBITMAP (36): writes the screen box (x, y, w, h) as the BMP file
// `name`, RLE4-compressed when compress > 0. `source` and `colours` are used
// by some platforms only.
void rtstorebitmap(int source, const uint8_t* name, int32_t namelen, int x, int y, int w, int h,
                   int compress, int colours);
// POINT(x, y) (function 32): the colour index there.
int32_t pointcolour(int x, int y);
// POINT(n) (function 33): n = 0 the current x, else the current y.
int32_t pointposition(int n);
// Font metric n (function 34), the font's name (117), system value n (35).
double fontmetric(int n);
const char* fontname();
double systemvalue(int n);

// ---- sound ----
// SOUND (statement 38): frequency in Hz, duration in clock ticks.
void rtsound(int freq, int duration);
bool soundactive();  // a timed tone is sounding
void soundcheck();   // switches the tone off once its time has passed

// Set (from a signal handler or the host's frame timer) when the statement
// loop should call breakcheck(): Ctrl-Break, a timeout, a closed window, or
// simply a due frame refresh. Checked between statements; the statement loop
// also sets it itself every 4096 statements.
extern std::atomic<int> pollrequest;
// Called by the statement loop at the check points and when pollrequest is
// set: ends the run on Ctrl-Break (exit 130), a timeout (124) or a closed
// window (0), and lets the display refresh. Cheap when nothing happened.
void breakcheck();
// Statements run so far (wrapping at 2^32): each is counted once, whether
// the loop's dispatch or a decoded chain runs it.
uint32_t statementsrun();

// After a fatal error report: prints "\n Waiting for input... " and reads one
// key; returns it (0 when no key can come).
int rtwait();

// ---- reports and the end of a run ----
// Shows a run-time error that ends the program (it was not trapped): number
// n, found at statement stream position pos; `explanation` is the one-line
// text for standard error (meaning, position, the statement there), the one
// failuretext gives. DOS prints " runtime error n at p " where the cursor is
// and waits for a key (rtwait); its line on standard error comes at the end
// of the run. Windows: a box with the caption "Runtime Error" and the text
// "Runtime Error n at p", also written to standard error. The core then
// cleans up and ends the run with status n.
void rterrorreport(int n, int32_t pos, std::string_view explanation);
// Shows a loader failure: number n, and what could not be done (`why`, empty
// when there is nothing to add). DOS prints "Error #n" where the cursor is;
// Windows: a box with the caption "Initialization Error" and the text
// "Runtime Error # n". The core then ends the run with status n (no cleanup).
void loaderrorreport(int n, std::string_view why);
// The tone at the end of the run, first step of cleanup: DOS lets a sounding
// tone play to its end; Windows stops it and closes the sound driver.
void endsound();
// The personality's share of cleanup (tone, screen, cursor); the core closes
// the files. Safe to call more than once.
void personalitycleanup();

// ---- heap growth ----
// True when the personality grows the string heap and the variable area on
// demand (Windows); false when they keep the size the loader gave them (DOS),
// and the core then never calls moresvdata. Set before the program loads.
extern bool heapsgrow;
// Makes at least `need` more bytes of the string heap usable: `svdata` is
// enlarged (zero-filled; the vector may move) and `svdatamax` raised. The
// core calls it before an operation starts writing, never while it holds a
// pointer into svdata, and only with heapsgrow set. Returns false when the
// heap keeps its size (the operation then fails with its own error, 241 to
// 245 or 525, where it runs out); Windows ends the run with 501 itself when
// the heap cannot grow (60000 bytes reached).
bool moresvdata(uint32_t need);
// The same for the variable area `freespace` and `maxfreespace`: DIM calls
// it when an array does not fit, whatever heapsgrow says. DOS returns false
// (DIM then reports 524); Windows grows it or ends the run with 524 itself.
// The core holds no pointer into freespace across the call.
bool morefreedata(uint32_t need);

// ---- answers that differ between the runtimes ----
// The column a new line starts at (PRINT's line end, code 200): DOS 1,
// Windows the text window's first column `imincol`.
int newlinecolumn();
// Operating system type (function 21): 1 DOS, 2 Windows.
double ostype();
// Free memory in bytes (function 19). DOS: what the program's two heaps can
// still take (heapfreebytes); Windows: the system's free memory.
double freememory();
// Text width in pixels (function 36) of len bytes of text. DOS: len times
// charxsize; Windows: the width in the window's current font.
double textwidth(const uint8_t* text, int32_t len);

// ---- event handlers ----
// ON PAINT (statement 31) and ON CLOSE (1) with the handler's stream
// address. DOS: ON PAINT stores `paintaddress`, ON CLOSE does nothing, and
// neither handler ever runs. Windows: ON PAINT stores `paintaddress`, sets
// `paintflag` 0, drops the back buffer when backflag is 1 and sets backflag
// 2; ON CLOSE stores `closeaddress` and sets `closeflag` 0. The host later
// runs them through runeventhandler (core.h).
void proconpaint(int32_t address);
void proconclose(int32_t address);
// Around each handler run (which 0 ON PAINT, 1 ON CLOSE) by
// runpendinghandlers: beginhandler saves what the handler may change of the
// personality's own state (font, colours, the drawing position) and, for a
// repaint, fills the window with the background; endhandler restores it
// exactly, sets nopaint 0 and redraws the native buttons. The core saves
// and restores runpoint and the cell size itself. DOS runs no handlers.
void beginhandler(int which);
void endhandler(int which);

// ---- window, fonts and off-screen bitmaps ----
// Their operands are read in stream order before the call; an operand of
// the wrong kind (a string where a number belongs) arrives as 0, as DOS
// reads and ignores them. DOS does nothing with any of them.
// Window position (29): x, y, width, height, flags.
void rtposition(int code, int x, int y, int width, int height, int flags);
// Select font (34): the font number.
void rtselectfont(int code, int font);
// Create an off-screen bitmap (39): bitmap number, an unused value, width, height.
void rtcreatebitmap(int number, int unused, int width, int height);
// Select the drawing target (40): 0 the window, 1 or 2 a bitmap.
void rtselectbitmap(int code, int target);
// Copy bits (41): source number, source x, y, width, height, destination
// number, destination x, y; then the raster operation, a general operand
// given as its value (0 for text) and its text (empty for a number).
void rtcopybits(std::span<const int, 8> values, double rop, std::string_view roptext);

// Text that the runtime writes to standard output (error reports): DOS shows
// it on the screen at the cursor.
void reporttext(const char* text);

// ---- serial port driver ----
// Each routine takes the file table index of the port's entry (`fcbs`); the
// entry holds the settings and, for the DOS driver, the receive ring
// (`fbuffer` of `flength` bytes, written at `fin` by the receiver alone,
// read at `fout` by the program alone).
// Starts the port (flag 0, OPEN) or reprograms an open one (flag 1, the
// settings statement) from the entry's settings; returns 0 or an error number.
int startcom(int index, int flag);
// Drops DTR and RTS and releases the port (CLOSE and the end of the program).
void stopcom(int index);
// Sends one byte; returns 0, or E_WRITEFAIL when the device refused it.
int writecom(uint8_t ch, int index);
// Number of received bytes waiting.
int comloc(int index);
// Takes up to `count` waiting bytes into dest (which holds count + 1 bytes),
// ends them with a zero byte and returns how many; never waits for more.
int cominput(double count, int index, uint8_t* dest);
// The status value: a value kept by cominput once, else the live status.
int getcomstat(int index);

// SHELL (statement 37): runs a command; the program goes on when it ends.
void rtshell(int code);

// ---- file dialogs ----
// Open-file (45) and save-file (46) dialogs: the filter (description, a zero
// byte, the pattern), initial name, initial directory and caption, each cut
// to its buffer. The results are read with the dialog function.
void rtfiledialog(int code, std::string_view filter, std::string_view name, std::string_view dir,
                  std::string_view caption);
