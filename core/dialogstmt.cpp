// The dialog statement and the dialog function: the operands are read here
// and handed to the personality, which draws and runs the dialog.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core.h"
#include "funcargs.h"
#include "functions.h"
#include "personality.h"

namespace {

std::string astext(const uint8_t* buf, int32_t len)
{
    return std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(len < 0 ? 0 : len));
}

}  // namespace

void dialogstmt(int)
{
    // The description lines: the named element and those after it, never
    // past the array's end. A plain string is a single line.
    int type, number;
    readref(&type, &number);
    uint8_t buf[strbufsize];
    const bool isarray = type == T_STRA || type == T_LSTRA;
    int32_t first = 0;
    size_t available = 0;
    std::string single;
    if (isarray) {
        first = pointtoarrayelement(type, number);
        available = arraydataat(type, number, first).size() / 6;
    } else {
        double v = 0;
        int32_t len = 0, off = 0;
        getdata(type, number, &v, buf, &len, &off);
        if (isstringtype(type, number)) {
            single = astext(buf, len);
            available = 1;
        }
    }
    const int count = intoperand();
    const int x = intoperand(), y = intoperand(), width = intoperand(), height = intoperand();
    int32_t len = 0;
    stroperand(buf, &len);
    const std::string caption = astext(buf, len);
    // A count the lines cannot meet is refused before anything is drawn.
    if (count < 0 || static_cast<size_t>(count) > available) {
        displayrterror(E_DLGLINES);
        return;
    }
    std::vector<std::string> lines;
    if (!isarray && count > 0) lines.push_back(single);
    for (int k = 0; isarray && k < count; ++k) {
        const int32_t n =
            readdescriptor(freespace, static_cast<uint32_t>(first + 6 * k), false, buf);
        lines.push_back(astext(buf, n));
    }
    rundialog(lines, x, y, width, height, caption);
}

void rtfdlgresult(int, double* value, uint8_t* buf, int32_t* len)
{
    const double id = readfuncnumber();
    *value = 0;
    const std::string r = dialogresult(id >= -32768 && id <= 32767 ? static_cast<int>(id) : -1);
    const size_t n = std::min(r.size(), static_cast<size_t>(maxstringlen));
    std::memcpy(buf, r.data(), n);
    buf[n] = 0;
    *len = static_cast<int32_t>(n);
}
