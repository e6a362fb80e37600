// The DOS services the core relies on, declared here and provided by the
// host services (host/dosfs.cpp).
//
// DOS file services on a Linux file system: drives, DOS names, the current
// drive and folder, directory searches and attributes.
//
// A DOS name is `[X:][\]part\part...`; `\` and `/` both separate folders. A
// drive letter maps to a host folder (C: is the host root unless remapped);
// a drive without a mapping does not exist. Each drive keeps its own current
// folder; the current folder of the current drive is also the process's.
// Components match the host's entries without regard to case when the name as
// written does not exist, so DATA.TXT finds data.txt; new entries keep the
// case the program wrote.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// DOS error numbers returned by the services (0 is success).
enum : int {
    DOSE_NOFILE = 2,     // file not found
    DOSE_NOPATH = 3,     // path not found; also a name DOS refuses (a character outside its set)
    DOSE_ACCESS = 5,     // access denied
    DOSE_BADDRIVE = 15,  // invalid drive
    DOSE_NOMORE = 18,    // no more files
};

// DOS attribute bits as directory searches report them.
enum : uint8_t {
    FA_RDONLY = 1,
    FA_HIDDEN = 2,
    FA_SYSTEM = 4,
    FA_LABEL = 8,
    FA_DIREC = 16,
    FA_ARCH = 32,
};

// Maps drive `letter` (either case) to the host folder `path`; a relative
// path is taken from the process's working folder. The drive's current folder
// starts at the working folder when that lies inside `path`, else at its root.
void dos_adddrive(char letter, std::string path);
// Forgets every mapping and returns to the start state: C: is the host root
// and the current drive, its current folder the process's working folder.
void dos_resetdrives();

// DOS character devices. A name is a device when its last part, without an
// extension, trailing blanks and a trailing colon, is one of CON, NUL, PRN,
// AUX, LPT1 to LPT3 or COM1 to COM4, in any folder that exists.
enum : int {
    DOSDEV_NONE = 0,  // a file name
    DOSDEV_NUL,       // discards output, gives end of file
    DOSDEV_CON,       // the console: the screen and the keyboard
    DOSDEV_PRN,       // the printer (PRN, LPT1 to LPT3)
    DOSDEV_COM1,      // serial ports: AUX and COM1, then COM2 to COM4
    DOSDEV_COM2,
    DOSDEV_COM3,
    DOSDEV_COM4,
};
// The device `name` opens, or DOSDEV_NONE for a file (or a device name in a
// folder that does not exist, which no service opens).
int dos_device(std::string_view name);

// Names as DOS read them: a zero byte ends the name, blanks at the end of a
// part (and before its extension) are dropped, and a part holding a control
// character or one of " * + , : ; < = > ? [ ] | is refused (DOSE_NOPATH), as
// is a device name (DOSE_ACCESS: no file of that name is ever made).

// Translates a DOS name into a host path. Returns 0 or a DOS error number
// (DOSE_BADDRIVE for an unmapped drive, DOSE_NOPATH for an empty name).
int dos_hostpath(std::string_view name, std::string& host);

// fopen on a DOS name; the mode's 't' is dropped (line ends are the caller's
// business). Folders never open; a read-only file (attribute 1) opens only
// for reading. nullptr on failure.
std::FILE* dos_fopen(std::string_view name, const char* mode);

// The run-time library's directory routines on DOS names: 0 on success,
// otherwise a DOS error number.
int dos_mkdir(std::string_view name);
int dos_rmdir(std::string_view name);
int dos_remove(std::string_view name);
int dos_chdir(std::string_view name);
int dos_chdrive(int drive);  // 1 = A:, 3 = C:
int dos_getdrive();          // current drive, 1 = A:

// Current folder of `drive` (0 = the current drive, 1 = A:) without drive
// and leading backslash, e.g. home\ann\work ("" at the root).
int dos_getcurdir(int drive, std::string& out);
// Current drive and folder as DOS reports it, e.g. C:\home\ann\work.
std::string dos_getcwd();
// True when drive `drive` (1 = A:) is mapped, that is, exists.
bool dos_driveexists(int drive);
// The full DOS form of `name`: drive, colon, backslash and the components as
// the host spells them, e.g. C:\home\ann\data.txt. 0 or a DOS error number.
int dos_fullname(std::string_view name, std::string& out);

// Directory search record. The entries are collected when the search starts
// and handed out one by one.
struct ffblk {
    struct ffentry {
        std::string name;
        uint8_t attrib;
        uint16_t ftime, fdate;
        uint32_t fsize;
    };
    std::vector<ffentry> ff_list;  // matching entries of the search, in order
    size_t ff_next = 0;            // index of the next entry to hand out
    uint8_t ff_attrib = 0;         // attribute of the entry found
    uint16_t ff_ftime = 0;         // DOS packed time of last change
    uint16_t ff_fdate = 0;         // DOS packed date of last change
    uint32_t ff_fsize = 0;         // size in bytes
    std::string ff_name;           // the entry's name as the host spells it
};
// Starts a search for `pattern` (a DOS name whose last part may hold * and
// ?); every matching entry is listed whatever its attributes, in name order,
// with . and .. first in a folder that is not a drive's root. `attrib` is
// accepted for the library's signature; callers filter by ff_attrib.
int dos_findfirst(std::string_view pattern, ffblk& f, int attrib);
int dos_findnext(ffblk& f);

// DOS wildcard match of one name: name and extension (after the last dot)
// are matched apart, without regard to case; `*` matches the rest of its
// part, `?` one character or the end of the part.
bool dos_wildmatch(std::string_view pattern, std::string_view name);
// Attribute byte of host entry `hostpath` whose name is `name`: a folder is
// 16; otherwise 1 when it cannot be written, plus 2 when the name starts
// with a dot; 32 when neither applies.
uint8_t dos_attributes(const std::string& hostpath, std::string_view name);
