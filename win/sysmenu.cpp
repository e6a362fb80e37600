// The window menu: the font items of rule 12 on a menu of the runtime's
// own, the font walks (rules 37, 38) and Make Current Font Default (rule 39,
// written only into a program file, in place).
#include "sysmenu.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "fonts.h"
#include "host.h"
#include "tools/launcher.h"
#include "window.h"
#include "winstate.h"

namespace {
// An id of 0 with a null text is a separator.
struct menuitem {
    int id;  // 0 for a separator
    const char* text;
};
// Table order is the menu's order; the same table is searched by {SysMenu} items and listed by the
// dump, so an entry added here appears in all three.
constexpr menuitem menuitems[] = {
    {SC_SMALLERFONT, "Smaller Font"},
    {SC_LARGERFONT, "Larger Font"},
    {0, nullptr},
    {SC_FONTDEFAULT, "Make Current Font Default"},
    {0, nullptr},
    {SC_CLOSE, "Close"},
};

QMenu* menu = nullptr;
QWidget* clientarea = nullptr;
// Written by an action's triggered handler while Qt dispatches the menu, and read and cleared by
// winsysmenutake; a second choice made before that call replaces the first.
int pending = 0;  // the command chosen in the open menu, 0 for none

// Opens the menu on Alt+Space and on a right click with Shift held; the
// program sees neither (the click's release included).
class opener : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true keeps the event from the client widget. Alt+Space opens the menu at the
    // client area's top-left corner, the Shift right click at the pointer.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
            case QEvent::KeyPress: {
                const auto* k = static_cast<QKeyEvent*>(e);
                if (k->key() == Qt::Key_Space && (k->modifiers() & Qt::AltModifier)) {
                    menu->popup(clientarea->mapToGlobal(QPoint(0, 0)));
                    return true;
                }
                break;
            }
            case QEvent::MouseButtonPress: {
                const auto* m = static_cast<QMouseEvent*>(e);
                if (m->button() == Qt::RightButton && (m->modifiers() & Qt::ShiftModifier)) {
                    // Set so that the matching right-button release is eaten once by the case
                    // below instead of reaching the program.
                    swallowrelease = true;
                    menu->popup(m->globalPosition().toPoint());
                    return true;
                }
                break;
            }
            case QEvent::MouseButtonRelease: {
                const auto* m = static_cast<QMouseEvent*>(e);
                if (swallowrelease && m->button() == Qt::RightButton) {
                    swallowrelease = false;
                    return true;
                }
                break;
            }
            default:
                break;
        }
        return QObject::eventFilter(o, e);
    }

private:
    bool swallowrelease = false;
};

// A menu text as the key script compares it: without "&", trailing blanks
// and case.
std::string plain(std::string_view s)
{
    // Example: "&Larger Font " becomes "larger font". Leading blanks are kept.
    std::string out;
    for (char c : s)
        if (c != '&') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string failurebox(const std::string& path, const std::string& why)
{
    return "The current font cannot be made the default: " + path + ": " + why;
}
}  // namespace

// clientarea is set before the filter goes in, as the filter places the menu by it; each action's
// handler only records its id.
void winsysmenuinstall(QMainWindow* win, QWidget* client)
{
    clientarea = client;
    menu = new QMenu(win);
    for (const menuitem& m : menuitems) {
        if (!m.id) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(QString::fromLatin1(m.text));
        const int id = m.id;
        QObject::connect(a, &QAction::triggered, [id] { pending = id; });
    }
    client->installEventFilter(new opener(client));
    // Ctrl+Minus and Ctrl+Plus, and {SysMenu ...} items of the key script.
    winfontcommand = winsysmenucommand;
    winaddcontrolhandler(winsysmenuitem);
}

