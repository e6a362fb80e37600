// kkstub: wraps program images with our launcher, takes them out again, and
// reads and sets the program icon.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/icon.h"
#include "tools/launcher.h"
#include "tools/listing.h"
#include "tools/pngfile.h"

namespace {

const char* const usage =
    "usage: kkstub wrap IMAGE_OR_PROGRAM -o FILE [--icon PNG]\n"
    "       kkstub image FILE -o IMAGE\n"
    "       kkstub icon FILE -o PNG [--size N]\n"
    "       kkstub info FILE\n"
    "       kkstub launcher -o FILE [--icon PNG]\n";

const char* const help =
    "Makes program files that run directly on Linux, and takes them apart.\n"
    "\n"
    "  wrap      write FILE: our launcher followed by the program image. The input is\n"
    "            a program file (any launcher: its image is kept byte for byte, and\n"
    "            its icon unless --icon is given) when an image at byte 19697\n"
    "            checks, else a bare program image.\n"
    "  image     write the program image of FILE (the bytes after its launcher)\n"
    "  icon      write the program icon of FILE as a PNG picture, 32x32 or N x N;\n"
    "            the default icon when FILE's launcher holds none\n"
    "  info      show which launcher FILE has and what its program image holds\n"
    "  launcher  write our 19697-byte launcher alone, for tools that append images\n"
    "\n"
    "  -o FILE     the file to write\n"
    "  --icon PNG  the program icon: a PNG picture, scaled to 32x32 and reduced to\n"
    "              16 colours (a picture of at most 16 colours is kept exactly)\n"
    "  --size N    the picture's size for icon: 1 to 1024 pixels a side, the icon\n"
    "              scaled by the nearest pixel (default 32)\n"
    "  --help      show this text and end\n"
    "  --version   show the version and end\n"
    "\n"
    "A file made by wrap is executable: ./FILE ARG ... starts the runtime with the\n"
    "file and the arguments, from a terminal or a pipe kkl150, from the desktop\n"
    "wkkl150 (or kkl150 in its window when wkkl150 is missing); KK_RUNTIME=kkl150\n"
    "or KK_RUNTIME=wkkl150 chooses. The runtime is looked for beside the file, then\n"
    "on PATH; when it is not found the launcher says so and ends with status 127.\n"
    "\n"
    "Exit status: 0 when done, 1 for a bad or unreadable file, 2 for a bad command\n"
    "line.\n";

struct failure {
    std::string msg;
};

std::string reason(int err)
{
    return std::strerror(err);
}

bool writeall(int fd, const std::vector<uint8_t>& data)
{
    for (size_t done = 0; done < data.size();) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// A file read with a bound: no more than `limit` bytes are kept, and `cut`
// says that the file holds more.
struct input {
    std::vector<uint8_t> bytes;
    bool cut = false;
    uint64_t size = 0;  // the whole file's size when it is a regular file, else what was read
};

// Reads at most limit bytes of path; `what` names what the file should be,
// for a folder given instead.
input readbounded(const std::string& path, size_t limit, const char* what)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw failure{path + ": cannot open: " + reason(errno)};
    struct closer {
        int fd;
        ~closer() { close(fd); }
    } guard{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) throw failure{path + ": cannot read: " + reason(errno)};
    if (S_ISDIR(st.st_mode)) throw failure{path + ": is a folder, not " + what};
    input in;
    bool regular = S_ISREG(st.st_mode);
    size_t want = regular && uint64_t(st.st_size) < limit ? size_t(st.st_size) : limit;
    in.bytes.resize(want + 1);  // one byte more tells a longer file
    size_t got = 0;
    while (got < in.bytes.size()) {
        ssize_t n = read(fd, in.bytes.data() + got, in.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw failure{path + ": cannot read: " + reason(errno)};
        if (n == 0) break;
        got += size_t(n);
    }
    in.cut = got > limit;
    in.bytes.resize(std::min(got, limit));
    in.size = regular ? uint64_t(st.st_size) : got;
    return in;
}

// A program file or program image as input: read up to what a program file
// can hold; what lies after that is past any image and is left out.
input readprogram(const std::string& path)
{
    input in = readbounded(path, kkstub::maxfilesize, "a program file");
    if (in.cut)
        std::fprintf(stderr,
                     "kkstub: %s: longer than a program file can be; the bytes after its program "
                     "image are left out\n",
                     path.c_str());
    return in;
}

// Writes data to path: into a new file beside it, renamed over it once
// complete, so that path is either the whole new file or left as it was
// (it may be the input). A device or pipe is written directly.
void writefile(const std::string& path, const std::vector<uint8_t>& data, bool executable)
{
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = (executable ? 0777 : 0666) & ~mask;
    std::string target = path;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw failure{path + ": cannot write: it is a folder"};
        if (!S_ISREG(st.st_mode)) {
            int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) throw failure{path + ": cannot write: " + reason(errno)};
            bool ok = writeall(fd, data);
            int err = errno;
            if (close(fd) != 0 && ok) ok = false, err = errno;
            if (!ok) throw failure{path + ": cannot write: " + reason(err)};
            return;
        }
        if (!executable) mode = st.st_mode & 07777;  // a file replaced keeps its permissions
        // Through a symbolic link, the file it names is replaced, not the link.
        if (char* real = realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string part = dir + "." + target.substr(dir.size()) + ".XXXXXX";
    int fd = mkstemp(part.data());
    if (fd < 0) throw failure{path + ": cannot write: " + reason(errno)};
    bool ok = writeall(fd, data) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && rename(part.c_str(), target.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        unlink(part.c_str());
        throw failure{path + ": cannot write: " + reason(err)};
    }
}

kkicon::icon iconfrompng(const std::string& path)
{
    // A picture for a 32x32 icon: a bound far above any sensible one.
    constexpr size_t maxpng = size_t(64) << 20;
    input in = readbounded(path, maxpng, "a PNG picture");
    if (in.cut) throw failure{path + ": too large for an icon picture (over 64 MB)"};
    kkpng::picture pic;
    std::string err;
    if (!kkpng::read(in.bytes, &pic, &err)) throw failure{path + ": " + err};
    return kkicon::fromrgba(pic.width, pic.height, pic.rgba);
}

// The image from `at` on: all of it, or for a file longer than a program
// file can be, its header and statement stream only.
std::vector<uint8_t> imagefrom(const input& in, size_t at)
{
    std::span<const uint8_t> image = std::span(in.bytes).subspan(at);
    if (in.cut) image = image.first(kkstub::imageextent(image));
    return {image.begin(), image.end()};
}

// Why a file is not a program file (launcher, then an image that checks),
// or "" when it is one.
std::string notprogram(const std::vector<uint8_t>& file)
{
    if (file.size() < kkstub::prefixsize)
        return "too short for a program file (" + std::to_string(file.size()) +
               " bytes; the launcher alone is " + std::to_string(kkstub::prefixsize) + ")";
    if (kkstub::kindof(file) == kkstub::L_OURS) {
        size_t end = kkstub::ourprefixend(file);
        if (end != kkstub::prefixsize)
            return "the launcher is " +
                   (end ? std::to_string(end) + " bytes" : std::string("damaged")) +
                   " instead of " + std::to_string(kkstub::prefixsize);
    }
    return kkstub::checkimage(std::span(file).subspan(kkstub::prefixsize));
}

// The program image of a program file, after checking its launcher and image.
std::vector<uint8_t> imageof(const std::string& path, const input& in)
{
    std::string why = notprogram(in.bytes);
    if (!why.empty()) throw failure{path + ": " + why};
    return imagefrom(in, kkstub::prefixsize);
}

// The icon of a file with a launcher, if it has a readable one.
bool iconof(const std::vector<uint8_t>& file, kkicon::icon* ic)
{
    if (file.size() < kkicon::offset + kkicon::size) return false;
    return kkicon::decode(std::span(file).subspan(kkicon::offset, kkicon::size), ic);
}

// The 32x32 icon's pixels scaled to n x n by the nearest pixel.
kkpng::picture iconpicture(const kkicon::icon& ic, int n)
{
    std::vector<uint32_t> px = kkicon::torgba(ic);
    kkpng::picture pic{n, n, std::vector<uint32_t>(size_t(n) * size_t(n))};
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            pic.rgba[size_t(y) * size_t(n) + size_t(x)] =
                px[size_t(y * kkicon::side / n) * kkicon::side + size_t(x * kkicon::side / n)];
    return pic;
}

// The input of wrap is a program file when an image at byte 19697 checks,
// else a bare image when the whole file checks as one; so a program file is
// never taken for an image because its launcher happens to read as a header,
// and the image wrapped is the one info and image show.
void wrap(const std::string& in, const std::string& out, const std::string& iconpng)
{
    input file = readprogram(in);
    std::vector<uint8_t> image;
    kkicon::icon ic = kkicon::defaulticon();
    std::string asprogram = notprogram(file.bytes);
    if (asprogram.empty()) {
        image = imagefrom(file, kkstub::prefixsize);
        iconof(file.bytes, &ic);
    } else {
        std::string asimage =
            file.bytes.empty() ? "the file is empty" : kkstub::checkimage(file.bytes);
        if (!asimage.empty()) {
            kkstub::launcherkind kind = kkstub::kindof(file.bytes);
            if (file.bytes.empty())
                throw failure{in + ": not a program file or program image: the file is empty"};
            // A launcher we know says what the file is meant to be.
            if (file.bytes.size() >= kkstub::prefixsize && kind != kkstub::L_OTHER)
                throw failure{in + ": " + asprogram};
            throw failure{in + ": not a program file or program image: as a program file, " +
                          asprogram + "; as a program image, " + asimage};
        }
        image = imagefrom(file, 0);
    }
    if (!iconpng.empty()) ic = iconfrompng(iconpng);
    std::vector<uint8_t> prog = kkstub::makeprefix(kkicon::encode(ic));
    prog.insert(prog.end(), image.begin(), image.end());
    writefile(out, prog, true);
}

void info(const std::string& path)
{
    input in = readprogram(path);
    const std::vector<uint8_t>& file = in.bytes;
    std::vector<uint8_t> image = imageof(path, in);
    kklisting::imageinfo im = kklisting::parseimage(image.data(), image.size());
    using kklisting::recid;
    auto rec = [&](recid r) { return im.rec[r] & 0xffff; };
    if (in.cut)
        std::printf("file:       %s, more than %zu bytes (only those read)\n", path.c_str(),
                    file.size());
    else
        std::printf("file:       %s, %llu bytes\n", path.c_str(),
                    static_cast<unsigned long long>(in.size));
    std::printf("launcher:   %s, %zu bytes\n", kkstub::kindname(kkstub::kindof(file)),
                kkstub::prefixsize);
    kkicon::icon ic;
    std::printf("icon:       %s\n",
                iconof(file, &ic) ? "32x32, 16 colours" : "none (the default icon is shown)");
    std::string title(reinterpret_cast<const char*>(im.title), 30);
    title = title.substr(0, title.find('\0'));
    std::printf("title:      %s\n", kklisting::quote(title).c_str());
    std::printf("window:     columns %u to %u, rows %u to %u\n", rec(kklisting::R_LEFTCOL),
                rec(kklisting::R_RIGHTCOL), rec(kklisting::R_TOPROW), rec(kklisting::R_BOTTOMROW));
    int cw = im.cell[0] << 8 | im.cell[1], chh = im.cell[2] << 8 | im.cell[3];
    if (cw || chh)
        std::printf("cell:       %dx%d\n", cw, chh);
    else
        std::printf("cell:       chosen by the runtime\n");
    std::printf("variables:  %u integer, %u long, %u single, %u string; %u arrays\n",
                rec(kklisting::R_INTS), rec(kklisting::R_LONGS), rec(kklisting::R_SINGLES),
                rec(kklisting::R_STRINGS), rec(kklisting::R_ARRAYS));
    std::printf("constants:  %zu integer, %zu long, %zu single\n", im.pool[0].size(),
                im.pool[1].size(), im.pool[2].size());
    std::printf("literals:   %zu, %zu bytes\n", im.littab.size() / 6, im.litbuf.size());
    std::printf("functions:  %zu\n", im.funcaddr.size());
    // Statements are counted on the listing: one indented line with its address each.
    std::string listing = kklisting::disassemble(
        std::vector<uint8_t>(file.begin(), file.begin() + long(kkstub::prefixsize + image.size())));
    size_t statements = 0;
    bool decoded = listing.find("\n.rawimage\n") == std::string::npos;
    for (size_t at = 0; decoded && at < listing.size();) {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        std::string_view line(listing.data() + at, end - at);
        if (line.starts_with("    ") && !line.starts_with("    .") &&
            line.find("; ") != std::string_view::npos &&
            line.find("SUB or FUNCTION header") == std::string_view::npos)
            statements++;
        at = end + 1;
    }
    if (decoded)
        std::printf("statements: %zu in %zu bytes\n", statements, im.stream.size());
    else
        std::printf("statements: %zu bytes that do not decode\n", im.stream.size());
}

int run(int argc, char** argv)
{
    std::string cmd, in, out, iconpng, sizearg;
    bool sized = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            std::fputs(help, stdout);
            return 0;
        }
        if (a == "--version") {
            std::puts("kkstub " KK_VERSION);
            return 0;
        }
        if (a == "-o" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--icon" && i + 1 < argc)
            iconpng = argv[++i];
        else if (a.starts_with("--icon="))
            iconpng = a.substr(7);
        else if (a == "--size" && i + 1 < argc)
            sizearg = argv[++i], sized = true;
        else if (a.starts_with("--size="))
            sizearg = a.substr(7), sized = true;
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "kkstub: unknown option %s\n%s", a.c_str(), usage);
            return 2;
        } else if (cmd.empty())
            cmd = a;
        else if (in.empty())
            in = a;
        else {
            std::fprintf(stderr, "kkstub: unexpected argument '%s'\n%s", a.c_str(), usage);
            return 2;
        }
    }
    bool needsin = cmd != "launcher", needsout = cmd != "info",
         takesicon = cmd == "wrap" || cmd == "launcher";
    if ((cmd != "wrap" && cmd != "image" && cmd != "icon" && cmd != "info" && cmd != "launcher") ||
        in.empty() == needsin || out.empty() == needsout || (!iconpng.empty() && !takesicon) ||
        (sized && cmd != "icon")) {
        std::fputs(usage, stderr);
        return 2;
    }
    int side = kkicon::side;
    if (sized) {
        char* end = nullptr;
        errno = 0;
        long n = std::strtol(sizearg.c_str(), &end, 10);
        if (errno || *end || end == sizearg.c_str() || n < 1 || n > 1024) {
            std::fprintf(stderr, "kkstub: --size must be a number from 1 to 1024, not '%s'\n",
                         sizearg.c_str());
            return 2;
        }
        side = int(n);
    }
    try {
        if (cmd == "wrap") {
            wrap(in, out, iconpng);
        } else if (cmd == "launcher") {
            kkicon::icon ic = iconpng.empty() ? kkicon::defaulticon() : iconfrompng(iconpng);
            writefile(out, kkstub::makeprefix(kkicon::encode(ic)), false);
        } else if (cmd == "image") {
            writefile(out, imageof(in, readprogram(in)), false);
        } else if (cmd == "icon") {
            std::vector<uint8_t> file = readprogram(in).bytes;
            kkicon::icon ic;
            if (file.size() < kkstub::prefixsize)
                throw failure{in + ": too short for a program file"};
            kkicon::programicon(file, &ic);
            writefile(out, kkpng::write(iconpicture(ic, side)), false);
        } else {
            info(in);
        }
    } catch (const failure& f) {
        std::fprintf(stderr, "kkstub: %s\n", f.msg.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Past a file-size limit a write then fails with EFBIG, and the partly
    // written file is removed, instead of the process being killed.
    std::signal(SIGXFSZ, SIG_IGN);
    return run(argc, argv);
}
