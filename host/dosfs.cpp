// DOS file services on the host file system (see dosfs.h for the rules).
// Every DOS name is turned into (drive, component list) first; the components
// are the host's own spellings where an entry exists, so the current folder
// and reported names show the case on disk.
#include "core/dosservices.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <ctime>

namespace {

struct dosdrive {
    bool mapped = false;
    std::string root;              // host folder of the drive's root
    std::vector<std::string> cur;  // its current folder, below the root
};

std::array<dosdrive, 26> drives;
int curdrive = 2;  // index of the current drive, 0 = A:
bool ready = false;

std::string hostcwd()
{
    std::vector<char> buf(PATH_MAX + 1);
    if (!::getcwd(buf.data(), buf.size())) return "/";
    return buf.data();
}

std::vector<std::string> splithost(std::string_view p)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        std::string part(p.substr(i, j - i));
        if (part == "..") {
            if (!out.empty()) out.pop_back();
        } else if (!part.empty() && part != ".") {
            out.push_back(std::move(part));
        }
        i = j + 1;
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, char sep)
{
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) s += sep;
        s += parts[i];
    }
    return s;
}

std::string hostof(const std::string& root, const std::vector<std::string>& parts)
{
    if (parts.empty()) return root;
    std::string s = root;
    if (s.empty() || s.back() != '/') s += '/';
    return s + join(parts, '/');
}

// The current folder of a drive rooted at `root`: the process's working
// folder when it lies inside the root, else the root.
std::vector<std::string> startfolder(const std::string& root)
{
    std::vector<std::string> r = splithost(root), w = splithost(hostcwd());
    if (w.size() < r.size() || !std::equal(r.begin(), r.end(), w.begin())) return {};
    return {w.begin() + r.size(), w.end()};
}

void init()
{
    if (ready) return;
    ready = true;
    drives[2] = {true, "/", startfolder("/")};
    curdrive = 2;
}

bool sameicase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Names of a host folder in byte order, without . and ..
std::vector<std::string> listfolder(const std::string& host, bool* ok = nullptr)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(host.c_str());
    if (ok) *ok = d != nullptr;
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Host spelling of component `part` inside `folder`: the part itself when it
// exists as written, else the first entry equal to it without regard to case,
// else the part (a new entry keeps the program's case).
std::string matchentry(const std::string& folder, const std::string& part)
{
    struct stat st;
    std::string direct = folder;
    if (direct.back() != '/') direct += '/';
    if (::lstat((direct + part).c_str(), &st) == 0) return part;
    for (const std::string& n : listfolder(folder))
        if (sameicase(n, part)) return n;
    return part;
}

// The name up to its first zero byte, as DOS read it.
std::string_view cutname(std::string_view name)
{
    return name.substr(0, name.find('\0'));
}

// Characters DOS refused in a name part (besides the separators).
bool badchar(unsigned char c)
{
    return c < 32 ||
           std::string_view("\"*+,:;<=>?[]|").find(static_cast<char>(c)) != std::string_view::npos;
}

// One name part as DOS stored it in its blank-padded directory entry: blanks
// at the end and before the extension are dropped. False for a part DOS
// refused (nothing but blanks, or a character outside its set).
bool cleanpart(std::string& part)
{
    while (!part.empty() && part.back() == ' ') part.pop_back();
    size_t dot = part.rfind('.');
    if (dot != std::string::npos) {
        size_t end = dot;
        while (end > 0 && part[end - 1] == ' ') --end;
        part.erase(end, dot - end);
    }
    if (part.empty()) return false;
    return std::none_of(part.begin(), part.end(),
                        [](char c) { return badchar(static_cast<unsigned char>(c)); });
}

