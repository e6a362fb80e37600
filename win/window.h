// The main window and its client widget. Qt's event handlers only record
// what happened (keys into the ring, the mouse, close and paint requests,
// size, position and focus); the message check (host.cpp) takes the
// records and acts on them between statements.
#pragma once
#include <cstdint>
#include <string>

#include <QString>
#include <string_view>

class QWidget;
class QMainWindow;

// Creates the application on the platform the front end asks for: auto and
// window a display (X11 preferred), headless Qt's offscreen platform. False
// with *err (the line auto refuses with) when no display can be opened.
bool winstartqt(int& argc, char** argv, const std::string& frontend, std::string* err);
// WINMAIN's steps from the window on: the console cell from the image's
// cell record (0, 0 for none), the main window at its first size, then its
// size for the cell (SetWindowSize), the cleared console, the caret.
void wincreatewindow(int cellw, int cellh);
// SetWindowSize: the drawing area from the shown columns and rows and the
// cell, the window around it.
void winsetwindowsize();
// Destroys the window at the very end.
void winclosewindow();

// The window metrics of the front end (headless: fixed values).
struct winmetrics {
    int framew = 4, frameh = 4, caption = 20, menubar = 18;
};
winmetrics winmetricsnow();

// What the handlers recorded since the last take.
struct winrecords {
    bool close = false;        // the user closed the window
    bool paint = false;        // the client area needs painting
    int focuschange = 0;       // 1 focus came, -1 it went, 0 no change
    bool fontsmaller = false;  // Ctrl+Minus
    bool fontlarger = false;   // Ctrl+Plus
};
extern winrecords winrec;

// The records are taken: the message check acts on them.
winrecords wintakerecords();
// Presents winsurface when it changed and a frame is due (16 ms).
void winpresent(bool force);

// The window items of the key script, done to the real widgets.
void winitemclose();
void winitemexpose();
void winitemminimize();
void winitemrestore();
void winitemresize(int w, int h);
void winitemmove(int x, int y);
void winitemfocus(bool gain);

// A key typed into the window by the Windows key table: the
// Qt key, its modifiers and its text. True when the program got it.
bool winkeydown(int qtkey, unsigned modifiers, const std::string& text);

// The live widgets, for --dump-windows and message boxes.
QMainWindow* winmainwindow();
QWidget* winclientwidget();
bool winisminimized();
// The window's icon is the program file's own (false: the default icon).
extern bool winprogramicon;
// The outer rectangle and the client rectangle (both on the screen).
void winrects(int outer[4], int client[4]);

// The program's bytes as the system reads them in captions, boxes and
// controls: Windows-1252.
QString wintext(std::string_view bytes);
