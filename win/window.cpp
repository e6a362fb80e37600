// The main window and its client widget: presents
// winsurface in the palette's colours with the caret over it, and records
// keys (the Windows key table), the mouse, close, size, move
// and focus for the message check. Nothing here runs program code.
#include "window.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "core/core.h"
#include "host.h"
#include "host/clock.h"
#include "pc/cp437.h"
#include "sysmenu.h"
#include "tools/icon.h"
#include "winstate.h"

surface winsurface;
int imybitx = 0, imybity = 0;
int16_t bitready = 0;
int totalxbits = 0, totalybits = 0, windowleft = 0, windowtop = 0;
int mousex = 0, mousey = 0, mousebstate = 0;
int16_t icaretonoff = 0, iwantcaretyesno = 0, focus = 0;
caretbox wincaret;
winrecords winrec;

// The static colours of the palette device: entries 0-9 and 246-255; the rest black
// until a program palette gives them out.
static constexpr uint32_t staticcolours[20] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                               0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
                                               0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00,
                                               0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
uint32_t winpaletteentries[256] = {};

static void initpalette()
{
    std::fill(std::begin(winpaletteentries), std::end(winpaletteentries), 0);
    for (int i = 0; i < 10; ++i) winpaletteentries[i] = staticcolours[i];
    for (int i = 10; i < 20; ++i) winpaletteentries[236 + i] = staticcolours[i];
}

uint8_t colourentry(uint32_t ref)
{
    if ((ref >> 24) == 1) {
        uint32_t i = ref & 0xFFFF;
        if (i < 10) return static_cast<uint8_t>(i);
        if (i < 20) return static_cast<uint8_t>(236 + i);
        return static_cast<uint8_t>(std::min<uint32_t>(i, 255));
    }
    // An explicit RGB: the nearest static colour (the lowest among equals).
    const int r = ref & 0xFF, g = ref >> 8 & 0xFF, b = ref >> 16 & 0xFF;
    int best = 0;
    long bestd = -1;
    for (int i = 0; i < 20; ++i) {
        const uint32_t c = staticcolours[i];
        const long dr = r - static_cast<int>(c >> 16), dg = g - static_cast<int>(c >> 8 & 0xFF),
                   db = b - static_cast<int>(c & 0xFF);
        const long d = dr * dr + dg * dg + db * db;
        if (bestd < 0 || d < bestd) {
            bestd = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best < 10 ? best : 236 + best);
}

namespace {
bool headless = false;
bool minimized = false;
int outerx = 0, outery = 0;  // headless: the outer top-left on the screen
bool dirty = true;           // winsurface or the caret changed since the last frame
int64_t lastframe = 0;
constexpr int frameinterval = 16;  // ms: at most about 60 frames a second

class clientwidget : public QWidget {
public:
    QImage picture;
    uint32_t shownpalette[256] = {};

    clientwidget()
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(0, 0);
    }

    // winsurface in the palette's colours at the moment of the frame.
    void takepicture()
    {
        const surface& s = winsurface;
        if (picture.width() != s.width || picture.height() != s.height)
            picture = QImage(std::max(s.width, 1), std::max(s.height, 1), QImage::Format_RGB32);
        if (s.width < 1 || s.height < 1) return;
        std::memcpy(shownpalette, winpaletteentries, sizeof shownpalette);
        for (int y = 0; y < s.height; ++y) {
            auto* line = reinterpret_cast<uint32_t*>(picture.scanLine(y));
            const auto* px = s.pixels.data() + static_cast<size_t>(y) * s.width;
            for (int x = 0; x < s.width; ++x) line[x] = 0xFF000000u | shownpalette[px[x] & 0xFF];
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (winsurface.width > 0 && winsurface.height > 0)
            p.drawImage(0, 0, picture, 0, 0, winsurface.width, winsurface.height);
        if (icaretonoff && focus && !minimized) {
            // The grey caret inverts what is under it, as a system caret does.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.fillRect(wincaret.x, wincaret.y, wincaret.w, wincaret.h, QColor(0x80, 0x80, 0x80));
        }
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!winkeydown(e->key(), e->modifiers(), e->text().toStdString())) e->ignore();
    }
    void mousepos(QMouseEvent* e)
    {
        mousex = std::clamp(static_cast<int>(e->position().x()), 0, std::max(width() - 1, 0));
        mousey = std::clamp(static_cast<int>(e->position().y()), 0, std::max(height() - 1, 0));
    }
    static int buttonbits(Qt::MouseButtons b)
    {
        return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        mousepos(e);
        mousebstate = buttonbits(e->buttons());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        mousepos(e);
        mousebstate = buttonbits(e->buttons());
    }
    void mouseMoveEvent(QMouseEvent* e) override { mousepos(e); }
    void focusInEvent(QFocusEvent*) override { winrec.focuschange = 1; }
    void focusOutEvent(QFocusEvent*) override { winrec.focuschange = -1; }
    void resizeEvent(QResizeEvent*) override
    {
        // The window class repaints on every size change.
        totalxbits = width();
        totalybits = height();
        winrec.paint = true;
    }
};

class mainwindow : public QMainWindow {
protected:
    void closeEvent(QCloseEvent* e) override
    {
        // Closing is the program's business: recorded, and the
        // window stays until the program ends.
        winrec.close = true;
        e->ignore();
    }
    void moveEvent(QMoveEvent*) override
    {
        if (headless) return;
        const QPoint p = mapToGlobal(QPoint(0, 0));
        windowleft = p.x();
        windowtop = p.y();
    }
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::WindowStateChange && !headless) {
            const bool now = windowState() & Qt::WindowMinimized;
            if (minimized && !now) winrec.paint = true;
            minimized = now;
        }
        QMainWindow::changeEvent(e);
    }
};

