// What every program fuzz target shares: the input made a program file in
// memory (launcher prefix added), a scratch folder as drive C:, and the
// folder emptied after each run, so that a finding replays alone.
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/dosservices.h"

// Names in the folder open as `dir` (the descriptor stays open).
static std::vector<std::string> names(int dir)
{
    std::vector<std::string> out;
    int copy = dup(dir);
    DIR* d = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!d) {
        if (copy >= 0) close(copy);
        return out;
    }
    rewinddir(d);  // the copy shares its position with `dir`
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
    return out;
}

// Empties the folder open as `top`. A subfolder's entries are moved up into
// `top` before it is removed, so two folders are open at a time however deep
// a tree a program built (deeper than a host path can name).
static void emptyfolder(int top)
{
    static unsigned long serial = 0;
    for (bool moved = true; moved;) {
        moved = false;
        for (const std::string& n : names(top)) {
            if (unlinkat(top, n.c_str(), 0) == 0) continue;
            int sub = openat(top, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (sub < 0) continue;
            for (const std::string& m : names(sub)) {
                std::string up = "~" + std::to_string(++serial);
                if (renameat(sub, m.c_str(), top, up.c_str()) == 0) moved = true;
            }
            close(sub);
            unlinkat(top, n.c_str(), AT_REMOVEDIR);
        }
    }
}

// The folder's name is kept in plain storage: it is still needed at exit,
// after static strings are gone.
static char scratchdir[4096];

static void removescratch();

static std::string scratch()
{
    if (!scratchdir[0]) {
        const char* tmp = std::getenv("TMPDIR");
        std::string tpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kkfuzzfsXXXXXX";
        if (tpl.size() < sizeof scratchdir && mkdtemp(tpl.data())) {
            std::snprintf(scratchdir, sizeof scratchdir, "%s", tpl.c_str());
            std::atexit(removescratch);
        } else {
            std::snprintf(scratchdir, sizeof scratchdir, "/nonexistent-kkfuzz");
        }
    }
    return scratchdir;
}

// The scratch folder goes when the fuzzer ends, as any temporary file would.
static void removescratch()
{
    int dir = open(scratchdir, O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        emptyfolder(dir);
        close(dir);
    }
    rmdir(scratchdir);
}

static const std::string& home()
{
    static const std::string dir = [] {
        char buf[4096];
        return std::string(getcwd(buf, sizeof buf) ? buf : "/");
    }();
    return dir;
}

std::vector<uint8_t> fuzzprogram(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(19697 + size, 0);
    if (size) std::copy(data, data + size, file.begin() + 19697);
    // File statements of the program reach only the scratch folder: it is
    // drive C:, the one drive there is, and DOS names never lead above a
    // drive's root.
    home();
    dos_resetdrives();
    dos_adddrive('C', scratch());
    return file;
}

void fuzzcleanup()
{
    // CHDIR moves the process too: the fuzzer's own folder comes back.
    if (chdir(home().c_str()) != 0) return;
    int dir = open(scratch().c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        emptyfolder(dir);
        close(dir);
    }
}
