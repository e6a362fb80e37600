// The menu bar of the DOS personality: up to six titles on the top text row,
// each with a drop-down of up to ten items. The bar is drawn in text cells,
// or in graphics modes with filled bars and text cells XORed over them. A
// drop-down saves the screen under it while open and puts it back exactly.
// `domenu` runs an open menu on keys and mouse presses and hands back the
// chosen item's key code; the keyboard routines deliver it to the program.
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "buttons.h"
#include "console.h"
#include "controls.h"
#include "core/core.h"
#include "graphics.h"
#include "keyboard.h"
#include "pc/frontend.h"
#include "pc/graph.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/video.h"

constexpr int menus = 6;            // titles on the bar
constexpr int menuitemsmax = 10;    // items in one drop-down
constexpr int menutextmax = 19;     // characters of a title or item text
constexpr int menuwidthmax = 38;    // widest drop-down text, ampersands counted
constexpr int barcols = videocols;  // every screen mode has 80 columns
constexpr int menuwaitms = 50;      // longest sleep of an idle menu wait

struct dosmenuitem {
    char dosmtext[menutextmax + 1] = {};  // text without ampersands; separator: "\0---"
    int16_t dosmreturn1 = 0;              // key code, extended-key notation
    char dosmgrayflag = 0;                // nonzero while greyed out
    char dosmshortcut = 0;                // not used here
    int16_t dosmtype = 0;                 // 1 separator, 0 item
};

struct dosmainmenu {
    int16_t dosmitemcount = 0;
    int16_t dosmheadersizex = 0;   // not used here
    int16_t dosmmaxitemsizex = 0;  // drop-down text width: longest item text with its ampersands
    int16_t dosmstartx = 0;        // 0-based column of the title; the drop-down starts there
    int16_t dosmxoffset = 0;       // columns the open drop-down is shifted left to fit
    char dosmmaintext[menutextmax + 1] = {};  // title without ampersands
    int16_t dosmmaintextsize = 0;
    char dosmaltkey = 0;  // the title had an ampersand
    std::array<dosmenuitem, menuitemsmax> menuitems{};
};

static std::array<dosmainmenu, menus> dosmenu;
int16_t dosmenucount = 0;  // non-empty titles
int16_t dosmenuonoff = 0;
int16_t dosmenuchar = 1068;
int16_t dosmenubackcolor = 7, dosmenuforecolor = 4, dosmenugraycolor = 1;
int32_t menupendingchar = 0;

static int16_t menuolda = 0;  // the menu's own press latch

void menureset()
{
    dosmenu.fill(dosmainmenu{});
    dosmenucount = dosmenuonoff = 0;
    dosmenuchar = 1068;
    dosmenubackcolor = 7;
    dosmenuforecolor = 4;
    dosmenugraycolor = 1;
    menupendingchar = 0;
    menuolda = 0;
}
// The mouse event the menu last looked at (mouseeventcount), so that an
// event another check took in the same poll is still seen here once.
static uint32_t menuseen = 0;

// The screen under the open drop-down.
struct menusave {
    bool held = false;
    int left = 0, top = 0, right = 0, bottom = 0;  // cells, inclusive
    std::vector<videocell> cells;  // text cells (graphics: what each cell last received)
    std::vector<uint8_t> image;    // graphics: the pixels
    int x = 0, y = 0;              // graphics: where the image goes back
};
static menusave dosmsave;

// Colours and cursor kept while the menu colours are in use.
struct menucolours {
    int row = 0, col = 0;
    int16_t attr = 0;
    int colour = 0;
    fillsettings fill;
};

static bool graphicsmode()
{
    return screenmode != 0;
}
static int cellw()
{
    return charxsize > 0 ? charxsize : 8;
}
static int cellh()
{
    return charysize > 0 ? charysize : 8;
}

// The attribute byte for fg on bg, as COLOR composes it; `attribute` is kept.
static uint8_t menuattr(int fg, int bg)
{
    const int16_t kept = attribute;
    rtcolormax(&fg, &bg);
    const auto a = static_cast<uint8_t>(attribute);
    attribute = kept;
    return a;
}