// Overwrites only the four bytes after the launcher prefix; every check before the write returns a
// reason and leaves the file untouched.
std::string writefontdefault(const std::string& path, int cellw, int cellh)
{
    // Never blocks on a FIFO or a device; O_NONBLOCK means nothing to a file.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    // Closes on every early return; disarmed before the final close so that close's own error is
    // reported and nothing is closed twice.
    struct closer {
        int fd;
        ~closer()
        {
            if (fd >= 0) close(fd);
        }
    } guard{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "it is not a program file (not a regular file)";
    // The file must reach past the four-byte record, so the write at prefixsize only overwrites
    // and never extends.
    constexpr off_t need = kkstub::prefixsize + 4;
    if (st.st_size < need)
        return "it is too short for a program file (" + std::to_string(st.st_size) +
               " bytes, the cell record ends at " + std::to_string(need) + ")";
    std::vector<uint8_t> prefix(kkstub::prefixsize);
    size_t got = 0;
    // pread at explicit offsets: retried on EINTR, continued after a short read; 0 means the file
    // ended before the prefix was whole.
    while (got < prefix.size()) {
        const ssize_t n = pread(fd, prefix.data() + got, prefix.size() - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) return "it became shorter while it was read";
        got += size_t(n);
    }
    // Any recognised launcher passes; ours must also end exactly at prefixsize, so that the record
    // written next is the one that follows it.
    const kkstub::launcherkind kind = kkstub::kindof(prefix);
    if (kind == kkstub::L_OTHER ||
        (kind == kkstub::L_OURS && kkstub::ourprefixend(prefix) != kkstub::prefixsize))
        return "it does not start with the launcher of a program file";
    // Big-endian 16-bit width then height: a cell of 8 by 16 is written as 00 08 00 10.
    const uint8_t rec[4] = {uint8_t(cellw >> 8), uint8_t(cellw), uint8_t(cellh >> 8),
                            uint8_t(cellh)};
    for (;;) {
        const ssize_t n = pwrite(fd, rec, sizeof rec, off_t(kkstub::prefixsize));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n != ssize_t(sizeof rec)) return "only part of the cell record was written";
        break;
    }
    // An EINVAL from fsync, a file that cannot be synced, is not taken as a failure.
    if (fsync(fd) != 0 && errno != EINVAL) return std::strerror(errno);
    guard.fd = -1;
    if (close(fd) != 0) return std::strerror(errno);
    return "";
}

// Unknown ids are ignored. The font walks start from the current cell height; a failed default
// write is shown in a box.
void winsysmenucommand(int id)
{
    switch (id) {
        case SC_SMALLERFONT:
            winsetconsolefont(smallerfontcell(charysize));
            break;
        case SC_LARGERFONT:
            winsetconsolefont(largerfontcell(charysize));
            break;
        case SC_FONTDEFAULT: {
            const std::string why = writefontdefault(winopts.program, charxsize, charysize);
            if (!why.empty())
                winmessagebox("Make Current Font Default", failurebox(winopts.program, why), true);
            break;
        }
        case SC_CLOSE:
            winitemclose();
            break;
        default:
            break;
    }
}

void winsysmenutake()
{
    // Cleared before acting, so each choice is carried out once.
    const int id = pending;
    pending = 0;
    if (id) winsysmenucommand(id);
}

// Example: "SysMenu Larger Font" passes the word test and gives the name "larger font", the second
// entry. "SysMenuX" is no {SysMenu} item; a bare "SysMenu" gives an empty name and a warning.
bool winsysmenuitem(const winitem& it)
{
    const std::string_view t = it.text;
    constexpr std::string_view word = "sysmenu";
    if (t.size() < word.size() || plain(t.substr(0, word.size())) != word ||
        (t.size() > word.size() && t[word.size()] != ' '))
        return false;
    const std::string name = plain(t.substr(std::min(t.size(), word.size() + 1)));
    for (const menuitem& m : menuitems) {
        if (m.id && plain(m.text) == name) {
            winsysmenucommand(m.id);
            return true;
        }
    }
    // Still true: the item was a {SysMenu} item and is consumed, only warned of.
    winitemwarning(it, "names no window-menu item");
    return true;
}

std::string winsysmenudump(const std::string& indent)
{
    // Each separator and item goes on its own line, two blanks deeper than indent, as in: item
    // id=8000 text="Smaller Font".
    std::string out = indent + "sysmenu\n";
    for (const menuitem& m : menuitems) {
        if (!m.id)
            out += indent + "  separator\n";
        else
            out += indent + "  item id=" + std::to_string(m.id) + " text=\"" + m.text + "\"\n";
    }
    return out;
}
