// The open-file and save-file dialogs: built-in descriptions per screen mode,
// and the file half of every dialog: initialisation, the OK processing that
// lists patterns and checks names, radio and check clicks, and taking an
// item of a file, directory or drive list.
#include <algorithm>
#include <array>

#include "buttons.h"
#include "console.h"
#include "core/dosservices.h"
#include "core/personality.h"
#include "dialogs.h"
#include "graphics.h"

namespace {

constexpr size_t namemax = 95;   // szFileName, szFilePath, szFileSpec
constexpr size_t fieldmax = 80;  // what the OK processing takes of the name field

struct filelayout {
    int x, y, width, height;
    std::array<const char*, 8> lines;
};

// Line 1 takes the initial name, line 2 the initial directory, line 3 the pattern.
// clang-format off
constexpr filelayout textlayout{1, 1, 50, 19, {
    "ltext,2,1,20,1,140,filename", " filenameR,2,2,30,3,100,", " filepath,19,8,26,1,101,",
    " filelist,2,6,15,12,152,", " OK,34,1,8,3,102,OK", " pushbutton,34,5,12,3,103,&Cancel",
    " dirlist,20,9,18,9,155,", " disklist,40,9,8,7,156,"}};
constexpr filelayout cgalayout{8, 8, 415, 160, {
    "ltext,16,8,160,8,140,filename", " filenameR,16,18,240,24,100,", " filepath,152,64,208,8,101,",
    " filelist,16,50,128,96,152,", " OK,272,1,64,24,102,OK", " pushbutton,272,32,96,24,103,&Cancel",
    " dirlist,160,74,144,72,155,", " disklist,320,74,64,56,156,"}};
constexpr filelayout egalayout{8, 16, 415, 280, {
    "ltext,16,14,160,14,140,filename", " filenameR,16,30,240,42,100,",
    " filepath,152,105,208,14,101,", " filelist,16,86,128,168,152,", " OK,272,2,64,42,102,OK",
    " pushbutton,272,56,96,42,103,&Cancel", " dirlist,160,128,144,126,155,",
    " disklist,320,128,64,98,156,"}};
constexpr filelayout vgalayout{8, 16, 415, 320, {
    "ltext,16,16,160,16,140,filename", " filenameR,16,34,240,48,100,",
    " filepath,152,128,208,16,101,", " filelist,16,98,128,192,152,", " OK,272,2,64,48,102,OK",
    " pushbutton,272,64,96,48,103,&Cancel", " dirlist,160,146,144,144,155,",
    " disklist,320,146,64,112,156,"}};
// clang-format on

// The layout of the current screen mode; 1000 follows the adapter's mode. A
// mode without a layout of its own takes the one made for its height.
const filelayout& layoutformode()
{
    int m = screenmode == 1000 ? fakemode : screenmode;
    switch (m) {
        case 0:
            return textlayout;
        case 2:
        case 8:
            return cgalayout;
        case 9:
            return egalayout;
        case 12:
            return vgalayout;
        default:
            return imybity <= 200 ? cgalayout : imybity <= 350 ? egalayout : vgalayout;
    }
}

std::string cut(std::string_view s, size_t n)
{
    return std::string(s.substr(0, n));
}

// Text up to its first zero byte, as a C string reads it.
std::string_view cstring(std::string_view s)
{
    return s.substr(0, s.find('\0'));
}

// A folder in the path control's form: without drive and leading backslash
// (C:\WORK\DATA is WORK\DATA, a root the empty text); programs put the
// drive back in front of it themselves.
std::string pathform(std::string_view full)
{
    if (full.size() >= 2 && full[1] == ':') full.remove_prefix(2);
    while (!full.empty() && full.front() == '\\') full.remove_prefix(1);
    return std::string(full);
}

void setnamefield(std::string_view text)
{
    if (dlgfilenameid) SetDlgItemTextx(dlgfilenameid, text);
}

// Lists directory `dir` as typed (relative to the current one) with the
// current pattern; a name DOS refuses lists the current directory.
int listdir(std::string_view dir, std::string_view pattern)
{
    std::string full;
    if (dir.empty() || dos_fullname(dir, full)) full = "";
    return DlgDirListX(full, pattern, dlgfilelistid, dlgfilepathid, wFileAttr);
}

// The OK processing on `name`: a pattern is listed, a name checked (an
// existing directory part; in read mode an existing file). Returns 1 when
// the dialog stays open, 0 when the name is accepted.
int okname(std::string name)
{
    if (!name.empty() && (name.back() == '\\' || name.back() == ':')) name += szFileSpec;
    szFileName = cut(name, namemax);
    size_t sep = name.find_last_of("\\:");
    std::string dir = sep == std::string::npos ? "" : name.substr(0, sep + 1);
    std::string base = name.substr(dir.size());
    // The directory part without its last backslash, but a lone one is the root.
    if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':') dir.pop_back();
    if (name.find_first_of("*?") != std::string::npos) {
        szFileSpec = cut(base, namemax);
        szFilePath = cut(dir, namemax);
        listdir(dir, szFileSpec);
        setnamefield(szFileSpec);
        return 1;
    }
    if (base.empty()) return 1;  // no name to accept
    if (!dir.empty()) {
        std::string all = dir.back() == '\\' || dir.back() == ':' ? dir : dir + "\\";
        ffblk s;
        int r = dos_findfirst(all + "*.*", s, wFileAttr | FA_DIREC);
        if (r != 0 && r != DOSE_NOMORE) return 1;  // no such directory
        std::string full;
        szFilePath = cut(pathform(dos_fullname(dir, full) ? dir : full), namemax);
        if (dlgfilepathid) SetDlgItemTextx(dlgfilepathid, szFilePath);
        szFileName = cut(base, namemax);
    }
    setnamefield(szFileName);
    if (dlgrwflag) return 0;
    ffblk s;
    for (int r = dos_findfirst(name, s, wFileAttr); r == 0; r = dos_findnext(s))
        if ((s.ff_attrib & (FA_HIDDEN | FA_SYSTEM | FA_DIREC | FA_LABEL) & ~wFileAttr) == 0)
            return 0;
    listdir(dir, szFileName);
    return 1;
}

}  // namespace

