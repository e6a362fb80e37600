// Dialogs: the description language, the box drawn over the screen, the
// controls (which borrow the button table) and the modal loop that runs them
// with keys and the mouse; the screen and the program's buttons come back
// afterwards.
#include "dialogs.h"

#include <algorithm>
#include <cstring>

#include "buttons.h"
#include "console.h"
#include "controls.h"
#include "core/core.h"
#include "keyboard.h"
#include "pc/graph.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/video.h"

namespace {

constexpr int nofocus = 999;
constexpr int edittextmax = 79;       // characters an edit field holds
constexpr int labelmax = 39;          // characters of a label (the button record's)
constexpr int filenamemax = 95;       // szFileName, szFilePath, szFileSpec
constexpr size_t imagelimit = 65535;  // bytes of one saved image in graphics modes
constexpr int16_t noselection = 32001;
constexpr int maxcoord = 32767;  // graphics control positions and extents

// Keywords of the description language.
enum class keyword {
    unknown,
    colour,
    push,
    ok,
    ltext,
    filepath,
    filelist,
    dirlist,
    disklist,
    edit,
    filename,
    radio,
    group,
    check
};

// One control as a description line gives it, before it is installed.
struct planned {
    buttonlayout b;
    mydialogtype d;
    std::string text;  // edit field or path text
    keyword kw = keyword::unknown;
    bool set = false;  // radio or check box set at the start
};

// What the description lines give: controls, colours and file settings.
struct plan {
    std::vector<planned> controls;
    int16_t colours[6];
    int16_t okid = 0, filenameid = 0, filepathid = 0, filelistid = 0, dirlistid = 0, disklistid = 0;
    int16_t rwflag = 0;
    std::string filename, filepath, filespec;
    bool hasname = false, haspath = false, hasspec = false;
    uint16_t fileattr = 0;
    bool hasattr = false;
};

// The box of the running dialog and where its focus is.
struct boxgeometry {
    int ox = 0, oy = 0;  // interior origin: cells (text) or pixels
    // As the program gave them (graphics: x and y in whole cells).
    int x = 0, y = 0, width = 0, height = 0;
};

bool running = false;  // a dialog is on the screen
int focus = nofocus;
std::array<int, dialogcontrols> editscroll{};  // first character shown of each edit field

int cellw()
{
    return charxsize > 0 ? charxsize : 8;
}
int cellh()
{
    return charysize > 0 ? charysize : 8;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Letter n (0-based) of the keyword, lower case; 0 past its end.
char letter(std::string_view kw, size_t n)
{
    return n < kw.size() ? lower(kw[n]) : 0;
}

keyword classify(std::string_view kw)
{
    const char a = letter(kw, 0), b = letter(kw, 1), c = letter(kw, 2), d4 = letter(kw, 3),
               e5 = letter(kw, 4);
    if (a == 'c' && b == 'o' && c == 'l') return keyword::colour;
    if (a == 'p') return keyword::push;
    if (a == 'o' && b == 'k') return keyword::ok;
    if (a == 'l' && b == 't') return keyword::ltext;
    if (a == 'f' && e5 == 'p') return keyword::filepath;
    if (a == 'f' && e5 == 'l') return keyword::filelist;
    if (a == 'd' && d4 == 'l') return keyword::dirlist;
    if (a == 'd' && e5 == 'l') return keyword::disklist;
    if (a == 'e') return keyword::edit;
    if (a == 'f' && e5 == 'n') return keyword::filename;
    if (a == 'r') return keyword::radio;
    if (a == 'g') return keyword::group;
    if (a == 'c' && b == 'h') return keyword::check;
    return keyword::unknown;
}

std::string_view trimleft(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// The number at the start of a field as atoi reads it (spaces, a sign,
// digits); held within +-99999 so hostile digits cannot overflow.
int number(std::string_view s)
{
    s = trimleft(s);
    bool neg = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    int v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') break;
        v = std::min(v * 10 + (ch - '0'), 99999);
    }
    return neg ? -v : v;
}

// Takes the field up to the next comma from `rest`; false (and nothing
// taken) when no comma follows.
bool nextfield(std::string_view& rest, std::string_view& field)
{
    const size_t c = rest.find(',');
    if (c == std::string_view::npos) return false;
    field = rest.substr(0, c);
    rest.remove_prefix(c + 1);
    return true;
}

// The text up to the next comma (or the end), and what follows the comma.
std::string_view uptocomma(std::string_view& rest)
{
    const size_t c = rest.find(',');
    std::string_view field = rest.substr(0, c);
    rest = c == std::string_view::npos ? std::string_view{} : rest.substr(c + 1);
    return field;
}

std::string cut(std::string_view s, size_t n)
{
    return std::string(s.substr(0, n));
}

void setname(buttonlayout& b, std::string_view label)
{
    std::memset(b.name, 0, sizeof b.name);
    std::memcpy(b.name, label.data(), std::min(label.size(), static_cast<size_t>(labelmax)));
}

// A colour line: up to six numbers; an empty field, or one outside 0..255,
// leaves its colour as it is.
void colourline(std::string_view rest, int16_t colours[6])
{
    for (int k = 0; k < 6 && !rest.empty(); ++k) {
        std::string_view field = trimleft(uptocomma(rest));
        if (field.empty()) continue;
        const int v = number(field);
        if (v >= 0 && v <= 255) colours[k] = static_cast<int16_t>(v);
    }
}

// Reads the description lines into p; 0 or the error number that refuses them.
int parse(const std::vector<std::string>& lines, const boxgeometry& g, plan& p)
{
    int16_t* c = p.colours;  // back, fore, high, buttonfore, rbuttonback, pbuttonback
    for (const std::string& whole : lines) {
        std::string_view line = trimleft(whole);
        std::string_view rest = line;
        std::string_view kwtext = uptocomma(rest);
        const keyword kw = classify(kwtext);
        if (kw == keyword::colour) {
            colourline(rest, c);
            continue;
        }
        if (kw == keyword::unknown) return E_DLGKEYWORD;
        if (p.controls.size() >= dialogcontrols) return E_DLGCONTROLS;
        // x, y, width, height, id: each ended by a comma; a number without
        // one ends the reading.
        int f[5] = {0, 0, 0, 0, 0};
        bool complete = true;
        for (int& v : f) {
            std::string_view field;
            if (!nextfield(rest, field)) {
                complete = false;
                break;
            }
            v = number(field);
        }
        if (!complete) rest = {};
        const int id = f[4];
        if (id < 1 || id > 255) return E_DLGID;
        planned q;
        q.kw = kw;
        q.d.mydlgid = q.d.mydlgtopid = q.d.mydlgbottomid = static_cast<uint16_t>(id);
        q.b.kbchar = static_cast<int16_t>(id + 1000);
        q.b.forecolor = c[3];
        int left = g.ox + std::max(f[0], 0), top = g.oy + std::max(f[1], 0), w = std::max(f[2], 0),
            h = std::max(f[3], 0);
        if (screenmode == 0) {
            // Kept on the screen (the program's window), not in the box:
            // stored programs place controls beside and below their boxes.
            const int right = std::max<int>(rightcol, 0), bottom = std::max<int>(bottomrow, 0);
            left = std::min(left, right);
            top = std::min(top, bottom);
            w = std::min(w, right - left);
            h = std::min(h, bottom - top);
        } else {
            // Only the width is cut, to end before the box's inner right
            // edge; positions and heights stay as given (within 16 bits).
            left = std::min(left, maxcoord);
            top = std::min(top, maxcoord);
            w = std::min(w, std::max(g.ox + g.width - 2 * cellw() - left, 0));
            h = std::min(h, maxcoord - top);
        }
        q.b.leftx = static_cast<uint16_t>(left);
        q.b.topy = static_cast<uint16_t>(top);
        q.b.sizex = static_cast<uint16_t>(w);
        q.b.sizey = static_cast<uint16_t>(h);
        rest = trimleft(rest);
        switch (kw) {
            case keyword::push:
            case keyword::ok:
                q.d.mydlgtype = DLG_PUSHBUTTON;
                q.b.buttontype = 1;
                q.b.backcolor = c[5];
                if (kw == keyword::ok) p.okid = static_cast<int16_t>(id);
                break;
            case keyword::ltext:
                q.d.mydlgtype = DLG_STATIC;
                q.b.backcolor = c[5];
                break;
            case keyword::filepath:
                q.d.mydlgtype = DLG_STATIC;
                q.b.backcolor = c[0];
                p.filepathid = static_cast<int16_t>(id);
                q.text = cut(rest, edittextmax);
                p.filepath = cut(rest, filenamemax);
                p.haspath = true;
                break;
            case keyword::filelist:
            case keyword::dirlist:
            case keyword::disklist:
                q.d.mydlgtype = DLG_LIST;
                q.b.buttontype = 7;
                q.b.backcolor = c[0];
                if (kw == keyword::filelist) {
                    p.filelistid = static_cast<int16_t>(id);
                    p.filespec = cut(uptocomma(rest), filenamemax);
                    p.hasspec = true;
                    p.fileattr = static_cast<uint16_t>(number(rest));
                    p.hasattr = true;
                } else if (kw == keyword::dirlist) {
                    p.dirlistid = static_cast<int16_t>(id);
                } else {
                    p.disklistid = static_cast<int16_t>(id);
                }
                break;
            case keyword::edit:
            case keyword::filename:
                q.d.mydlgtype = DLG_EDIT;
                q.b.buttontype = 5;
                q.b.backcolor = c[0];
                q.text = cut(rest, edittextmax);
                if (kw == keyword::filename) {
                    p.filenameid = static_cast<int16_t>(id);
                    p.rwflag = letter(kwtext, 8) == 'w' ? 1 : 0;
                    p.filename = cut(rest, filenamemax);
                    p.hasname = true;
                }
                break;
            case keyword::radio:
            case keyword::group:
            case keyword::check:
                q.d.mydlgtype = kw == keyword::radio   ? DLG_RADIO
                                : kw == keyword::group ? DLG_GROUP
                                                       : DLG_CHECK;
                q.b.buttontype = kw == keyword::radio ? 2 : kw == keyword::group ? 8 : 4;
                q.b.backcolor = c[4];
                break;
            default:
                break;
        }
        if (q.d.mydlgtype != DLG_EDIT && q.d.mydlgtype != DLG_LIST && kw != keyword::filepath) {
            const bool marked = q.d.mydlgtype == DLG_RADIO || q.d.mydlgtype == DLG_CHECK;
            std::string label(marked ? 1 : 0, ' ');
            for (char ch : uptocomma(rest))
                if (ch != '&') label += ch;
            // A label never spills out of its control (radio buttons and
            // check boxes keep their first column for the marker).
            const int cols = screenmode == 0 ? w : w / cellw();
            const int room =
                q.d.mydlgtype == DLG_RADIO || q.d.mydlgtype == DLG_CHECK ? cols - 1 : cols;
            if (q.d.mydlgtype != DLG_GROUP)
                label.resize(std::min(label.size(), static_cast<size_t>(std::max(room, 0))));
            setname(q.b, label);
            if (q.d.mydlgtype == DLG_RADIO || q.d.mydlgtype == DLG_CHECK) {
                while (!rest.empty()) {
                    std::string_view field = trimleft(uptocomma(rest));
                    if (field.empty()) continue;
                    q.set = number(field) >= 1;
                    break;
                }
            }
        }
        q.b.type = static_cast<uint16_t>(q.d.mydlgtype);
        p.controls.push_back(q);
    }
    // Radio buttons with consecutive ids form a group.
    auto isradio = [&](int id) {
        for (const planned& q : p.controls)
            if (q.d.mydlgtype == DLG_RADIO && q.d.mydlgid == id) return true;
        return false;
    };
    for (planned& q : p.controls) {
        if (q.d.mydlgtype != DLG_RADIO) continue;
        int lo = q.d.mydlgid, hi = q.d.mydlgid;
        while (isradio(lo - 1)) --lo;
        while (isradio(hi + 1)) ++hi;
        q.d.mydlgbottomid = static_cast<uint16_t>(lo);
        q.d.mydlgtopid = static_cast<uint16_t>(hi);
    }
    return 0;
}

// The attribute of a text cell in a control's colours.
uint8_t cellattr(int fg, int bg)
{
    fg = std::clamp(fg, 0, 255);
    bg = std::clamp(bg, 0, 255);
    if (screenmode != 0)
        return static_cast<uint8_t>(fg & 15);  // graphics text: clear pixels stay 0
    while (bg > 7) bg -= 8;
    while (fg > 31) fg -= 8;
    return static_cast<uint8_t>((fg > 15 ? 128 : 0) + bg * 16 + (fg & 15));
}

void putcells(int row, int col, std::string_view text, uint8_t attr)
{
    for (size_t k = 0; k < text.size(); ++k) {
        videosetcursor(row, col + static_cast<int>(k));
        videowritechar(static_cast<uint8_t>(text[k]), attr, 1);
    }
}

// A control's rectangle in character cells: row, column, rows, columns.
struct cells {
    int row, col, height, width;
};
cells cellsof(const buttonlayout& b, bool roundup)
{
    if (screenmode == 0) return {b.topy, b.leftx, b.sizey, b.sizex};
    const int row = roundup ? (b.topy + cellh() - 1) / cellh() : b.topy / cellh();
    return {row, b.leftx / cellw(), b.sizey / cellh(), b.sizex / cellw()};
}

bool focusable(int h)
{
    const int t = mydialogs[h].mydlgtype;
    return t == DLG_PUSHBUTTON || t == DLG_RADIO || t == DLG_CHECK || t == DLG_EDIT ||
           t == DLG_LIST;
}

std::string_view dosdtextof(int h)
{
    return std::string_view(dosdpt[h].dosdtext, strnlen(dosdpt[h].dosdtext, edittextmax));
}

std::string_view labelof(int h)
{
    return std::string_view(mybuttons[h].name, strnlen(mybuttons[h].name, labelmax));
}

// The part of edit field h that is shown, from its scroll position.
std::string_view shownpart(int h)
{
    std::string_view t = dosdtextof(h);
    return t.substr(std::min<size_t>(static_cast<size_t>(editscroll[h]), t.size()));
}

// Group box caption: centred on the top border row.
void displaygroup(int h)
{
    const buttonlayout& b = mybuttons[h];
    const cells c = cellsof(b, false);
    std::string_view text = labelof(h);
    if (text.empty() || c.width <= 0) return;
    text = text.substr(0, static_cast<size_t>(c.width));
    putcells(c.row, c.col + (c.width - static_cast<int>(text.size())) / 2, text,
             cellattr(b.forecolor, b.backcolor));
}

// Everything that the dialog changes and puts back when it closes.
struct savedstate {
    std::array<buttonlayout, buttonslots> buttons;
    int16_t count;
    int16_t attr;
    int16_t menuonoff;
    int colour;
    fillsettings fill;
    int currow, curcol;
    bool cursorvisible;
    int16_t row, col;
    // The screen under the box: text cells, or two images and the character
    // record of the graphics cells.
    int r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    std::vector<videocell> textcells;
    int gx1 = 0, gy1 = 0, gmid = 0, boxwidth = 0, boxheight = 0;
    std::vector<uint8_t> left, right;
    std::array<videocell, gmaxcols * gmaxrows> gcells;
    // The screen under controls that reach outside the box's saved area.
    struct area {
        int x1, y1, x2, y2;  // cells (text) or pixels (graphics), on the screen
        std::vector<videocell> cells;
        std::vector<uint8_t> image;
    };
    std::vector<area> areas;
};

savedstate saveprogram()
{
    savedstate s;
    s.buttons = mybuttons;
    s.count = buttoncount;
    s.attr = attribute;
    s.menuonoff = dosmenuonoff;
    s.colour = getcolor();
    s.fill = pcgraph.fill;
    videogetcursor(&s.currow, &s.curcol);
    s.cursorvisible = pcvideo.cursorvisible;
    s.row = currentrow;
    s.col = currentcol;
    return s;
}

void restoreprogram(const savedstate& s)
{
    mybuttons = s.buttons;
    buttoncount = s.count;
    attribute = s.attr;
    dosmenuonoff = s.menuonoff;
    if (screenmode != 0) {
        setcolor(s.colour);
        pcgraph.fill = s.fill;
    }
    videosetcursor(s.currow, s.curcol);
    videocursorshape(s.cursorvisible);
    currentrow = s.row;
    currentcol = s.col;
}

// Saves the screen under the frame (text: one cell beyond it on every side,
// as far as the screen goes); false when it cannot be saved.
bool savescreen(savedstate& s, int x1, int y1, int x2, int y2)
{
    if (screenmode == 0) {
        s.r0 = std::max(y1 - 1, 0);
        s.c0 = std::max(x1 - 1, 0);
        s.r1 = std::min(y2 + 1, videorows - 1);
        s.c1 = std::min(x2 + 1, videocols - 1);
        for (int r = s.r0; r <= s.r1; ++r)
            for (int c = s.c0; c <= s.c1; ++c) s.textcells.push_back(videocellat(r, c));
        return true;
    }
    s.gx1 = x1;
    s.gy1 = y1;
    s.boxwidth = x2 - x1 + 1;
    s.boxheight = y2 - y1 + 1;
    s.gmid = x1 + (x2 - x1 + 1) / 2;
    const size_t nl = s.gmid > x1 ? imagesize(x1, y1, s.gmid - 1, y2) : 0;
    const size_t nr = imagesize(s.gmid, y1, x2, y2);
    if (nr == 0 || nl > imagelimit || nr > imagelimit) return false;
    s.left.resize(nl);
    s.right.resize(nr);
    if (nl > 0 && !getimage(x1, y1, s.gmid - 1, y2, s.left)) return false;
    if (!getimage(s.gmid, y1, x2, y2, s.right)) return false;
    s.gcells = pcvideo.gcells;
    return true;
}

// Saves the screen under every control that is not wholly inside the box's
// saved area: its rectangle and a margin around it, as far as the screen
// goes. Graphics modes write labels, markers and list arrows in whole
// character cells, rounded from the control's pixels: two cells of margin
// hold them.
void savecontrols(savedstate& s, const std::vector<planned>& controls)
{
    const bool text = screenmode == 0;
    const int mx = text ? 1 : 2 * cellw(), my = text ? 1 : 2 * cellh();
    const int sx2 = text ? videocols - 1 : getmaxx(), sy2 = text ? videorows - 1 : getmaxy();
    const int bx1 = text ? s.c0 : s.gx1, by1 = text ? s.r0 : s.gy1;
    const int bx2 = text ? s.c1 : s.gx1 + static_cast<int>(s.boxwidth) - 1,
              by2 = text ? s.r1 : s.gy1 + static_cast<int>(s.boxheight) - 1;
    for (const planned& q : controls) {
        const buttonlayout& b = q.b;
        const int x1 = std::max(b.leftx - mx, 0), y1 = std::max(b.topy - my, 0);
        const int x2 = std::min(b.leftx + std::max<int>(b.sizex, 1) - 1 + mx, sx2),
                  y2 = std::min(b.topy + std::max<int>(b.sizey, 1) - 1 + my, sy2);
        if (x1 > x2 || y1 > y2) continue;  // off the screen
        if (x1 >= bx1 && x2 <= bx2 && y1 >= by1 && y2 <= by2) continue;
        savedstate::area a{x1, y1, x2, y2, {}, {}};
        if (text) {
            for (int r = y1; r <= y2; ++r)
                for (int c = x1; c <= x2; ++c) a.cells.push_back(videocellat(r, c));
        } else {
            a.image.resize(imagesize(x1, y1, x2, y2));
            if (a.image.empty() || !getimage(x1, y1, x2, y2, a.image)) continue;
        }
        s.areas.push_back(std::move(a));
    }
}

void restorescreen(const savedstate& s)
{
    // Every area was saved before anything was drawn, so the order of
    // putting them back does not matter where they overlap.
    for (const savedstate::area& a : s.areas) {
        if (screenmode != 0) {
            putimage(a.x1, a.y1, a.image, PUT_COPY);
            continue;
        }
        size_t k = 0;
        for (int r = a.y1; r <= a.y2; ++r) {
            for (int c = a.x1; c <= a.x2; ++c) {
                const videocell v = a.cells[k++];
                videosetcursor(r, c);
                videowritechar(v.ch, v.attr, 1);
            }
        }
    }
    if (screenmode == 0) {
        size_t k = 0;
        for (int r = s.r0; r <= s.r1; ++r) {
            for (int c = s.c0; c <= s.c1; ++c) {
                const videocell v = s.textcells[k++];
                videosetcursor(r, c);
                videowritechar(v.ch, v.attr, 1);
            }
        }
        return;
    }
    if (!s.left.empty()) putimage(s.gx1, s.gy1, s.left, PUT_COPY);
    if (!s.right.empty()) putimage(s.gmid, s.gy1, s.right, PUT_COPY);
    pcvideo.gcells = s.gcells;
    ++pcvideo.generation;
}

// The frame (text: box characters; graphics: a flat 3-D bar) and the caption.
void drawbox(int x1, int y1, int x2, int y2, std::string_view caption)
{
    const uint8_t attr = cellattr(dialogforecolor, dialogbackcolor);
    int capcol, caprow, capwidth;
    if (screenmode == 0) {
        for (int r = y1; r <= y2; ++r) {
            for (int c = x1; c <= x2; ++c) {
                const bool top = r == y1, bottom = r == y2, left = c == x1, right = c == x2;
                uint8_t ch = ' ';
                if (top)
                    ch = left ? 218 : right ? 191 : 196;
                else if (bottom)
                    ch = left ? 192 : right ? 217 : 196;
                else if (left || right)
                    ch = 179;
                videosetcursor(r, c);
                videowritechar(ch, attr, 1);
            }
        }
        caprow = y1;
        capcol = x1;
        capwidth = x2 - x1 + 1;
    } else {
        setcolor(dialogforecolor);
        setfillstyle(1, dialogbackcolor);
        bar3d(x1, y1, x2, y2, 0, true);
        caprow = y1 / cellh();
        capcol = x1 / cellw();
        capwidth = (x2 - x1 + 1) / cellw();
    }
    caption = caption.substr(0, static_cast<size_t>(std::max(capwidth, 0)));
    putcells(caprow, capcol + (capwidth - static_cast<int>(caption.size())) / 2, caption, attr);
}

// Lists: the selection and scroll position kept inside the items.
size_t itemcount(int h)
{
    return std::min<size_t>(dosdpt[h].list.size(),
                            static_cast<size_t>(std::max<int>(dosdpt[h].listmax, 0)));
}

// The cursor of an edit field in graphics modes: the cell drawn inverted.
struct graphcursor {
    int x = 0, y = 0;
    std::vector<uint8_t> cell;
    void show(int row, int col)
    {
        x = col * cellw();
        y = row * cellh();
        cell.resize(imagesize(x, y, x + cellw() - 1, y + cellh() - 1));
        if (cell.empty() || !getimage(x, y, x + cellw() - 1, y + cellh() - 1, cell)) {
            cell.clear();
            return;
        }
        putimage(x, y, cell, PUT_NOT);
    }
    void hide()
    {
        if (!cell.empty()) putimage(x, y, cell, PUT_COPY);
        cell.clear();
    }
};

// Edits field h in place, always inserting; returns 9 (Tab), 13 (Enter) or
// 10013 (a mouse click).
int fulledit(int h)
{
    const buttonlayout& b = mybuttons[h];
    const cells c = cellsof(b, true);
    const int row = screenmode == 0 && b.sizey > 1 ? c.row + 1 : c.row;
    const int visible = c.width - 2;
    std::string t(dosdtextof(h));
    int i = 0;
    graphcursor gc;
    for (;;) {
        int& s = editscroll[h];
        if (visible <= 0)
            s = 0;
        else if (i - s >= visible)
            s = i - visible + 1;
        else if (i < s)
            s = i;
        std::memset(dosdpt[h].dosdtext, 0, sizeof dosdpt[h].dosdtext);
        std::memcpy(dosdpt[h].dosdtext, t.data(), t.size());
        fulldisplay(h, shownpart(h));
        if (visible > 0) {
            if (screenmode == 0) {
                videosetcursor(row, c.col + 1 + i - s);
                videocursorshape(true);
            } else {
                gc.show(row, c.col + 1 + i - s);
            }
        }
        int key = getonechar();
        gc.hide();
        if (screenmode == 0) videocursorshape(false);  // shown only while a field is edited
        if (key == 10013) return 10013;
        const int ch = key & 0xFF;
        if (ch == 9 || ch == 13) return ch;
        if (ch == 0) {
            if (key == KEY_LEFT && i > 0)
                --i;
            else if (key == KEY_RIGHT && i < static_cast<int>(t.size()))
                ++i;
            else if (key == KEY_RIGHT && t.size() < edittextmax)
                t.insert(static_cast<size_t>(i++), 1, ' ');
            else if (key == KEY_DELETE && i < static_cast<int>(t.size()))
                t.erase(static_cast<size_t>(i), 1);
        } else if (ch == 8) {
            if (i > 0) t.erase(static_cast<size_t>(--i), 1);
        } else if (t.size() < edittextmax) {
            t.insert(static_cast<size_t>(i++), 1, static_cast<char>(ch));
        }
    }
}

// Polls for the next key as INKEY$ does (clicked controls arrive as their
// key codes); 0 when there is none.
int pollkey()
{
    // With no control to click, the button check leaves the mouse unread;
    // reading it here lets scripted mouse events pass on to the keys after them.
    if (mousestate && buttoncount <= 0) dosmouseread();
    uint8_t buf[4];
    int32_t len = 0;
    double v = 0;
    rtfinkey(100, &v, buf, &len);
    if (len == 2) return buf[1] << 8;
    if (len == 1) return buf[0];
    return 0;
}

// The key of the control under the press that ended an edit, 0 when the
// press is on none. The press counts as reported, so the next poll does not
// see it again while the button is held.
int pressedkey()
{
    if (!(mouse.buttons & MOUSE_LEFT)) return 0;
    const int px = screenmode == 0 ? mouse.x / 8 : mouse.x,
              py = screenmode == 0 ? mouse.y / 8 : mouse.y;
    for (int h = 0; h < dialogcount; ++h) {
        const buttonlayout& b = mybuttons[h];
        if (b.buttontype == 0 || b.buttontype == 8) continue;
        if (px >= b.leftx && px < b.leftx + b.sizex && py >= b.topy && py < b.topy + b.sizey) {
            olda = 1;
            return b.kbchar >= 1000 ? (b.kbchar - 1000) * 256 : b.kbchar;
        }
    }
    return 0;
}

void setfocus(int h)
{
    if (h == focus) return;
    const int old = focus;
    focus = h;
    if (old != nofocus) displaybutton(old, focus);
    if (h != nofocus) displaybutton(h, focus);
}

// The focusable control after h, wrapping round; nofocus when there is none.
int nextfocus(int h)
{
    if (dialogcount <= 0) return nofocus;
    for (int k = 1; k <= dialogcount; ++k) {
        const int n = ((h == nofocus ? -1 : h) + k) % dialogcount;
        if (focusable(n)) return n;
    }
    return nofocus;
}

// Whether the mouse button is down on control h (the click that delivered
// its key), and the cell it is on.
bool clickedon(int h, int* mrow, int* mcol)
{
    if (!(mouse.buttons & MOUSE_LEFT)) return false;
    const buttonlayout& b = mybuttons[h];
    const int px = screenmode == 0 ? mouse.x / 8 : mouse.x,
              py = screenmode == 0 ? mouse.y / 8 : mouse.y;
    if (px < b.leftx || px >= b.leftx + b.sizex || py < b.topy || py >= b.topy + b.sizey)
        return false;
    *mcol = screenmode == 0 ? px : px / cellw();
    *mrow = screenmode == 0 ? py : py / cellh();
    return true;
}

// Up (-1) or Down (+1) on a focused list.
void listkey(int h, int step)
{
    dosdialog& l = dosdpt[h];
    const int n = static_cast<int>(itemcount(h));
    if (n == 0) return;
    if (l.listselected < 0 || l.listselected >= n)
        l.listselected = static_cast<int16_t>(step > 0 ? std::min<int>(l.listbottom, n - 1) : 0);
    else
        l.listselected = static_cast<int16_t>(std::clamp(l.listselected + step, 0, n - 1));
    const int lines = std::max<int>(l.listdisplaylines, 1);
    if (l.listselected < l.listbottom) l.listbottom = l.listselected;
    if (l.listselected >= l.listbottom + lines)
        l.listbottom = static_cast<int16_t>(l.listselected - lines + 1);
    displaylist(h);
}

// A click on list h at cell (mrow, mcol): arrows scroll, an item line
// selects and takes that item. Returns true when the dialog ends.
bool listclick(int h, int mrow, int mcol)
{
    dosdialog& l = dosdpt[h];
    const cells c = cellsof(mybuttons[h], false);
    const int n = static_cast<int>(itemcount(h));
    const bool rightedge = mcol == c.col + c.width - 1;
    if (rightedge && (mrow == c.row || mrow == c.row + c.height - 1)) {
        const int lines = std::max<int>(l.listdisplaylines, 1);
        const int bottom = mrow == c.row ? l.listbottom - 1 : l.listbottom + 1;
        l.listbottom = static_cast<int16_t>(std::clamp(bottom, 0, std::max(n - lines, 0)));
        l.listselected = noselection;
        buttoncheck(1);  // holding the button keeps scrolling
        displaylist(h);
        return false;
    }
    const int line = mrow - (c.row + 1);
    if (line < 0 || line >= l.listdisplaylines || l.listbottom + line >= n) return false;
    l.listselected = static_cast<int16_t>(l.listbottom + line);
    displaylist(h);
    listtoname(h, dlgfilenameid);
    if (doubleclick && mydialogs[h].mydlgid == dlgfilelistid)
        return (dlgokid != 0 ? FileDlgProc(2, dlgokid) : 0) != 1;
    return false;
}

// Control h was clicked or its key came; true when the dialog ends.
bool activate(int h, bool byclick, int mrow, int mcol)
{
    mydialogtype& d = mydialogs[h];
    switch (d.mydlgtype) {
        case DLG_RADIO:
        case DLG_CHECK:
            setfocus(h);
            FileDlgProc(2, d.mydlgid);
            return false;
        case DLG_LIST:
            setfocus(h);
            return byclick && listclick(h, mrow, mcol);
        case DLG_EDIT:
            setfocus(h);
            return doubleclick != 0;
        case DLG_PUSHBUTTON:
            mybuttons[h].buttonstatus = 1;
            if (d.mydlgid == dlgokid) return FileDlgProc(2, d.mydlgid) != 1;
            d.mydlgstatus = 1;
            return true;
        default:
            return false;
    }
}

// The modal loop: until a push button, Enter in an edit field or a double
// click ends the dialog.
void modalloop()
{
    for (;;) {
        if (focus != nofocus && !focusable(focus)) setfocus(nextfocus(focus));
        int key;
        if (focus != nofocus && mydialogs[focus].mydlgtype == DLG_EDIT) {
            int r = fulledit(focus);
            if (r == 10013 && doubleclick) r = 13;
            FileDlgProc(2, mydialogs[focus].mydlgid);
            if (r == 13) {
                if (dlgokid != 0 && FileDlgProc(2, dlgokid) == 1) continue;
                return;
            }
            key = r == 9 ? 9 : r == 10013 ? pressedkey() : 0;
            if (key == 0) key = pollkey();
        } else {
            key = pollkey();
        }
        if (key == 0) continue;
        const int ch = key & 0xFF;
        if (ch == 9) {
            setfocus(nextfocus(focus));
            continue;
        }
        const bool onlist = focus != nofocus && mydialogs[focus].mydlgtype == DLG_LIST;
        if (onlist && ch == 13) {
            listtoname(focus, dlgfilenameid);
            continue;
        }
        if (onlist && (key == KEY_DOWN || key == KEY_UP)) {
            listkey(focus, key == KEY_DOWN ? 1 : -1);
            continue;
        }
        int h = -1;
        if (ch == ' ' || ch == 13) {
            h = focus == nofocus ? -1 : focus;
        } else {
            const int code = extendedkey(key);
            for (int k = 0; k < dialogcount && h < 0; ++k)
                if (mybuttons[k].kbchar == code && focusable(k)) h = k;
        }
        if (h < 0) continue;
        int mrow = -1, mcol = -1;
        const bool byclick = clickedon(h, &mrow, &mcol);
        if (activate(h, byclick, mrow, mcol)) return;
    }
}

// Clears every control record and the ids of the file controls.
void clearcontrols()
{
    for (mydialogtype& d : mydialogs) d = mydialogtype{};
    for (dosdialog& l : dosdpt) l = dosdialog{};
    dlgokid = dlgfilenameid = dlgfilepathid = dlgfilelistid = dlgdirlistid = dlgdisklistid = 0;
    dlgrwflag = 0;
    dialogcount = 0;
    editscroll.fill(0);
}

}  // namespace

void fulldisplay(int h, std::string_view text)
{
    const buttonlayout& b = mybuttons[h];
    const cells c = cellsof(b, true);
    const int row = screenmode == 0 && b.sizey > 1 ? c.row + 1 : c.row;
    const int visible = c.width - 2;
    if (visible <= 0) return;
    std::string line(text.substr(0, static_cast<size_t>(visible)));
    line.resize(static_cast<size_t>(visible), ' ');
    putcells(row, c.col + 1, line, cellattr(b.forecolor, b.backcolor));
}

void displaylist(int h)
{
    if (h < 0 || h >= dialogcount) return;
    const buttonlayout& b = mybuttons[h];
    dosdialog& l = dosdpt[h];
    const cells c = cellsof(b, false);
    const int lines = std::max(c.height - 2, 0), width = std::max(c.width - 2, 0);
    l.listdisplaylines = static_cast<int16_t>(lines);
    l.listrealtopy = static_cast<int16_t>(screenmode == 0 ? c.row + 1 : (c.row + 1) * cellh());
    const size_t n = itemcount(h);
    l.listbottom = static_cast<int16_t>(
        std::clamp<int>(l.listbottom, 0, std::max<int>(static_cast<int>(n) - 1, 0)));
    const uint8_t plain = cellattr(b.forecolor, b.backcolor),
                  inverse = cellattr(b.backcolor, b.forecolor);
    for (int k = 0; k < lines; ++k) {
        const size_t item = static_cast<size_t>(l.listbottom) + static_cast<size_t>(k);
        std::string text = item < n ? cut(l.list[item], static_cast<size_t>(width)) : std::string();
        text.resize(static_cast<size_t>(width), ' ');
        putcells(c.row + 1 + k, c.col + 1, text,
                 static_cast<int>(item) == l.listselected && item < n ? inverse : plain);
    }
}

void displaybutton(int h, int focusindex)
{
    if (h < 0 || h >= dialogcount) return;
    dcursoroff();
    switch (mydialogs[h].mydlgtype) {
        case DLG_PUSHBUTTON:
            wrtcbutton(h, focusindex);
            break;
        case DLG_RADIO:
        case DLG_CHECK:
            wrtcbutton(h, focusindex);
            if (mydialogs[h].mydlgstatus) buttonstuff(h, 13);
            break;
        case DLG_STATIC:
            fulldisplay(h, mydialogs[h].mydlgid == dlgfilepathid ? dosdtextof(h) : labelof(h));
            break;
        case DLG_LIST:
            wrtcbutton(h, focusindex);
            displaylist(h);
            break;
        case DLG_GROUP:
            wrtcbutton(h, focusindex);
            displaygroup(h);
            break;
        case DLG_EDIT:
            wrtcbutton(h, focusindex);
            fulldisplay(h, shownpart(h));
            break;
        default:
            break;
    }
    dcursoron();
}

int dlgindex(int id)
{
    for (int h = 0; h < dialogcount; ++h)
        if (mydialogs[h].mydlgid == id) return h;
    return -1;
}

std::string GetDlgItemTextx(int id)
{
    const int h = dlgindex(id);
    return h < 0 ? std::string() : std::string(dosdtextof(h));
}

void SetDlgItemTextx(int id, std::string_view text)
{
    const int h = dlgindex(id);
    if (h < 0) return;
    std::memset(dosdpt[h].dosdtext, 0, sizeof dosdpt[h].dosdtext);
    std::memcpy(dosdpt[h].dosdtext, text.data(), std::min<size_t>(text.size(), edittextmax));
    editscroll[h] = 0;
    if (running) displaybutton(h, focus);
}

std::string dialogresult(int id)
{
    const int h = dlgindex(id);
    if (h < 0) return {};
    if (mydialogs[h].mydlgtype == DLG_EDIT || (dlgfilepathid != 0 && id == dlgfilepathid))
        return std::string(dosdtextof(h));
    return mydialogs[h].mydlgstatus ? "1" : "0";
}

void rundialog(const std::vector<std::string>& lines, int x, int y, int width, int height,
               std::string_view caption)
{
    clearcontrols();
    // The box: the frame's corners in cells (text) or pixels (graphics).
    boxgeometry g;
    int x1, y1, x2, y2;
    bool fits;
    if (screenmode == 0) {
        const int top = y + menuoffsety;
        x1 = x;
        y1 = top;
        x2 = x + width + 2;
        y2 = top + height + 1;
        g.ox = x + 1;
        g.oy = top + 1;
        fits = x >= 0 && y >= 0 && width >= 0 && height >= 0 && x2 < videocols && y2 < videorows;
    } else {
        const int cx = cellw(), cy = cellh();
        x = x >= 0 ? x / cx * cx : -1;
        y = y >= 0 ? y / cy * cy : -1;
        g.ox = x + cx;
        g.oy = y + menuoffsetybits + cy;
        x1 = g.ox - cx;
        y1 = g.oy - cy;
        x2 = x1 + width + 2 * cx - 1;
        y2 = y1 + height + 2 * cy - 1;
        fits = x >= 0 && y >= 0 && width >= 0 && height >= 0 && x2 <= getmaxx() && y2 <= getmaxy();
    }
    g.x = x;
    g.y = y;
    g.width = width;
    g.height = height;
    if (!fits) {
        displayrterror(E_DLGBOX);
        return;
    }
    plan p;
    const int16_t start[6] = {dialogbackcolor,        dialogforecolor,
                              dialoghighcolor,        dialogbuttonforecolor,
                              dialogrbuttonbackcolor, dialogpbuttonbackcolor};
    std::copy(std::begin(start), std::end(start), p.colours);
    if (int e = parse(lines, g, p)) {
        displayrterror(e);
        return;
    }
    // The description is good: colours, ids and the file settings take effect.
    dialogbackcolor = p.colours[0];
    dialogforecolor = p.colours[1];
    dialoghighcolor = p.colours[2];
    dialogbuttonforecolor = p.colours[3];
    dialogrbuttonbackcolor = p.colours[4];
    dialogpbuttonbackcolor = p.colours[5];
    dlgokid = p.okid;
    dlgfilenameid = p.filenameid;
    dlgfilepathid = p.filepathid;
    dlgfilelistid = p.filelistid;
    dlgdirlistid = p.dirlistid;
    dlgdisklistid = p.disklistid;
    dlgrwflag = p.rwflag;
    if (p.hasname) szFileName = p.filename;
    if (p.haspath) szFilePath = p.filepath;
    if (p.hasspec) szFileSpec = p.filespec;
    if (p.hasattr) wFileAttr = p.fileattr;
    // Frame and background are brought into the screen's colour range.
    if (screenmode == 0) {
        while (dialogbackcolor > 7) dialogbackcolor -= 8;
        while (dialogforecolor > 31) dialogforecolor -= 8;
    } else {
        dialogbackcolor &= 15;
        dialogforecolor &= 15;
    }

    savedstate saved = saveprogram();
    if (!savescreen(saved, x1, y1, x2, y2)) {
        restoreprogram(saved);
        displayrterror(E_DLGMEMORY);
        return;
    }
    savecontrols(saved, p.controls);
    dosmenuonoff = 0;
    running = true;
    dcursoroff();
    drawbox(x1, y1, x2, y2, caption);
    mybuttons.fill(buttonlayout{});
    dialogcount = static_cast<int16_t>(p.controls.size());
    for (int h = 0; h < dialogcount; ++h) {
        const planned& q = p.controls[static_cast<size_t>(h)];
        mybuttons[h] = q.b;
        mydialogs[h] = q.d;
        mydialogs[h].mydlgstatus = q.set ? 1 : 0;
        std::memcpy(dosdpt[h].dosdtext, q.text.data(),
                    std::min<size_t>(q.text.size(), edittextmax));
        if (q.d.mydlgtype == DLG_LIST)
            dosdpt[h].listcapacity = q.kw == keyword::filelist  ? 8192
                                     : q.kw == keyword::dirlist ? 4096
                                                                : 256;
    }
    buttoncount = dialogcount;
    focus = nofocus;
    for (int h = 0; h < dialogcount && focus == nofocus; ++h) {
        const int t = mydialogs[h].mydlgtype;
        if (t == DLG_PUSHBUTTON || t == DLG_RADIO || t == DLG_CHECK || t == DLG_EDIT) focus = h;
    }
    for (int h = 0; h < dialogcount; ++h) displaybutton(h, focus);
    dcursoron();
    FileDlgProc(1, 0);
    modalloop();

    // Closing: the screen, the program's buttons and the console come back.
    dcursoroff();
    restorescreen(saved);
    restoreprogram(saved);
    dcursoron();
    running = false;
    focus = nofocus;
    for (dosdialog& l : dosdpt) {
        l.list.clear();
        l.list.shrink_to_fit();
        l.listcapacity = 0;
    }
}
