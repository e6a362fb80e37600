// The loader: reads a program image front to back and builds the run-time
// state, for a fresh start (flag 0) and for CHAIN (flag 1), which keeps the
// COMMON variables and arrays of the running program.
//
// The file is read whole and then taken apart by a few tiny readers on one
// load state. A short read leaves the previous contents of the record
// buffer in place and never reads past the data. A file with no image, or
// whose image ends before its statement stream, is refused (error 235); a
// statement stream cut short runs as it stands (stored programs cut short
// rely on that), after a warning.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core.h"
#include "exprcache.h"
#include "personality.h"

namespace {

constexpr size_t prefixsize = 19697;

struct loadstate {
    std::vector<uint8_t> data;
    size_t pos = 0;
    uint8_t rec[4] = {0, 0, 0, 0};  // the count record buffer, kept across reads
    char text[16] = {};             // the constant text buffer, likewise
    bool shortread = false;         // some read found fewer bytes than it asked for

    // Copies up to n bytes to dst; returns how many were there.
    size_t read(void* dst, size_t n)
    {
        size_t avail = pos < data.size() ? data.size() - pos : 0;
        size_t k = n < avail ? n : avail;
        if (k) std::memcpy(dst, &data[pos], k);
        pos += k;
        if (k < n) shortread = true;
        return k;
    }
    uint16_t count()
    {
        read(rec, 4);
        return static_cast<uint16_t>(rec[2] << 8 | rec[3]);
    }
    uint8_t count3()
    {
        read(rec, 4);
        return rec[3];
    }
};

struct fileclose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads the file at path into out; on failure returns the reason (the
// system's text, or a word on a folder), else an empty string.
std::string readwhole(const char* path, std::vector<uint8_t>& out)
{
    std::unique_ptr<std::FILE, fileclose> f(std::fopen(path, "rb"));
    if (!f) return std::string("cannot open ") + path + ": " + std::strerror(errno);
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        out.insert(out.end(), buf, buf + n);
        // No valid image is near this size; stop reading a huge file early.
        if (out.size() > prefixsize + (1u << 24)) break;
    }
    if (!std::ferror(f.get())) return {};
    if (errno == EISDIR) return std::string(path) + " is a folder, not a program file";
    return std::string("cannot read ") + path + ": " + std::strerror(errno);
}

// Resizes a table, keeping entries below `keep` and clearing the rest.
template <typename T>
void resizekeep(std::vector<T>& v, size_t n, long keep)
{
    v.resize(n);
    size_t from = keep < 0 ? 0 : static_cast<size_t>(keep);
    for (size_t i = from; i < n; ++i) v[i] = T{};
}

void chainarrays()
{
    static const uint8_t empty[1] = {0};
    int32_t firstnoncommon = endcomarray < 0 ? 0 : endcomarray;
    // Non-COMMON string arrays give their text back to the heap.
    for (int s = firstnoncommon; s < maxarrays; ++s) {
        arrayheader& a = arrayindex[s];
        if (a.atype != T_STRA) continue;
        if (a.apointer < 0 || a.aend > static_cast<int32_t>(freespace.size())) continue;
        for (int32_t o = a.apointer + 3 * a.adimensions; o + 6 <= a.aend; o += 6)
            putastring(T_STRA, s, empty, 0, o);
    }
    // Move the COMMON arrays down to the bottom of the variable area, in address order.
    int32_t endmark = 0;
    int limit = endcomarray < maxarrays ? endcomarray : maxarrays;
    for (;;) {
        int pick = 9999;
        for (int s = 0; s < limit; ++s) {
            const arrayheader& a = arrayindex[s];
            if (a.atype == 0 || a.apointer < endmark) continue;
            if (pick == 9999 || a.apointer < arrayindex[pick].apointer) pick = s;
        }
        if (pick == 9999) break;
        arrayheader& a = arrayindex[pick];
        int32_t size = a.aend - a.apointer;
        if (size < 0 || a.aend > static_cast<int32_t>(freespace.size())) {
            a.atype = 0;  // a damaged slot cannot be kept
            continue;
        }
        if (a.apointer > endmark) {
            std::memmove(&freespace[endmark], &freespace[a.apointer], size);
            a.apointer = endmark;
            a.aend = endmark + size;
        }
        endmark = a.aend;
    }
    freepointer = endmark;
    for (int s = firstnoncommon; s < maxarrays; ++s) {
        if (arrayindex[s].atype != 0) {
            arrayindex[s].atype = 0;
            arrayindex[s].apointer = 0;
        }
    }
}

}  // namespace

