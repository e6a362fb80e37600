// The window menu (rule 12): the runtime's own menu with Smaller Font,
// Larger Font and Make Current Font Default (the window manager's menu
// cannot take items), opened by Alt+Space when the window manager passes
// that key on and by a right click with Shift held in the client area.
// A choice is recorded and acted on by the message check.
#pragma once
#include <string>

class QMainWindow;
class QWidget;
struct winitem;

// The command ids of the items (the system command numbers).
constexpr int SC_SMALLERFONT = 8000, SC_LARGERFONT = 8001, SC_FONTDEFAULT = 8002, SC_CLOSE = 0xF060;

// Builds the menu for the main window and starts watching the client area
// for the keys and the click that open it.
void winsysmenuinstall(QMainWindow* win, QWidget* client);
// Acts on a window-menu command (from the message check, never inside Qt's
// dispatch): the font walks, the cell written into the program file, close.
void winsysmenucommand(int id);
// The choice made in the open menu since the last call, acted on now.
void winsysmenutake();
// {SysMenu ITEM}: chooses the item as a mouse choice would. False when `it`
// is not a {SysMenu} item; an item name that finds nothing is warned of.
bool winsysmenuitem(const winitem& it);
// The window menu's lines of --dump-windows, each line led by `indent`.
std::string winsysmenudump(const std::string& indent);

// Make Current Font Default: writes cellw and cellh (big-endian 16-bit) over
// the image's cell record at byte 19697 of the program file at path, in
// place. Only into a file of at least 19701 bytes whose launcher is one we
// know; never truncated or extended. Returns "" or the reason it was not
// written.
std::string writefontdefault(const std::string& path, int cellw, int cellh);