QApplication* app = nullptr;
mainwindow* mainwin = nullptr;
clientwidget* client = nullptr;

// The console font ladder: the cell of the font "of height h".
void laddercell(int h, int16_t* w, int16_t* hh)
{
    static constexpr int16_t ladder[][2] = {{8, 8},   {8, 14},  {8, 16}, {16, 28},
                                            {16, 32}, {24, 42}, {24, 48}};
    int k = 0;
    for (int i = 0; i < 7; ++i) {
        if (ladder[i][1] <= h) k = i;
    }
    *w = ladder[k][0];
    *hh = ladder[k][1];
}

// Whether an X display can be opened, and why not.
bool canopendisplay(std::string* why)
{
    const char* d = std::getenv("DISPLAY");
    if (d && *d) {
        int screen = 0;
        xcb_connection_t* c = xcb_connect(d, &screen);
        const bool ok = c && !xcb_connection_has_error(c);
        if (c) xcb_disconnect(c);
        if (ok) return true;
        *why = std::string("the X display ") + d + " does not answer";
        return false;
    }
    *why = "no display (DISPLAY is not set)";
    return false;
}
}  // namespace

bool winstartqt(int& argc, char** argv, const std::string& frontend, std::string* err)
{
    headless = frontend == "headless";
    winheadless = headless;
    if (headless) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else {
        std::string why;
        if (!canopendisplay(&why)) {
            *err = "cannot open a window: " + why + "; kkl150 runs programs in a terminal";
            return false;
        }
        // X11, so that the program can move its window.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    // Qt's own notes (a missing runtime folder, font fallbacks) are no
    // business of the program's user; its fatal messages still end the run.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtFatalMsg || type == QtCriticalMsg || std::getenv("KK_QT_NOTES"))
            std::fprintf(stderr, "wkkl150: Qt: %s\n", msg.toLocal8Bit().constData());
    });
    app = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return true;
}

winmetrics winmetricsnow()
{
    winmetrics m;
    if (headless || !mainwin) return m;
    const QRect f = mainwin->frameGeometry(), g = mainwin->geometry();
    m.framew = std::max(0, g.x() - f.x());
    m.frameh = std::max(0, f.bottom() - g.bottom());
    m.caption = std::max(0, g.y() - f.y() - m.frameh);
    return m;
}

void winrects(int outer[4], int client[4])
{
    const winmetrics m = winmetricsnow();
    const int cw = minimized ? 0 : totalxbits, ch = minimized ? 0 : totalybits;
    if (headless || !mainwin) {
        outer[0] = outerx;
        outer[1] = outery;
        outer[2] = cw + 2 * m.framew;
        outer[3] = ch + m.caption + 2 * m.frameh;
        client[0] = outerx + m.framew;
        client[1] = outery + m.frameh + m.caption;
        client[2] = cw;
        client[3] = ch;
        return;
    }
    const QRect f = mainwin->frameGeometry();
    outer[0] = f.x();
    outer[1] = f.y();
    outer[2] = f.width();
    outer[3] = f.height();
    const QPoint p = ::client->mapToGlobal(QPoint(0, 0));
    client[0] = p.x();
    client[1] = p.y();
    client[2] = cw;
    client[3] = ch;
}

