// Directory and file-management statements (MKDIR, RMDIR, KILL, CHDIR, change
// of drive) and the directory listing functions, on DOS names.
#include <algorithm>
#include <cstring>

#include "core.h"
#include "dosservices.h"
#include "files.h"
#include "functions.h"

namespace {

// The search the listing functions keep between calls, and the attribute
// its last start selected.
ffblk search;
int16_t attr = 0;

// A name operand as a C string (up to its first zero byte).
std::string nameoperand()
{
    uint8_t buf[strbufsize];
    int32_t len;
    stroperand(buf, &len);
    return std::string(operandname(buf, len));
}

// One bare argument reference of a built-in, fetched.
void argument(double* v, std::string* text)
{
    uint8_t tmp[strbufsize];
    int t = readbyte();
    int n = readword();
    int32_t l = 0, off = 0;
    *v = 0;
    getdata(t, n, v, tmp, &l, &off);
    if (text) {
        if (!isstringtype(t, n)) l = 0;
        *text = std::string(operandname(tmp, l));
    }
}

}  // namespace

void rtfilestuff(int code)
{
    std::string name = nameoperand();
    int err = code == 246 ? E_MKDIR : code == 247 ? E_RMDIR : E_KILL;
    int r;
    if (!namefits(name))
        r = DOSE_NOPATH;
    else if (code == 246)
        r = dos_mkdir(name);
    else if (code == 247)
        r = dos_rmdir(name);
    else
        r = dos_remove(name);
    if (r) displayrterror(err);
}

void rtdirstuff(int code)
{
    std::string name = nameoperand();
    if (code == 44) {
        if (!namefits(name) || dos_chdir(name)) displayrterror(E_CHDIR);
        return;
    }
    // Change of drive: only the first character counts (A and a are 1).
    int drive = (name.empty() ? 0 : static_cast<uint8_t>(name[0])) - 64;
    if (drive > 32) drive -= 32;
    if (!namefits(name) || dos_chdrive(drive)) displayrterror(E_CHDRIVE);
}

void rtfdir(int id, double* value, uint8_t* buf, int32_t* len)
{
    *value = 0;
    *len = 0;
    buf[0] = 0;
    int r;
    if (id == 110) {
        r = dos_findnext(search);
    } else {
        std::string pattern;
        double sel = 0;
        argument(&sel, &pattern);
        if (id == 112) argument(&sel, nullptr);
        static const int16_t selected[7] = {0, 1, 2, 4, 8, 16, 32};
        if (sel > 6)
            attr = 0;
        else if (sel >= 0 && sel == static_cast<int>(sel))
            attr = selected[static_cast<int>(sel)];
        if (!namefits(pattern)) {
            search = ffblk{};
            return;
        }
        r = dos_findfirst(pattern, search, attr);
    }
    for (; r == 0; r = dos_findnext(search)) {
        int a = search.ff_attrib;
        if (a == attr || (attr == 0 && (a == 32 || a == 4))) {
            size_t n = std::min(search.ff_name.size(), static_cast<size_t>(maxstringlen));
            std::memcpy(buf, search.ff_name.data(), n);
            buf[n] = 0;
            *len = static_cast<int32_t>(n);
            return;
        }
    }
}
