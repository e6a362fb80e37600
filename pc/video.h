// The PC text screen as the BIOS video services keep it: 80x25 cells of
// character and attribute on page 0, and the hardware cursor. Front ends read
// `pcvideo` to draw it; only the services below change it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

constexpr int videocols = 80;
constexpr int videorows = 25;

struct videocell {
    uint8_t ch;    // character code (PC character set)
    uint8_t attr;  // bits 0-3 foreground, 4-6 background, 7 blink
};

// The cells of the screen, indexed row by row (row * videocols + column).
// They are kept as a ring of rows, so that scrolling the whole screen, which
// every new line at the bottom does, moves no cells: row 0 starts at `base`.
struct videoscreen {
    static constexpr std::size_t count = videocols * videorows;
    std::array<videocell, count> ring;
    std::size_t base = 0;  // ring index of the first cell of row 0, a multiple of videocols

    videocell& operator[](std::size_t i)
    {
        std::size_t p = i + base;
        return ring[p >= count ? p - count : p];
    }
    const videocell& operator[](std::size_t i) const
    {
        std::size_t p = i + base;
        return ring[p >= count ? p - count : p];
    }
    std::size_t size() const { return count; }
    void fill(const videocell& v)
    {
        ring.fill(v);
        base = 0;
    }
    // Row `rows` becomes row 0; the rows that were on top become the bottom rows.
    // (0 <= rows < videorows, so one subtraction brings the index back into the ring.)
    void rotate(int rows)
    {
        std::size_t p = base + static_cast<std::size_t>(rows) * videocols;
        base = p >= count ? p - count : p;
    }
};

// In graphics modes the same services draw character cells of 8 x `cellh`
// pixels into the graphics framebuffer (graph.h); `gcells` then records
// which character each cell last received, for the end-of-run dumps.
constexpr int gmaxcols = 80, gmaxrows = 60;

struct pcvideostate {
    videoscreen cells;
    int currow, curcol;   // cursor, 0-based; may lie off the screen (then nothing is drawn there)
    bool cursorvisible;   // cursor shape: underline shown or hidden
    uint32_t generation;  // bumped on every visible change, so front ends redraw lazily
    bool graphics;        // a graphics mode is shown
    int gcols, grows;     // its character cells across and down
    int cellh;            // pixel height of a cell (8, 14 or 16)
    std::array<videocell, gmaxcols * gmaxrows> gcells;
};
extern pcvideostate pcvideo;

// Mode set to a graphics mode of cols x rows cells of 8 x cellh pixels
// (the framebuffer is already cleared); the cursor goes home.
void videographics(int cols, int rows, int cellh);
// Mode set back to the 80x25 text screen: blank, attribute 7, cursor home.
void videotext();
// Rows and columns the screen has in its current mode.
int videoshownrows();
int videoshowncols();
// The cell at (row, col) of the current mode (graphics: the character the
// cell last received).
const videocell& videocellat(int row, int col);

// Blank screen of attribute 7, cursor home and visible.
void videoreset();
// 02h: set the cursor (positions off the screen are kept, as the BIOS keeps its bytes).
void videosetcursor(int row, int col);
// 03h: read the cursor.
void videogetcursor(int* row, int* col);
// 06h: scroll the rectangle up by `lines` (0 blanks it), filling with `attr`.
// The rectangle is clipped to the screen.
void videoscrollup(int lines, uint8_t attr, int top, int left, int bottom, int right);
// The same for the whole screen and one line, the case of every new line on
// the bottom row: the ring turns by a row and the row that came round is
// blanked with `attr`.
void videoscrollscreen(uint8_t attr);
// 09h: write `ch` with `attr` `count` times from the cursor along the row; the
// cursor does not move. Cells off the screen are not written.
void videowritechar(uint8_t ch, uint8_t attr, int count);
// Cursor shape: the normal underline, or none.
void videocursorshape(bool visible);
// 0Eh: teletype output as DOS writes its standard output: BEL sounds, BS moves
// back, CR returns, LF advances (scrolling the whole screen), others are written
// with the cell's attribute kept and advance the cursor.
void videoteletype(uint8_t ch);

// Observers for the teletype view of the console (the stream front end): a
// glyph written, a new line started. Empty when nobody listens.
struct videolistener {
    void (*glyph)(uint8_t ch);
    void (*newline)();
    void (*glyphs)(const uint8_t* text, int n) = nullptr;  // several at once (optional)
};
extern videolistener videoobserver;
inline void videonoteglyph(uint8_t ch)
{
    if (videoobserver.glyph) videoobserver.glyph(ch);
}
inline void videonoteglyphs(const uint8_t* text, int n)
{
    if (videoobserver.glyphs)
        videoobserver.glyphs(text, n);
    else if (videoobserver.glyph)
        for (int k = 0; k < n; ++k) videoobserver.glyph(text[k]);
}
inline void videonotenewline()
{
    if (videoobserver.newline) videoobserver.newline();
}
// Character 7 written to the display: the front end's beep.
void videonotebell();