// Enters the menu colours: cursor, attribute, drawing colour and fill kept.
static menucolours menuon()
{
    menucolours c;
    videogetcursor(&c.row, &c.col);
    c.attr = attribute;
    if (graphicsmode()) {
        c.colour = getcolor();
        c.fill = pcgraph.fill;
    }
    dcursoroff();
    return c;
}

// Back to the program's colours and cursor.
static void menuoff(const menucolours& c)
{
    attribute = c.attr;
    if (graphicsmode()) {
        setcolor(c.colour);
        pcgraph.fill = c.fill;
    }
    videosetcursor(c.row, c.col);
    dcursoron();
}

// Writes `text` at cell (row, col) in fg on bg. Graphics modes fill the
// cells with bg first and XOR the glyphs in, so that they show fg on bg.
static void menutext(int row, int col, std::string_view text, int fg, int bg)
{
    if (text.empty()) return;
    if (graphicsmode()) {
        setfillstyle(1, bg);
        const int w = cellw(), h = cellh();
        bar(col * w, row * h, (col + static_cast<int>(text.size())) * w - 1, (row + 1) * h - 1);
        const uint32_t mask = pcgraph.screen.mask;
        const auto attr = static_cast<uint8_t>(
            0x80 | ((static_cast<uint32_t>(fg) ^ static_cast<uint32_t>(bg)) & mask & 0x7F));
        for (size_t k = 0; k < text.size(); ++k) {
            videosetcursor(row, col + static_cast<int>(k));
            videowritechar(static_cast<uint8_t>(text[k]), attr, 1);
        }
        return;
    }
    const uint8_t attr = menuattr(fg, bg);
    for (size_t k = 0; k < text.size(); ++k) {
        videosetcursor(row, col + static_cast<int>(k));
        videowritechar(static_cast<uint8_t>(text[k]), attr, 1);
    }
}

// Copies `text` without its ampersands into out (at most menutextmax
// characters, zero-terminated); returns how many were kept.
static int stripamps(std::string_view text, char* out)
{
    int n = 0;
    for (char c : text) {
        if (c == '&') continue;
        if (n == menutextmax) break;
        out[n++] = c;
    }
    out[n] = 0;
    return n;
}

static std::string_view titleof(const dosmainmenu& m)
{
    return std::string_view(m.dosmmaintext, static_cast<size_t>(m.dosmmaintextsize));
}

static bool hastitle(int m)
{
    return m >= 0 && m < menus && dosmenu[m].dosmmaintextsize > 0;
}

// The next menu with a title from m in direction step (+1, -1); -1 when none.
static int nexttitled(int m, int step)
{
    for (m += step; m >= 0 && m < menus; m += step)
        if (hastitle(m)) return m;
    return -1;
}

static void emptymenus()
{
    dosmenu.fill(dosmainmenu{});
    dosmenucount = 0;
    dosmenuonoff = 0;
    menuoffsety = menuoffsetybits = 0;
}

void rtmainmenu(std::span<const std::string_view> titles, int back, int fore, int grey, int key)
{
    dosmenubackcolor = 7;
    dosmenuforecolor = 4;
    dosmenugraycolor = 1;
    dosmenuchar = 1068;
    emptymenus();
    int width = -1;  // columns the titles take, one space between them
    for (size_t k = 0; k < titles.size() && k < menus; ++k) {
        dosmainmenu& m = dosmenu[k];
        m.dosmaltkey = titles[k].find('&') != std::string_view::npos ? 1 : 0;
        m.dosmmaintextsize = static_cast<int16_t>(stripamps(titles[k], m.dosmmaintext));
        if (m.dosmmaintextsize == 0) continue;
        ++dosmenucount;
        width += m.dosmmaintextsize + 1;
    }
    if (back != 32001) dosmenubackcolor = static_cast<int16_t>(back);
    if (fore != 32001) dosmenuforecolor = static_cast<int16_t>(fore);
    if (grey != 32001) dosmenugraycolor = static_cast<int16_t>(grey);
    if (key != 32001) dosmenuchar = static_cast<int16_t>(key);
    if (dosmenucount == 0) return;
    if (width > barcols) {
        // The titles would run off the bar: no bar at all.
        emptymenus();
        displayrterror(E_MENUWIDE);
        return;
    }
    dosmenuonoff = 1;
    menuoffsety = 1;
    menuoffsetybits = charysize;
    redrawmenubar();
}