// The device a name part stands for: its name without the extension and
// trailing blanks, in any case.
int devicecode(std::string_view part)
{
    part = part.substr(0, part.find('.'));
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    static constexpr struct {
        std::string_view name;
        int dev;
    } table[] = {{"NUL", DOSDEV_NUL},   {"CON", DOSDEV_CON},   {"PRN", DOSDEV_PRN},
                 {"LPT1", DOSDEV_PRN},  {"LPT2", DOSDEV_PRN},  {"LPT3", DOSDEV_PRN},
                 {"AUX", DOSDEV_COM1},  {"COM1", DOSDEV_COM1}, {"COM2", DOSDEV_COM2},
                 {"COM3", DOSDEV_COM3}, {"COM4", DOSDEV_COM4}};
    for (const auto& t : table)
        if (sameicase(part, t.name)) return t.dev;
    return DOSDEV_NONE;
}

// Splits a DOS name into its drive and host component list.
int parse(std::string_view name, int& drv, std::vector<std::string>& parts)
{
    init();
    drv = curdrive;
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
        drv = std::toupper(static_cast<unsigned char>(name[0])) - 'A';
        name.remove_prefix(2);
    }
    if (!drives[drv].mapped) return DOSE_BADDRIVE;
    const dosdrive& dd = drives[drv];
    bool absolute = !name.empty() && (name[0] == '\\' || name[0] == '/');
    parts = absolute ? std::vector<std::string>{} : dd.cur;
    size_t i = 0;
    while (i < name.size()) {
        size_t j = name.find_first_of("\\/", i);
        if (j == std::string_view::npos) j = name.size();
        std::string part(name.substr(i, j - i));
        i = j + 1;
        if (part.empty()) continue;
        if (!cleanpart(part)) return DOSE_NOPATH;
        if (devicecode(part) != DOSDEV_NONE) return DOSE_ACCESS;
        if (part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(matchentry(hostof(dd.root, parts), part));
    }
    return 0;
}

int fromerrno(int fallback)
{
    switch (errno) {
        case ENOENT:
            return DOSE_NOFILE;
        case ENOTDIR:
            return DOSE_NOPATH;
        case EACCES:
        case EPERM:
        case EROFS:
        case EEXIST:
        case ENOTEMPTY:
        case EBUSY:
        case EISDIR:
            return DOSE_ACCESS;
        default:
            return fallback;
    }
}