int FileDlgProc(int op, int id)
{
    if (op == 1) {
        bool listed = dlgfilelistid && dlgindex(dlgfilelistid) >= 0;
        if (listed) DlgDirListX(szFilePath, szFileSpec, dlgfilelistid, dlgfilepathid, wFileAttr);
        if (szFilePath.empty()) dos_getcurdir(0, szFilePath);
        if (dlgfilepathid) SetDlgItemTextx(dlgfilepathid, szFilePath);
        for (int h = 0; h < dialogcount && h < dialogcontrols; ++h) {
            int16_t t = mydialogs[h].mydlgtype;
            if ((t == DLG_RADIO || t == DLG_CHECK) && mydialogs[h].mydlgstatus) buttonstuff(h, 13);
        }
        return 0;
    }
    int h = dlgindex(id);
    if (op != 2 || h < 0) return 0;
    mydialogtype& c = mydialogs[h];
    if (dlgokid && id == dlgokid) {
        int r = dlgfilenameid && dlgindex(dlgfilenameid) >= 0
                    ? okname(cut(GetDlgItemTextx(dlgfilenameid), fieldmax))
                    : 0;
        if (r == 0) c.mydlgstatus = 1;
        return r;
    }
    if (c.mydlgtype == DLG_RADIO) {
        for (int j = 0; j < dialogcount && j < dialogcontrols; ++j) {
            const mydialogtype& o = mydialogs[j];
            if (o.mydlgtype == DLG_RADIO && o.mydlgid >= c.mydlgbottomid &&
                o.mydlgid <= c.mydlgtopid) {
                mydialogs[j].mydlgstatus = 0;
                buttonstuff(j, 14);
            }
        }
        c.mydlgstatus = 1;
        buttonstuff(h, 13);
    } else if (c.mydlgtype == DLG_CHECK) {
        c.mydlgstatus = !c.mydlgstatus;
        buttonstuff(h, c.mydlgstatus ? 13 : 14);
    } else {
        c.mydlgstatus = 1;
    }
    return 0;
}

void listtoname(int h, int filenameid)
{
    if (h < 0 || h >= dialogcontrols) return;
    dosdialog& d = dosdpt[h];
    if (d.listselected < 0 || static_cast<size_t>(d.listselected) >= d.list.size()) return;
    const std::string& item = d.list[static_cast<size_t>(d.listselected)];
    int id = mydialogs[h].mydlgid;
    if (id == dlgfilelistid) {
        szFileName = cut(item, namemax);
        if (filenameid) SetDlgItemTextx(filenameid, szFileName);
        return;
    }
    if (id != dlgdirlistid && id != dlgdisklistid) return;
    // The items above it give the path: drive, then one component per space.
    size_t k = item.find_first_not_of(' ');
    if (k == std::string::npos) k = item.size();
    std::string name;
    for (size_t i = 0; i < k && i < d.list.size(); ++i)
        name +=
            d.list[i].substr(std::min(d.list[i].find_first_not_of(' '), d.list[i].size())) + "\\";
    name += item.substr(k) + "\\" + szFileSpec;
    d.listselected = 32001;
    d.listbottom = 0;
    okname(std::move(name));
}

void rtfiledialog(int code, std::string_view filter, std::string_view name, std::string_view dir,
                  std::string_view caption)
{
    // The pattern follows the description's zero byte; a filter without one
    // is all pattern. A comma would end it in the description line.
    size_t z = filter.find('\0');
    std::string_view pattern = cstring(z == std::string_view::npos ? filter : filter.substr(z + 1));
    pattern = pattern.substr(0, pattern.find(','));
    const filelayout& l = layoutformode();
    std::vector<std::string> lines(l.lines.begin(), l.lines.end());
    if (code == 46) lines[1][9] = 'W';  // " filenameW": any name is accepted
    lines[1] += cstring(name);
    lines[2] += cstring(dir);
    lines[3] += pattern;
    rundialog(lines, l.x, l.y, l.width, l.height, cstring(caption));
}