void rtaddsubmenu(int menu, std::string_view text, int key)
{
    if (menu < 1 || menu > menus) return;
    dosmainmenu& m = dosmenu[menu - 1];
    if (m.dosmitemcount >= menuitemsmax) {
        displayrterror(E_MENUFULL);
        return;
    }
    dosmenuitem& it = m.menuitems[m.dosmitemcount];
    it = dosmenuitem{};
    if (text.empty()) {
        it.dosmtype = 1;
        std::copy_n("---", 3, it.dosmtext + 1);
    } else {
        stripamps(text, it.dosmtext);
        const int w = static_cast<int>(std::min<size_t>(text.size(), menuwidthmax));
        m.dosmmaxitemsizex = static_cast<int16_t>(std::max<int>(m.dosmmaxitemsizex, w));
        it.dosmreturn1 = static_cast<int16_t>(key);
    }
    ++m.dosmitemcount;
}

void rtmenuitem(int code, int key)
{
    if (!dosmenuonoff) return;
    for (dosmainmenu& m : dosmenu)
        for (int i = 0; i < m.dosmitemcount; ++i) {
            dosmenuitem& it = m.menuitems[i];
            if (it.dosmtype == 0 && it.dosmreturn1 == key) it.dosmgrayflag = code == 18 ? 1 : 0;
        }
}

void redrawmenubar()
{
    if (!dosmenuonoff) return;
    menuoffsetybits = charysize;  // the mode may have changed the cell height
    const menucolours kept = menuon();
    if (graphicsmode()) {
        setfillstyle(1, dosmenubackcolor);
        bar(0, 0, imybitx, cellh() - 1);
    } else {
        videosetcursor(0, 0);
        videowritechar(' ', menuattr(dosmenuforecolor, dosmenubackcolor), barcols);
    }
    int col = 0;
    for (dosmainmenu& m : dosmenu) {
        if (m.dosmmaintextsize == 0) continue;  // an empty title leaves no gap
        m.dosmstartx = static_cast<int16_t>(col);
        menutext(0, col, titleof(m), dosmenuforecolor, dosmenubackcolor);
        col += m.dosmmaintextsize + 1;
    }
    menuoff(kept);
    if (graphicsmode()) {
        dcursoroff();
        line(0, 0, imybitx, 0);
        line(0, cellh() - 1, imybitx, cellh() - 1);
        dcursoron();
    }
    int row, c;
    videogetcursor(&row, &c);
    if (row == 0) videosetcursor(1, c);
    if (iminrow == 1) iminrow = 2;
}

// The drop-down's first column, shift included.
static int boxleft(const dosmainmenu& m)
{
    return m.dosmstartx - m.dosmxoffset;
}

static std::string_view itemtext(const dosmenuitem& it)
{
    if (it.dosmtype == 1) return std::string_view(it.dosmtext + 1, 3);
    return std::string_view(it.dosmtext);
}

static bool choosable(const dosmainmenu& m, int i)
{
    return i >= 0 && i < m.dosmitemcount && m.menuitems[i].dosmtype == 0 &&
           m.menuitems[i].dosmgrayflag == 0;
}

// Draws item i normally, or highlighted (colours exchanged); greyed items
// and separators are never highlighted.
static void highlight(const dosmainmenu& m, int i, bool on)
{
    if (i < 0 || i >= m.dosmitemcount) return;
    const dosmenuitem& it = m.menuitems[i];
    if (on && !choosable(m, i)) return;
    const int left = boxleft(m);
    int fg = it.dosmgrayflag ? dosmenugraycolor : dosmenuforecolor, bg = dosmenubackcolor;
    if (on) std::swap(fg, bg);
    if (graphicsmode()) {
        // A bar across the inner width, then the text.
        const int w = cellw(), h = cellh();
        setfillstyle(1, bg);
        bar(left * w + 2, (i + 1) * h, (left + m.dosmmaxitemsizex + 3) * w - 3, (i + 2) * h - 1);
    }
    menutext(i + 1, left + 1, itemtext(it), fg, bg);
}

