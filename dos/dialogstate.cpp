// The dialog tables and colours, kept for the whole run: the dialog
// function reads a dialog's results after it has closed, and colour lines
// set the colours of later dialogs too.
#include "dialogs.h"

std::array<mydialogtype, 50> mydialogs;
std::array<dosdialog, dialogcontrols> dosdpt;
int16_t dialogbackcolor = 1, dialogforecolor = 7, dialoghighcolor = 4, dialogbuttonforecolor = 7,
        dialogrbuttonbackcolor = 1, dialogpbuttonbackcolor = 0;
int16_t dlgokid = 0, dlgfilenameid = 0, dlgfilepathid = 0, dlgfilelistid = 0, dlgdirlistid = 0,
        dlgdisklistid = 0;
int16_t dlgrwflag = 0;
std::string szFileName, szFilePath, szFileSpec, szFileExt;
uint16_t wFileAttr = 0;
int16_t dialogcount = 0;
