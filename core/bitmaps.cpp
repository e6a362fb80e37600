// The bitmap statements' operands, and the two BMP queries, which fill a
// long-integer array with a file's information header or colour table.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "bmpfile.h"
#include "core.h"
#include "dosservices.h"
#include "files.h"
#include "funcargs.h"
#include "functions.h"
#include "personality.h"

// A name too long for the name buffers is refused as a file that cannot be
// opened or created (1009), once every operand has been read.
void loadbmpstmt(int)
{
    uint8_t name[strbufsize];
    int32_t len;
    stroperand(name, &len);
    int v[10];
    for (int& x : v) x = intoperand();
    if (!namefits(operandname(name, len))) {
        displayrterror(E_OPENFAIL);
        return;
    }
    rtloadbitmap(name, len, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
}

void storebmpstmt(int)
{
    int source = intoperand();
    uint8_t name[strbufsize];
    int32_t len;
    stroperand(name, &len);
    int v[6];
    for (int& x : v) x = intoperand();
    if (!namefits(operandname(name, len))) {
        displayrterror(E_OPENFAIL);
        return;
    }
    rtstorebitmap(source, name, len, v[0], v[1], v[2], v[3], v[4], v[5]);
}

namespace {
// A query's two arguments: the file, opened for reading, and the long
// array's data from the given element on. Reports 1038 or 1039 (the file
// closed first) and gives false when either is not as it must be.
struct bmpquery {
    std::FILE* file = nullptr;
    std::span<uint8_t> out;
    uint8_t info[bmpinfoheadersize] = {};

    bool open()
    {
        funcarg name, target;
        readfuncarg(name);
        readfuncarg(target);
        std::string host;
        const std::string_view dosname = operandname(name.text, name.len);
        const int base = target.type & ~64;
        if (namefits(dosname) && dos_hostpath(dosname, host) == 0)
            file = std::fopen(host.c_str(), "rb");
        if (!file || base != T_LNGA) return fail(E_BMPQUERY);
        out = arraydataat(target.type, target.number, target.offset);
        uint8_t head[bmpfileheadersize] = {};
        if (std::fread(head, 1, sizeof head, file) < 2 || head[0] != 'B' || head[1] != 'M')
            return fail(E_BMPNOTBMP);
        if (std::fread(info, 1, sizeof info, file) == 0) std::memset(info, 0, sizeof info);
        return true;
    }
    bool fail(int code)
    {
        close();
        displayrterror(code);
        return false;
    }
    void close()
    {
        if (file) std::fclose(file);
        file = nullptr;
    }
    // Stores v as long element k, when the array holds it.
    void put(size_t k, int32_t v)
    {
        if ((k + 1) * 4 <= out.size()) std::memcpy(out.data() + k * 4, &v, 4);
    }
};
}  // namespace

void rtfbitmaph(int, double* value, uint8_t*, int32_t*)
{
    *value = 0;
    bmpquery q;
    if (!q.open()) return;
    q.close();
    const bmpinfoheader h = bmpreadinfo(q.info);
    const int32_t fields[11] = {h.biSize,      h.biWidth,         h.biHeight,
                                h.biPlanes,    h.biBitCount,      h.biCompression,
                                h.biSizeImage, h.biXPelsPerMeter, h.biYPelsPerMeter,
                                h.biClrUsed,   h.biClrImportant};
    for (size_t k = 0; k < 11; ++k) q.put(k, fields[k]);
}

void rtfbitmapc(int, double* value, uint8_t*, int32_t*)
{
    *value = 0;
    bmpquery q;
    if (!q.open()) return;
    const bmpinfoheader h = bmpreadinfo(q.info);
    auto either = [&h](auto test) { return test(h.biPlanes) || test(h.biBitCount); };
    const int count = either([](int v) { return v == 4; })   ? 16
                      : either([](int v) { return v == 8; }) ? 256
                      : either([](int v) { return v > 8; })  ? 1
                                                             : 2;
    uint8_t table[1024] = {};
    if (std::fseek(q.file, bmpfileheadersize + bmpinfoheadersize, SEEK_SET) == 0)
        std::fread(table, 1, sizeof table, q.file);
    q.close();
    if (h.biSize < bmpinfoheadersize) {
        displayrterror(E_BMPQUERY);
        return;
    }
    for (int k = 0; k < count; ++k) {
        const uint8_t* e = table + 4 * k;  // blue, green, red, reserved
        q.put(static_cast<size_t>(k), e[2] | e[1] << 8 | e[0] << 16);
    }
}

void mkbitmapstmt(int)
{
    int n = anyintoperand(), unused = anyintoperand(), w = anyintoperand(), h = anyintoperand();
    rtcreatebitmap(n, unused, w, h);
}

void selbitmapstmt(int code)
{
    rtselectbitmap(code, anyintoperand());
}

void copybitsstmt(int)
{
    std::array<int, 8> v;
    for (int& x : v) x = anyintoperand();
    uint8_t buf[strbufsize];
    int type, number;
    double rop;
    int32_t len;
    genoperand(&type, &number, &rop, buf, &len);
    rtcopybits(v, rop,
               std::string_view(reinterpret_cast<const char*>(buf), static_cast<size_t>(len)));
}