// Opens (close false) or closes drop-down m, saving the screen under it and
// putting it back.
static void drawonemenu(int mi, bool close)
{
    dosmainmenu& m = dosmenu[mi];
    const menucolours kept = menuon();
    if (close) {
        if (dosmsave.held) {
            if (graphicsmode()) putimage(dosmsave.x, dosmsave.y, dosmsave.image, PUT_COPY);
            size_t k = 0;
            for (int r = dosmsave.top; r <= dosmsave.bottom; ++r)
                for (int c = dosmsave.left; c <= dosmsave.right; ++c, ++k) {
                    if (graphicsmode()) {
                        if (r < gmaxrows && c < gmaxcols)
                            pcvideo.gcells[r * gmaxcols + c] = dosmsave.cells[k];
                    } else {
                        videosetcursor(r, c);
                        videowritechar(dosmsave.cells[k].ch, dosmsave.cells[k].attr, 1);
                    }
                }
        }
        dosmsave = menusave{};
        menuoff(kept);
        return;
    }
    const int width = m.dosmmaxitemsizex;
    const int limit = graphicsmode() ? std::clamp(imybitx / cellw(), 1, gmaxcols)
                                     : std::clamp<int>(imaxcol, 1, videocols);
    const int overlap = m.dosmstartx + width + 2 - (limit - 1);
    m.dosmxoffset = static_cast<int16_t>(std::clamp(overlap, 0, static_cast<int>(m.dosmstartx)));
    const int left = boxleft(m), right = left + width + 2, bottom = m.dosmitemcount + 1;
    menusave s;
    s.left = left;
    s.top = 1;
    s.right = right;
    s.bottom = bottom;
    for (int r = 1; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            s.cells.push_back(graphicsmode()
                                  ? (r < gmaxrows && c < gmaxcols ? pcvideo.gcells[r * gmaxcols + c]
                                                                  : videocell{32, 0})
                                  : videocellat(r, c));
    const int w = cellw(), h = cellh();
    const int x1 = left * w, y1 = h, x2 = (right + 1) * w - 1, y2 = (bottom + 1) * h - 1;
    if (graphicsmode()) {
        s.image.resize(imagesize(x1, y1, x2, y2));
        if (s.image.empty() || !getimage(x1, y1, x2, y2, s.image)) {
            menuoff(kept);
            displayrterror(E_MENUSAVE);
            return;
        }
        s.x = x1;
        s.y = y1;
    }
    s.held = true;
    dosmsave = std::move(s);
    if (graphicsmode()) {
        setfillstyle(1, dosmenubackcolor);
        bar(x1, y1, x2, y2);
        setcolor(dosmenuforecolor);
        line(x1 + 1, y1, x1 + 1, y2 - 1);
        line(x1 + 1, y2 - 1, x2 - 1, y2 - 1);
        line(x2 - 1, y1, x2 - 1, y2 - 1);
    } else {
        const uint8_t a = menuattr(dosmenuforecolor, dosmenubackcolor);
        for (int r = 1; r < bottom; ++r) {
            videosetcursor(r, left);
            videowritechar(179, a, 1);
            videosetcursor(r, left + 1);
            videowritechar(' ', a, width + 1);
            videosetcursor(r, right);
            videowritechar(179, a, 1);
        }
        videosetcursor(bottom, left);
        videowritechar(192, a, 1);
        videosetcursor(bottom, left + 1);
        videowritechar(196, a, width + 1);
        videosetcursor(bottom, right);
        videowritechar(217, a, 1);
    }
    for (int i = 0; i < m.dosmitemcount; ++i) highlight(m, i, false);
    menuoff(kept);
}

// Highlights item i of menu m with the menu colours in force.
static void showitem(int mi, int i, bool on)
{
    const menucolours kept = menuon();
    highlight(dosmenu[mi], i, on);
    menuoff(kept);
}

// The first item that can be chosen at or after i in direction step; -1 when none.
static int nextchoosable(const dosmainmenu& m, int i, int step)
{
    for (; i >= 0 && i < m.dosmitemcount; i += step)
        if (choosable(m, i)) return i;
    return -1;
}

int menumouse(int* menu, int* item, int openmenu)
{
    *menu = 0;
    *item = 0;
    if (!mousestate || !dosmenuonoff) return 0;
    // An event that another check took since the menu last looked is
    // looked at here too; otherwise the next event is taken.
    if (mouseeventcount == menuseen) dosmouseread();
    menuseen = mouseeventcount;
    if (!(mouse.buttons & MOUSE_LEFT)) {
        menuolda = 0;
        return 0;
    }
    if (menuolda) return 0;
    menuolda = 1;
    const int col = graphicsmode() ? mouse.x / cellw() : mouse.x / 8;
    const int row = graphicsmode() ? mouse.y / cellh() : mouse.y / 8;
    if (row == 0) {
        for (int k = 0; k < menus; ++k) {
            const dosmainmenu& m = dosmenu[k];
            if (hastitle(k) && col >= m.dosmstartx && col <= m.dosmstartx + m.dosmmaintextsize) {
                *menu = k;
                return 1;
            }
        }
    }
    if (openmenu >= 0 && openmenu < menus) {
        const dosmainmenu& m = dosmenu[openmenu];
        const int left = boxleft(m);
        if (row >= 1 && row <= m.dosmitemcount && col >= left && col <= left + m.dosmmaxitemsizex) {
            *menu = openmenu;
            *item = row - 1;
            return 2;
        }
    }
    return -1;
}

// Waits for the next key or menu press while a menu is open; returns the
// key code (0 for none yet) and sets *press to menumouse's answer.
static int menuinput(int openmenu, int* pressmenu, int* pressitem, int* press)
{
    *press = menumouse(pressmenu, pressitem, openmenu);
    if (*press != 0) return 0;
    if (!mousestate && mousepending()) dosmouseread();  // a key wait takes mouse events in order
    if (int k = getch()) return k;
    handlepcevent(pcservice(menuwaitms));
    uint16_t k;
    // Input that can never bring another key or press ends the run.
    if (pcinputended && !kbpeek(&k) && !mousepending()) rtexit(0);
    return 0;
}

int domenu(int menu)
{
    if (!dosmenuonoff) return 0;
    int cur = hastitle(menu) ? menu : nexttitled(-1, 1);
    if (cur < 0) return 0;
    drawonemenu(cur, false);
    int item = nextchoosable(dosmenu[cur], 0, 1);
    showitem(cur, item, true);
    for (;;) {
        int pm, pi, press;
        int key = menuinput(cur, &pm, &pi, &press);
        int next = cur;  // the menu to switch to
        if (press == 2) {
            if (!choosable(dosmenu[cur], pi))
                continue;  // greyed items and separators take no press
            item = pi;
            key = KEY_ENTER;
        } else if (press == 1) {
            if (pm == cur)
                key = KEY_ESC;
            else
                next = pm;
        } else if (press == -1) {
            key = KEY_ESC;
        }
        if (key == 0 && next == cur) continue;
        showitem(cur, item, false);
        switch (key) {
            case KEY_ESC:
                drawonemenu(cur, true);
                return 0;
            case KEY_ENTER: {
                drawonemenu(cur, true);
                if (item < 0) return 0;
                const int code = dosmenu[cur].menuitems[item].dosmreturn1;
                return code >= 1000 ? (code - 1000) * 256 : code;
            }
            case KEY_DOWN:
                if (int i = nextchoosable(dosmenu[cur], item + 1, 1); i >= 0) item = i;
                break;
            case KEY_UP:
                if (int i = nextchoosable(dosmenu[cur], item - 1, -1); i >= 0) item = i;
                break;
            case KEY_RIGHT:
                if (int m = nexttitled(cur, 1); m >= 0) next = m;
                break;
            case KEY_LEFT:
                if (int m = nexttitled(cur, -1); m >= 0) next = m;
                break;
            default:
                break;
        }
        if (next != cur) {
            drawonemenu(cur, true);
            cur = next;
            drawonemenu(cur, false);
            item = nextchoosable(dosmenu[cur], 0, 1);
        }
        showitem(cur, item, true);
    }
}
