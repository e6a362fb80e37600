// The lists of a file dialog: the matching files of the current directory,
// the directory tree down to it with its subdirectories, and the drives.
// Every name goes through the DOS services, so a listing never leaves the
// folders the drives map.
#include <cctype>

#include "core/dosservices.h"
#include "dialogs.h"

namespace {

// Fills a list within its buffer: each item costs its length plus an end
// byte, the list one more byte for its ending empty item.
struct listfill {
    dosdialog& d;
    size_t used = 1;
    // Adds `item` when it fits; false once the buffer is full.
    bool add(std::string item)
    {
        if (used + item.size() + 1 > d.listcapacity) return false;
        used += item.size() + 1;
        d.list.push_back(std::move(item));
        d.listmax = static_cast<int16_t>(d.list.size());
        return true;
    }
};

// Control index of list `id`, -1 when the dialog has none or it has no buffer.
int listindex(int id)
{
    int h = id ? dlgindex(id) : -1;
    return h >= 0 && dosdpt[h].listcapacity > 0 ? h : -1;
}

// Empties list h: no items, no selection, scrolled to the top.
dosdialog& emptylist(int h)
{
    dosdialog& d = dosdpt[h];
    d.list.clear();
    d.listmax = 0;
    d.listselected = 32001;
    d.listbottom = 0;
    return d;
}

// A search entry passes the attribute mask as under DOS: hidden, system and
// directory entries only when the mask has their bit.
bool attrpasses(uint8_t attrib, uint16_t mask)
{
    return (attrib & (FA_HIDDEN | FA_SYSTEM | FA_DIREC | FA_LABEL) & ~mask) == 0;
}

// Drive letter, colon and the components of the current directory, component
// k indented by k spaces, then its subdirectories one space further in.
void filldirs(int h)
{
    listfill f{emptylist(h)};
    f.add(std::string(1, static_cast<char>('A' + dos_getdrive() - 1)) + ":");
    std::string cur;
    dos_getcurdir(0, cur);
    size_t depth = 0;
    for (size_t i = 0; i < cur.size();) {
        size_t j = cur.find('\\', i);
        if (j == std::string::npos) j = cur.size();
        if (!f.add(std::string(++depth, ' ') + cur.substr(i, j - i))) return;
        i = j + 1;
    }
    ffblk s;
    for (int r = dos_findfirst("*.*", s, FA_DIREC); r == 0; r = dos_findnext(s))
        if (s.ff_attrib == FA_DIREC && s.ff_name[0] != '.' &&
            !f.add(std::string(depth + 1, ' ') + s.ff_name))
            return;
}

// One item per drive that exists, "A:" to "Z:".
void filldrives(int h)
{
    listfill f{emptylist(h)};
    for (int d = 1; d <= 26; ++d)
        if (dos_driveexists(d)) f.add(std::string(1, static_cast<char>('A' + d - 1)) + ":");
}

// The matches of `pattern` in the current directory that pass `attr`, in name
// order; returns how many there were (also those past a full buffer).
int fillfiles(int h, std::string_view pattern, uint16_t attr)
{
    listfill f{emptylist(h)};
    int found = 0;
    bool room = true;
    ffblk s;
    for (int r = dos_findfirst(pattern, s, attr); r == 0; r = dos_findnext(s)) {
        if (!attrpasses(s.ff_attrib, attr)) continue;
        ++found;
        if (room) room = f.add(s.ff_name);
    }
    return found;
}

}  // namespace

int DlgDirListX(std::string path, std::string_view pattern, int filelistid, int pathid,
                uint16_t attr)
{
    int files = listindex(filelistid);
    if (files < 0) return 0;
    emptylist(files);
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        dos_chdrive(std::toupper(static_cast<unsigned char>(path[0])) - 'A' + 1);
    else if (!path.empty())
        path = std::string(1, static_cast<char>('A' + dos_getdrive() - 1)) + ":\\" + path;
    if (!path.empty() && path.back() == ':') path += '\\';
    if (!path.empty()) dos_chdir(path);  // a directory that is not there leaves the current one
    if (pathid) {
        // The path control's form: the folder without drive and leading
        // backslash, as programs that parse it expect.
        std::string cur;
        dos_getcurdir(0, cur);
        SetDlgItemTextx(pathid, cur);
    }
    int dirs = listindex(dlgdirlistid), drives = listindex(dlgdisklistid);
    if (dirs >= 0) {
        filldirs(dirs);
        dos_getcurdir(0, szFilePath);
        if (szFilePath.size() > 95) szFilePath.resize(95);
    }
    if (drives >= 0) filldrives(drives);
    size_t dot = pattern.rfind('.');
    szFileExt = dot == std::string_view::npos ? "" : std::string(pattern.substr(dot, 4));
    int found = fillfiles(files, pattern, attr);
    for (int h : {dirs, drives, files})
        if (h >= 0) displaylist(h);
    return found > 0;
}