uint16_t dostime(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

uint16_t dosdate(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    int y = std::clamp(tm.tm_year + 1900 - 1980, 0, 127);
    return static_cast<uint16_t>((y << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// One part (name or extension) of a DOS wildcard match: `*` ends the
// comparison with success, `?` matches any character or the blank past the
// end of the part, as in the fixed-width DOS directory entry.
bool matchpart(std::string_view p, std::string_view s)
{
    size_t i = 0;
    for (; i < p.size(); ++i) {
        char c = p[i];
        if (c == '*') return true;
        if (c == '?') continue;
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(c)) !=
                                 std::tolower(static_cast<unsigned char>(s[i])))
            return false;
    }
    return i >= s.size();
}

void splitext(std::string_view n, std::string_view& base, std::string_view& ext)
{
    size_t dot = n.rfind('.');
    if (dot == std::string_view::npos) {
        base = n;
        ext = {};
    } else {
        base = n.substr(0, dot);
        ext = n.substr(dot + 1);
    }
}

// The entries . and .. have the name part "." or ".." and no extension in
// DOS; a pattern made of wildcards only finds them.
bool matchesdots(std::string_view p)
{
    if (std::count(p.begin(), p.end(), '.') > 1) return false;
    return std::all_of(p.begin(), p.end(), [](char c) { return c == '*' || c == '?' || c == '.'; });
}

}  // namespace

void dos_resetdrives()
{
    drives = {};
    ready = false;
    init();
}

void dos_adddrive(char letter, std::string path)
{
    init();
    int d = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    if (d < 0 || d >= 26) return;
    if (path.empty() || path[0] != '/') path = hostcwd() + "/" + path;
    std::string root = "/" + join(splithost(path), '/');
    drives[d] = {true, root, startfolder(root)};
}

int dos_device(std::string_view name)
{
    name = cutname(name);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    size_t start =
        name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' ? 2
                                                                                                : 0;
    size_t sep = name.find_last_of("\\/");
    size_t cut = (sep == std::string_view::npos || sep < start) ? start : sep + 1;
    int dev = devicecode(name.substr(cut));
    if (dev == DOSDEV_NONE) return dev;
    // The device is in every folder, but the folder has to exist.
    int d;
    std::vector<std::string> parts;
    if (parse(name.substr(0, cut), d, parts)) return DOSDEV_NONE;
    struct stat st;
    std::string host = hostof(drives[d].root, parts);
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dev : DOSDEV_NONE;
}

int dos_hostpath(std::string_view name, std::string& host)
{
    name = cutname(name);
    if (name.empty()) return DOSE_NOPATH;
    int d;
    std::vector<std::string> parts;
    if (int e = parse(name, d, parts)) return e;
    host = hostof(drives[d].root, parts);
    return 0;
}

std::FILE* dos_fopen(std::string_view name, const char* mode)
{
    std::string host;
    if (dos_hostpath(name, host)) return nullptr;
    std::string m;
    for (const char* p = mode; *p; ++p)
        if (*p != 't') m += *p;
    struct stat st;
    if (::stat(host.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return nullptr;
        }
        // A read-only file opens for reading only, also for a user whom the
        // host would let write it.
        bool writes = m.find_first_of("wa+") != std::string::npos;
        size_t slash = host.rfind('/');
        if (writes && (dos_attributes(host, host.substr(slash + 1)) & FA_RDONLY)) {
            errno = EACCES;
            return nullptr;
        }
    }
    return std::fopen(host.c_str(), m.c_str());
}

int dos_mkdir(std::string_view name)
{
    std::string host;
    if (int e = dos_hostpath(name, host)) return e;
    return ::mkdir(host.c_str(), 0777) == 0 ? 0 : fromerrno(DOSE_ACCESS);
}

int dos_rmdir(std::string_view name)
{
    name = cutname(name);
    if (name.empty()) return DOSE_NOPATH;
    int d;
    std::vector<std::string> parts;
    if (int e = parse(name, d, parts)) return e;
    // DOS refuses to remove a drive's current folder (or its root).
    if (parts.empty() || parts == drives[d].cur) return DOSE_ACCESS;
    return ::rmdir(hostof(drives[d].root, parts).c_str()) == 0 ? 0 : fromerrno(DOSE_NOPATH);
}

int dos_remove(std::string_view name)
{
    std::string host;
    if (int e = dos_hostpath(name, host)) return e;
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0) return DOSE_NOFILE;
    // Folders and read-only files are not deleted, as under DOS.
    size_t slash = host.rfind('/');
    if (S_ISDIR(st.st_mode) || (dos_attributes(host, host.substr(slash + 1)) & FA_RDONLY))
        return DOSE_ACCESS;
    return ::unlink(host.c_str()) == 0 ? 0 : fromerrno(DOSE_ACCESS);
}

int dos_chdir(std::string_view name)
{
    name = cutname(name);
    if (name.empty()) return DOSE_NOPATH;
    int d;
    std::vector<std::string> parts;
    if (int e = parse(name, d, parts)) return e;
    std::string host = hostof(drives[d].root, parts);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DOSE_NOPATH;
    drives[d].cur = parts;
    if (d == curdrive && ::chdir(host.c_str()) != 0) return fromerrno(DOSE_NOPATH);
    return 0;
}

int dos_chdrive(int drive)
{
    init();
    if (drive < 1 || drive > 26 || !drives[drive - 1].mapped) return DOSE_BADDRIVE;
    curdrive = drive - 1;
    // The process follows, so that host routines see the same current folder.
    if (::chdir(hostof(drives[curdrive].root, drives[curdrive].cur).c_str()) != 0)
        ::chdir(drives[curdrive].root.c_str());
    return 0;
}