void winsetwindowsize()
{
    const int cols = rightcol - leftcol + 1, rows = bottomrow - toprow + 1;
    imybitx = cols * charxsize;
    imybity = rows * charysize;
    surfaceinit(winsurface, imybitx, imybity, 0xFF);
    std::fill(winsurface.pixels.begin(), winsurface.pixels.end(), whiteentry);
    // The outer size follows from the client size; only the client area is ours.
    mainwin->resize(imybitx, imybity);
    client->resize(imybitx, imybity);
    totalxbits = imybitx;
    totalybits = imybity;
    dirty = true;
}

void wincreatewindow(int cellw, int cellh)
{
    (void)cellw;  // the width comes from the font
    initpalette();
    // The image's window is kept inside the 25 x 80 memory: a hostile record
    // must not make a window of thousands of columns.
    leftcol = std::clamp<int16_t>(leftcol, 1, 80);
    rightcol = std::clamp<int16_t>(rightcol, leftcol, 80);
    toprow = std::clamp<int16_t>(toprow, 1, 25);
    bottomrow = std::clamp<int16_t>(bottomrow, toprow, 25);
    // A cell record of 0, 0 takes the system's cell: 8 x 16.
    laddercell(cellh == 0 && cellw == 0 ? 16 : cellh, &charxsize, &charysize);

    mainwin = new mainwindow;
    client = new clientwidget;
    mainwin->setCentralWidget(client);
    winsysmenuinstall(mainwin, client);
    std::string title(windowname.data(), strnlen(windowname.data(), windowname.size()));
    mainwin->setWindowTitle(wintext(title));
    mainwin->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The icon from the launcher's bytes, the default one when they hold none (rule 5).
    std::vector<uint32_t> iconpx;
    winprogramicon = kkicon::fileicon(winopts.program, &iconpx);
    QImage icon(kkicon::side, kkicon::side, QImage::Format_ARGB32);
    for (int y = 0; y < kkicon::side; ++y)
        for (int x = 0; x < kkicon::side; ++x) {
            const uint32_t p = iconpx[static_cast<size_t>(y) * kkicon::side + x];
            icon.setPixel(x, y, (p & 0xFF) << 24 | p >> 8);
        }
    mainwin->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    // The first size (rule 6), at a position the system chooses (headless: 0, 0).
    const int cols = rightcol - leftcol + 1, rows = bottomrow - toprow + 1;
    mainwin->resize(cols * 8 + 12, rows * 18 + 42);
    if (headless) mainwin->move(0, 0);
    mainwin->show();
    winsetwindowsize();
    client->setFocus();
    QApplication::processEvents();
    if (headless) {
        windowleft = outerx + 4;
        windowtop = outery + 24;
        focus = 1;
    } else {
        focus = client->hasFocus() && mainwin->isActiveWindow();
    }
    // The cleared console, the cursor at 1, 1 and the grey caret.
    backflag = 0;
    currentrow = currentcol = 1;
    redraw(toprow, bottomrow, leftcol, rightcol);
    iwantcaretyesno = 1;
    icaretonoff = 1;
    caretmove();
    bitready = 1;
    winrec = {};
    winpresent(true);
}

void winclosewindow()
{
    delete mainwin;
    mainwin = nullptr;
    client = nullptr;
}

QMainWindow* winmainwindow()
{
    return mainwin;
}

QWidget* winclientwidget()
{
    return client;
}

bool winisminimized()
{
    return minimized;
}

winrecords wintakerecords()
{
    winrecords r = winrec;
    winrec = {};
    return r;
}

void wininvalidate()
{
    dirty = true;
}

void winpresent(bool force)
{
    // Headless, nothing is shown: the picture is never made (--screenshot
    // reads winsurface itself).
    if (!client || headless || (!dirty && !force)) return;
    const int64_t now = monotonicms();
    if (!force && now - lastframe < frameinterval) return;
    consolesync();  // the console's cells written since the last frame
    lastframe = now;
    dirty = false;
    client->takepicture();
    client->update();
}

// ---- the window items ----

void winitemclose()
{
    QCloseEvent e;
    QApplication::sendEvent(mainwin, &e);
}

