// kkasm LISTING -o PROGRAM: assembles a listing into a program file.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/listing.h"

namespace {
const char* const help =
    "usage: kkasm LISTING -o PROGRAM\n"
    "Assembles a program listing into a program file.\n"
    "\n"
    "  -o PROGRAM  the program file to write: 19697 zero bytes for the launcher,\n"
    "              then the program image\n"
    "  --help      show this text and end\n"
    "  --version   show the version and end\n"
    "\n"
    "Mistakes are reported as LISTING:LINE: MESSAGE. Exit status: 0 when written,\n"
    "1 for mistakes or a file that cannot be read or written, 2 for a bad command\n"
    "line.\n";
}  // namespace

int main(int argc, char** argv)
{
    std::string in, out;
    // Options may come in any order. A trailing -o with no value, a second listing name or any
    // other dash word exits with status 2.
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-o" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--help" || a == "-h") {
            std::fputs(help, stdout);
            return 0;
        } else if (a == "--version") {
            // KK_VERSION must be a string literal, joined to "kkasm " at compile time.
            std::puts("kkasm " KK_VERSION);
            return 0;
        } else if (in.empty() && (a.empty() || a[0] != '-'))
            in = a;
        else {
            std::fprintf(stderr,
                         "kkasm: unexpected argument '%s'\nusage: kkasm LISTING -o PROGRAM\n",
                         a.c_str());
            return 2;
        }
    }
    if (in.empty() || out.empty()) {
        std::fprintf(stderr, "usage: kkasm LISTING -o PROGRAM\n");
        return 2;
    }
    std::ifstream f(in, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "%s: cannot open\n", in.c_str());
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t slash = in.find_last_of('/');
    // The listing's folder is handed to the assembler. "a/b.lst" gives "a", "/b.lst" gives "/" (a
    // slash at 0 keeps one character), and "b.lst" gives ".".
    std::string dir = slash == std::string::npos ? "." : in.substr(0, slash ? slash : 1);
    kklisting::asmresult r = kklisting::assemble(text, dir);
    for (const kklisting::diag& d : r.errors)
        std::fprintf(stderr, "%s:%d: %s\n", in.c_str(), d.line, d.msg.c_str());
    // When there are any mistakes, nothing is opened or written, so an existing PROGRAM is left as
    // it was.
    if (!r.errors.empty()) return 1;
    std::ofstream o(out, std::ios::binary);
    o.write(reinterpret_cast<const char*>(r.file.data()), std::streamsize(r.file.size()));
    // An output that failed to open leaves the stream failed, so this flush check reports that
    // case as well as a failed write.
    if (!o.flush()) {
        std::fprintf(stderr, "%s: cannot write\n", out.c_str());
        return 1;
    }
    return 0;
}