std::string loadwarning;
std::string loadedpath;

// Gives a heap fresh zeroed storage of n bytes. The storage is taken a
// little larger than 128 KB: the C library then maps a block of its own,
// already zero, whose pages the system supplies only as the program first
// touches them.
static void freshheap(heapbytes& h, size_t n)
{
    heapbytes fresh;
    fresh.reserve(n > 132 * 1024 ? n : 132 * 1024);
    fresh.resize(n);
    fresh.swap(h);
}

// Loads the image in `file` (the file's whole bytes, read from it when null).
static void loadimage(const char* path, int flag, std::vector<uint8_t>* file)
{
    bool fresh = flag == 0;
    debuglevel = 0;
    usingp = 0;
    usingfmt.clear();
    attribute = 7;
    paintaddress = closeaddress = 0;
    closeflag = paintflag = 0;

    loadstate ls;
    loadwarning.clear();
    if (file)
        ls.data.swap(*file);
    else if (std::string why = readwhole(path, ls.data); !why.empty())
        kkerror(E_FILEREAD, why);
    // Nothing after the launcher is no program at all: an empty file, a
    // text file, a file named by mistake.
    if (ls.data.size() <= prefixsize)
        kkerror(E_FILEREAD,
                std::string("cannot load ") + path + ": it holds no program image (the file has " +
                    std::to_string(ls.data.size()) + " bytes; a program file is the " +
                    std::to_string(prefixsize) + "-byte launcher followed by the image)");
    ls.pos = prefixsize;
    if (fresh) programpath = path;
    loadedpath = path;

    uint8_t cell[4] = {0, 0, 0, 0};
    ls.read(cell, 4);
    int16_t rect[4];
    for (int16_t& r : rect) r = static_cast<int16_t>(ls.count());
    uint8_t title[30];
    std::memset(title, 0, sizeof title);
    ls.read(title, 30);
    if (fresh) {
        leftcol = rect[0];
        toprow = rect[1];
        rightcol = rect[2];
        bottomrow = rect[3];
        std::memcpy(windowname.data(), title, 30);
        windowname[30] = 0;
        runtimesubs.fill({});
    }
    runtimesubindex = 0;

    endcomint = ls.count();
    endcomlong = ls.count();
    endcomfloat = ls.count();
    endcomarray = ls.count();
    endcomstring = ls.count();

    int nfuncs = ls.count3();
    if (fresh) rtuserfuncs.fill({});
    imagefuncentries.clear();
    // The table has 20 entries; further entries are read and ignored.
    for (int k = 0; k < nfuncs; ++k) {
        uint16_t addr = ls.count();
        uint8_t type = ls.count3();
        imagefuncentries.push_back(addr);
        if (k < maxuserfuncs) rtuserfuncs[k] = {addr, static_cast<int16_t>(type)};
    }

    int32_t n = ls.count() + 1;
    numruntimeintvars = n;
    maxruntimeintvars = n + subvariablespace;
    resizekeep(runtimeintvars, maxruntimeintvars, fresh ? 0 : endcomint);
    runtimesubs[0].intold = static_cast<uint16_t>(n);
    lruntimeintvars = 0;

    n = ls.count() + 1;
    maxruntimelongvars = n + subvariablespace;
    resizekeep(runtimelongvars, maxruntimelongvars, fresh ? 0 : endcomlong);
    runtimesubs[0].lold = static_cast<uint16_t>(n);
    lruntimelongvars = 0;

    if (fresh) initfcbs();

    n = ls.count() + 1;
    maxruntimedvars = n + subvariablespace;
    // The single-precision boundary entry itself is kept, unlike the others.
    resizekeep(runtimedvars, maxruntimedvars, fresh ? 0 : endcomfloat + 1);
    runtimesubs[0].dold = static_cast<uint16_t>(n);
    lruntimedvars = 0;

    ls.count();  // reserved
    int32_t s = ls.count();
    if (!fresh) {
        static const uint8_t empty[1] = {0};
        lsvindex = 0;
        for (int32_t k = endcomstring; k <= svindexmax - 2; ++k) {
            if (6u * k + 6 > svindex.size()) break;
            uint8_t* d = &svindex[6 * k];
            if ((d[1] | d[2]) != 0) {
                putstringa(T_STR, k, empty, 0);
                std::memset(d, 0, 6);
            }
        }
    }
    int32_t oldbytes = static_cast<int32_t>(svindex.size());
    svindexmax = s + subvariablespace;
    runtimesubs[0].strold = static_cast<uint16_t>(s + 1);
    svindex.resize(static_cast<size_t>(svindexmax) * 8);
    if (fresh)
        std::fill(svindex.begin(), svindex.end(), 0);
    else {
        size_t from = 6u * static_cast<size_t>(endcomstring < 0 ? 0 : endcomstring);
        for (size_t i = from; i < svindex.size(); ++i) svindex[i] = 0;
        (void)oldbytes;
    }
    lsvindex = 0;

    if (fresh) ssvindex.assign(ssvindexmax * 8, 0);

    runtimesubs[0].intaold = ls.count();

    // Reads constant texts; past the end of the file the buffer (and so the
    // converted value) stays what it was, so it is not converted again.
    auto readpool = [&ls](auto& pool, int width, auto convert) {
        int32_t cnt = ls.count();
        pool.assign(cnt + 1, 0);
        bool have = false;
        for (int32_t k = 0; k < cnt; ++k) {
            size_t got = ls.read(ls.text, width);
            if (got == 0 && have && k > 0) {
                pool[k] = pool[k - 1];
                continue;
            }
            char t[16];
            std::memcpy(t, ls.text, width);
            t[width] = 0;
            pool[k] = convert(t);
            have = true;
        }
    };
    readpool(runtimeintc, 10, [](const char* t) {
        return static_cast<int16_t>(static_cast<uint32_t>(std::strtoll(t, nullptr, 10)));
    });
    readpool(runtimelongc, 15, [](const char* t) {
        return static_cast<int32_t>(static_cast<uint32_t>(std::strtoll(t, nullptr, 10)));
    });
    readpool(runtimefloatc, 13,
             [](const char* t) { return static_cast<float>(std::strtod(t, nullptr)); });

    sliteralbufp = ls.count();
    sliteralbuf.assign(sliteralbufp + 1, 0);
    ls.read(sliteralbuf.data(), sliteralbufp);
    sliteralpbufp = sliteralpbufmax = ls.count();
    sliteralpbuf.clear();
    if (sliteralpbufp > 0) {
        sliteralpbuf.assign(sliteralpbufp + 1, 0);
        ls.read(sliteralpbuf.data(), sliteralpbufp);
    }

    firstdatapointer = datapointer = static_cast<int16_t>(ls.count());

    uint16_t len = ls.count();
    // Every field before the statement stream must be there: an image that
    // ends among them (random bytes, a file cut early) has no program to run.
    if (ls.shortread)
        kkerror(E_FILEREAD,
                std::string("cannot load ") + path +
                    ": its program image ends inside its header, before the statement stream "
                    "(the file has " +
                    std::to_string(ls.data.size()) + " bytes)");
    // A stream longer than 65525 bytes would wrap the 16-bit addresses.
    if (len > 65525)
        kkerror(E_FILEREAD, std::string("cannot load ") + path + ": its statement stream (" +
                                std::to_string(len) + " bytes) is longer than 65525 bytes");
    runtimegosubs.fill(0);
    runtimegosubp = 0;
    runpointmax = static_cast<uint16_t>(len + 10);
    runtime.assign(runpointmax, 0);
    // A stream cut short runs as it stands: the zero bytes after what is
    // there end it.
    if (size_t got = ls.read(runtime.data(), len); got < len)
        loadwarning = std::string(path) + ": the statement stream ends early (" +
                      std::to_string(got) + " of its " + std::to_string(len) +
                      " bytes are there); running it as it stands";
    runtime[len] = 0;
    runtime[len + 1] = 0;
    exprcachereset();
    runpoint = 0;
    larrayindex = 0;

    if (!fresh) chainarrays();

    if (fresh) {
        // A modern machine always has the memory: both heaps get their full
        // 64 KB, or, where they grow on demand, start at 1000 bytes in
        // blocks of twice that.
        maxfreespace = heapsgrow ? 1000 : 65535;
        freshheap(freespace, static_cast<size_t>(heapsgrow ? 2000 : maxfreespace));
        freepointer = 0;
        svdatamax = heapsgrow ? 1000 : 65535;
        freshheap(svdata, heapsgrow ? 2000 : svdatamax);
        strstorereset();
        firstemptyblock = 0;
        currentcol = 1;
        currentrow = 1;
    }
}

void readrt(const char* path, int flag)
{
    loadimage(path, flag, nullptr);
}

void readrtimage(const char* name, int flag, std::vector<uint8_t> file)
{
    loadimage(name, flag, &file);
}