void winitemexpose()
{
    // Covered and uncovered: the system erases the client area with the
    // class's white brush and asks for a paint.
    std::fill(winsurface.pixels.begin(), winsurface.pixels.end(), whiteentry);
    ++winsurface.generation;
    dirty = true;
    winrec.paint = true;
}

void winitemminimize()
{
    if (minimized) return;
    minimized = true;
    if (!headless) mainwin->showMinimized();
    dirty = true;
}

void winitemrestore()
{
    if (!minimized) return;
    minimized = false;
    if (!headless) mainwin->showNormal();
    winitemexpose();
}

void winitemresize(int w, int h)
{
    w = std::clamp(w, 0, 16384);
    h = std::clamp(h, 0, 16384);
    const int extra = mainwin->height() - client->height();
    mainwin->resize(w, h + extra);
    client->resize(w, h);
    QApplication::processEvents();
    totalxbits = w;
    totalybits = h;
    winitemexpose();
}

void winitemmove(int x, int y)
{
    if (headless) {
        outerx = x;
        outery = y;
        windowleft = x + 4;
        windowtop = y + 24;
        return;
    }
    mainwin->move(x, y);
}

void winitemfocus(bool gain)
{
    QFocusEvent e(gain ? QEvent::FocusIn : QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(client, &e);
}

// ---- keys ----

namespace {
// Keys without a character: Qt key, code, code with Ctrl.
struct movementkey {
    int key;
    uint8_t code, ctrlcode;
};
constexpr movementkey movementkeys[] = {
    {Qt::Key_Home, 71, 119},  {Qt::Key_Up, 72, 72},        {Qt::Key_PageUp, 73, 132},
    {Qt::Key_Left, 75, 115},  {Qt::Key_Right, 77, 116},    {Qt::Key_End, 79, 117},
    {Qt::Key_Down, 80, 80},   {Qt::Key_PageDown, 81, 118}, {Qt::Key_Insert, 82, 82},
    {Qt::Key_Delete, 83, 83},
};

// A key without a character goes in while fewer than 18 bytes wait.
bool putscan(uint8_t scan)
{
    if (keyringcount() >= 18) return true;
    keyringput(0);
    keyringput(scan);
    return true;
}

// A character goes in while fewer than 19 bytes wait, else it is dropped.
bool putchar1(uint8_t ch)
{
    if (keyringcount() < 19) keyringput(ch);
    return true;
}
}  // namespace

bool winkeydown(int key, unsigned mods, const std::string& text)
{
    const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier;
    // Every Alt combination goes to the system: menus, Alt+F4,
    // the window menu. The program never sees it.
    if (mods & Qt::AltModifier) return false;
    if (ctrl && key == Qt::Key_Minus) {
        winrec.fontsmaller = true;
        return true;
    }
    if (ctrl && (key == Qt::Key_Plus || key == Qt::Key_Equal)) {
        winrec.fontlarger = true;
        return true;
    }
    for (const movementkey& m : movementkeys) {
        if (m.key == key) return putscan(ctrl ? m.ctrlcode : m.code);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F10) {
        const int n = key - Qt::Key_F1;
        return putscan(static_cast<uint8_t>((ctrl ? 94 : shift ? 84 : 59) + n));
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return putchar1(ctrl ? 10 : 13);
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return putchar1(9);
        case Qt::Key_Escape:
            return putchar1(27);
        case Qt::Key_Backspace:
            return putchar1(ctrl ? 127 : 8);
        default:
            break;
    }
    if (ctrl && key >= Qt::Key_A && key <= Qt::Key_Z)
        return putchar1(static_cast<uint8_t>(key - Qt::Key_A + 1));
    if (text.empty()) return false;  // keys without a code go to the system
    size_t used = 0;
    const int pc = utf8topc(text, &used);
    if (pc <= 0 || pc > 255) return false;
    return putchar1(static_cast<uint8_t>(pc));
}

QString wintext(std::string_view bytes)
{
    // 0x80-0x9F of Windows-1252; the rest is Latin-1. Unassigned codes stay
    // as their C1 controls.
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString s;
    s.reserve(static_cast<qsizetype>(bytes.size()));
    for (char b : bytes) {
        const uint8_t c = static_cast<uint8_t>(b);
        s += QChar(c >= 0x80 && c < 0xA0 ? high[c - 0x80] : char16_t{c});
    }
    return s;
}
