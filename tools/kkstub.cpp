// kkstub: wraps program images with our launcher, takes them out again, and
// reads and sets the program icon.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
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
    "       kkstub icon FILE -o PNG\n"
    "       kkstub info FILE\n"
    "       kkstub launcher -o FILE [--icon PNG]\n";

const char* const help =
    "Makes program files that run directly on Linux, and takes them apart.\n"
    "\n"
    "  wrap      write FILE: our launcher followed by the program image. The input is\n"
    "            a program file (any launcher: its image is kept byte for byte, and\n"
    "            its icon unless --icon is given) or a bare program image.\n"
    "  image     write the program image of FILE (the bytes after its launcher)\n"
    "  icon      write the program icon of FILE as a 32x32 PNG picture\n"
    "  info      show which launcher FILE has and what its program image holds\n"
    "  launcher  write our 19697-byte launcher alone, for tools that append images\n"
    "\n"
    "  -o FILE     the file to write\n"
    "  --icon PNG  the program icon: a PNG picture, scaled to 32x32 and reduced to\n"
    "              16 colours (a picture of at most 16 colours is kept exactly)\n"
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

std::vector<uint8_t> readfile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) throw failure{path + ": cannot open"};
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) throw failure{path + ": cannot read"};
    return b;
}

// Writes data to path; an executable file is made as the umask allows.
void writefile(const std::string& path, const std::vector<uint8_t>& data, bool executable)
{
    std::ofstream o(path, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    if (!o.flush()) throw failure{path + ": cannot write"};
    o.close();
    if (executable) {
        mode_t mask = umask(0);
        umask(mask);
        if (chmod(path.c_str(), 0777 & ~mask) != 0)
            throw failure{path + ": cannot make it executable"};
    }
}

kkicon::icon iconfrompng(const std::string& path)
{
    kkpng::picture pic;
    std::string err;
    if (!kkpng::read(readfile(path), &pic, &err)) throw failure{path + ": " + err};
    return kkicon::fromrgba(pic.width, pic.height, pic.rgba);
}

// The program image of a program file, after checking its launcher and image.
std::vector<uint8_t> imageof(const std::string& path, const std::vector<uint8_t>& file)
{
    if (file.size() < kkstub::prefixsize)
        throw failure{path + ": too short for a program file (" + std::to_string(file.size()) +
                      " bytes; the launcher alone is " + std::to_string(kkstub::prefixsize) + ")"};
    if (kkstub::kindof(file) == kkstub::L_OURS) {
        size_t end = kkstub::ourprefixend(file);
        if (end != kkstub::prefixsize)
            throw failure{path + ": the launcher is " +
                          (end ? std::to_string(end) + " bytes" : "damaged") + " instead of " +
                          std::to_string(kkstub::prefixsize)};
    }
    std::vector<uint8_t> image(file.begin() + long(kkstub::prefixsize), file.end());
    std::string why = kkstub::checkimage(image);
    if (!why.empty()) throw failure{path + ": " + why};
    return image;
}

// The icon of a file with a launcher, if it has a readable one.
bool iconof(const std::vector<uint8_t>& file, kkicon::icon* ic)
{
    if (file.size() < kkicon::offset + kkicon::size) return false;
    return kkicon::decode(std::span(file).subspan(kkicon::offset, kkicon::size), ic);
}

void wrap(const std::string& in, const std::string& out, const std::string& iconpng)
{
    std::vector<uint8_t> file = readfile(in), image;
    kkicon::icon ic = kkstub::defaulticon();
    if (kkstub::kindof(file) != kkstub::L_OTHER) {
        image = imageof(in, file);
        iconof(file, &ic);
    } else {
        image = file;
        std::string why = kkstub::checkimage(image);
        if (!why.empty()) throw failure{in + ": not a program file or program image: " + why};
    }
    if (!iconpng.empty()) ic = iconfrompng(iconpng);
    std::vector<uint8_t> prog = kkstub::makeprefix(kkicon::encode(ic));
    prog.insert(prog.end(), image.begin(), image.end());
    writefile(out, prog, true);
}

void info(const std::string& path)
{
    std::vector<uint8_t> file = readfile(path);
    std::vector<uint8_t> image = imageof(path, file);
    kklisting::imageinfo im = kklisting::parseimage(image.data(), image.size());
    using kklisting::recid;
    auto rec = [&](recid r) { return im.rec[r] & 0xffff; };
    std::printf("file:       %s, %zu bytes\n", path.c_str(), file.size());
    std::printf("launcher:   %s, %zu bytes\n", kkstub::kindname(kkstub::kindof(file)),
                kkstub::prefixsize);
    kkicon::icon ic;
    std::printf("icon:       %s\n", iconof(file, &ic) ? "32x32, 16 colours" : "none");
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
    std::string listing = kklisting::disassemble(file);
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
    std::string cmd, in, out, iconpng;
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
        in.empty() == needsin || out.empty() == needsout || (!iconpng.empty() && !takesicon)) {
        std::fputs(usage, stderr);
        return 2;
    }
    try {
        if (cmd == "wrap") {
            wrap(in, out, iconpng);
        } else if (cmd == "launcher") {
            kkicon::icon ic = iconpng.empty() ? kkstub::defaulticon() : iconfrompng(iconpng);
            writefile(out, kkstub::makeprefix(kkicon::encode(ic)), false);
        } else if (cmd == "image") {
            writefile(out, imageof(in, readfile(in)), false);
        } else if (cmd == "icon") {
            std::vector<uint8_t> file = readfile(in);
            kkicon::icon ic;
            if (file.size() < kkstub::prefixsize)
                throw failure{in + ": too short for a program file"};
            if (!iconof(file, &ic)) throw failure{in + ": has no icon"};
            writefile(out, kkpng::write({kkicon::side, kkicon::side, kkicon::torgba(ic)}), false);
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
    return run(argc, argv);
}
