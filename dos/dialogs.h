// Dialogs of the DOS personality: controls described in a small text
// language, drawn over the screen, run modally, read back afterwards; and
// the file dialogs built on them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Control types of `mydlgtype`.
enum : int16_t {
    DLG_PUSHBUTTON = 0,
    DLG_LIST = 3,
    DLG_RADIO = 4,
    DLG_GROUP = 7,
    DLG_CHECK = 8,
    DLG_EDIT = 128,
    DLG_STATIC = 129,
};
constexpr int dialogcontrols = 20;  // a dialog's controls use the 20 button slots

struct mydialogtype {
    uint16_t mydlgid = 0;
    uint16_t mydlgtopid = 0, mydlgbottomid = 0;  // highest and lowest id of its radio group
    int16_t mydlgstatus = 0;                     // 1 when chosen (buttons) or set (radio, check)
    int16_t mydlgtype = 0;
};
extern std::array<mydialogtype, 50> mydialogs;

struct dosdialog {
    char dosdtext[80] = {};         // edit field or file path text, at most 79 characters
    std::vector<std::string> list;  // list items, in order
    size_t listcapacity = 0;       // bytes the list may hold (items with their end bytes, plus one)
    int16_t listbottom = 0;        // first item shown
    int16_t listselected = 32001;  // selected item; 32001 for none
    int16_t listmax = 0;           // number of items
    int16_t listdisplaylines = 0;  // item lines shown
    int16_t listrealtopy = 0;      // row (text) or pixel y (graphics) of the first item line
};
extern std::array<dosdialog, dialogcontrols> dosdpt;

// Dialog-wide colours: they keep whatever a colour line sets.
extern int16_t dialogbackcolor, dialogforecolor, dialoghighcolor, dialogbuttonforecolor,
    dialogrbuttonbackcolor, dialogpbuttonbackcolor;
// Ids of the OK button and of the file controls; 0 when the dialog has none.
extern int16_t dlgokid, dlgfilenameid, dlgfilepathid, dlgfilelistid, dlgdirlistid, dlgdisklistid;
extern int16_t dlgrwflag;  // 1: the file name field accepts any name (save)
// File dialog state.
extern std::string szFileName, szFilePath, szFileSpec,
    szFileExt;  // 95, 95, 95 and 4 characters at most
extern uint16_t wFileAttr;
extern int16_t dialogcount;  // controls of the last dialog

// ---- dialogs.cpp ----
// Runs a dialog of `count` description lines in the box (x, y, width,
// height) with the caption; the results stay in the tables. Raises 1044
// when the screen under the box cannot be saved.
void rundialog(const std::vector<std::string>& lines, int x, int y, int width, int height,
               std::string_view caption);
// Draws control h, highlighted when focus == h.
void displaybutton(int h, int focus);
// Draws the list of control h from its scroll position.
void displaylist(int h);
// Writes text inside field h in its colours: the first and last column are
// left for the frame, the rest blanked and the text cut to it.
void fulldisplay(int h, std::string_view text);
// Index of the control with id `id` among the dialog's controls, -1 if none.
int dlgindex(int id);
// The text of control `id` (edit field or path), empty when there is none.
std::string GetDlgItemTextx(int id);
// Sets the text of control `id` (cut to 79 characters) and redraws it.
void SetDlgItemTextx(int id, std::string_view text);
// The dialog function: the result for control `id`.
std::string dialogresult(int id);

// ---- filedialog.cpp ----
// op 1: initialisation after drawing; op 2: control `id` was activated.
// Returns 1 when the dialog must stay open.
int FileDlgProc(int op, int id);
// Takes the selected item of list control h.
void listtoname(int h, int filenameid);
// Changes to directory `path` (a drive letter and colon makes that drive
// current; other paths are taken from the current drive's root), shows it in
// control `pathid` and fills the file, directory and drive lists; the file
// list holds the matches of `pattern` that pass attribute mask `attr`.
// Returns 1 when a file matched, 0 otherwise or without a file list.
int DlgDirListX(std::string path, std::string_view pattern, int filelistid, int pathid,
                uint16_t attr);