int dos_getdrive()
{
    init();
    return curdrive + 1;
}

int dos_getcurdir(int drive, std::string& out)
{
    init();
    int d = drive == 0 ? curdrive : drive - 1;
    if (d < 0 || d >= 26 || !drives[d].mapped) return DOSE_BADDRIVE;
    out = join(drives[d].cur, '\\');
    return 0;
}

std::string dos_getcwd()
{
    init();
    std::string s(1, static_cast<char>('A' + curdrive));
    return s + ":\\" + join(drives[curdrive].cur, '\\');
}

bool dos_driveexists(int drive)
{
    init();
    return drive >= 1 && drive <= 26 && drives[drive - 1].mapped;
}

int dos_fullname(std::string_view name, std::string& out)
{
    name = cutname(name);
    int d;
    std::vector<std::string> parts;
    if (int e = parse(name, d, parts)) return e;
    out = std::string(1, static_cast<char>('A' + d)) + ":\\" + join(parts, '\\');
    return 0;
}

bool dos_wildmatch(std::string_view pattern, std::string_view name)
{
    std::string_view pb, pe, nb, ne;
    splitext(pattern, pb, pe);
    splitext(name, nb, ne);
    return matchpart(pb, nb) && matchpart(pe, ne);
}

uint8_t dos_attributes(const std::string& hostpath, std::string_view name)
{
    struct stat st;
    if (::stat(hostpath.c_str(), &st) != 0 && ::lstat(hostpath.c_str(), &st) != 0) return FA_ARCH;
    if (S_ISDIR(st.st_mode)) return FA_DIREC;
    uint8_t a = 0;
    // No write bit at all counts as read-only also for a user whom the host
    // lets write anything.
    if ((st.st_mode & 0222) == 0 || ::access(hostpath.c_str(), W_OK) != 0) a |= FA_RDONLY;
    if (!name.empty() && name[0] == '.') a |= FA_HIDDEN;
    return a ? a : uint8_t(FA_ARCH);
}

int dos_findfirst(std::string_view pattern, ffblk& f, int attrib)
{
    (void)attrib;
    f = ffblk{};
    pattern = cutname(pattern);
    size_t start = pattern.size() >= 2 && pattern[1] == ':' ? 2 : 0;
    size_t sep = pattern.find_last_of("\\/");
    size_t cut = (sep == std::string_view::npos || sep < start) ? start : sep + 1;
    std::string_view folder = pattern.substr(0, cut), last = pattern.substr(cut);
    if (last.empty()) return DOSE_NOFILE;
    int d;
    std::vector<std::string> parts;
    if (int e = parse(folder, d, parts)) return e;
    std::string host = hostof(drives[d].root, parts);
    bool ok;
    std::vector<std::string> names = listfolder(host, &ok);
    if (!ok) return DOSE_NOPATH;
    std::string prefix = host.back() == '/' ? host : host + "/";
    auto add = [&](const std::string& name, const std::string& path, bool dots) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0) return;
        f.ff_list.push_back({name, dots ? uint8_t(FA_DIREC) : dos_attributes(path, name),
                             dostime(st.st_mtime), dosdate(st.st_mtime),
                             S_ISDIR(st.st_mode) ? 0u : static_cast<uint32_t>(st.st_size)});
    };
    if (!parts.empty() && matchesdots(last)) {
        add(".", host, true);
        add("..", host, true);
    }
    for (const std::string& n : names)
        if (dos_wildmatch(last, n)) add(n, prefix + n, false);
    return dos_findnext(f);
}

int dos_findnext(ffblk& f)
{
    if (f.ff_next >= f.ff_list.size()) return DOSE_NOMORE;
    const ffblk::ffentry& e = f.ff_list[f.ff_next++];
    f.ff_name = e.name;
    f.ff_attrib = e.attrib;
    f.ff_ftime = e.ftime;
    f.ff_fdate = e.fdate;
    f.ff_fsize = e.fsize;
    return 0;
}
