// kkdis PROGRAM: prints a program file as a listing on standard output.
// kkdis --at POS PROGRAM: prints the statement holding stream position POS
// (as a run-time error report gives it) with the statements around it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/stmtwalk.h"
#include "tools/listing.h"

namespace {

constexpr const char* usage = "usage: kkdis PROGRAM\n       kkdis --at POS PROGRAM\n";
constexpr const char* help =
    "Prints a program file as a listing that kkasm turns back into the same bytes.\n"
    "\n"
    "  --at POS   show the statement holding stream position POS (decimal, or 0x\n"
    "             hexadecimal) with the statements around it\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Exit status: 0 when printed, 1 for a file that cannot be read or a position\n"
    "past the statement stream, 2 for a bad command line.\n";
constexpr size_t around = 3;  // statements shown before and after the one found

// A position in decimal or with 0x in hexadecimal; false for anything else.
bool parsepos(const std::string& s, uint32_t* pos)
{
    bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    std::string digits = hex ? s.substr(2) : s;
    if (digits.empty() || digits.size() > 8) return false;
    for (char c : digits)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c))
                  : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    *pos = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10));
    return true;
}

// `text` (label lines, then the statement line) with the statement line's
// first two columns replaced by `mark`.
std::string marked(std::string text, const char* mark)
{
    size_t at = text.rfind('\n', text.size() - 2);
    at = at == std::string::npos ? 0 : at + 1;
    text.replace(at, 2, mark);
    return text;
}

std::string hexdec(uint32_t v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%u (0x%04x)", v, v);
    return b;
}

// The statement a unit of the walk is, for the --at notes.
std::string describe(const stmtspan& s)
{
    if (const char* name = statementname(s))
        return std::string("the ") + name + " statement at " + hexdec(s.pos);
    return "the byte at " + hexdec(s.pos) + " that is not a statement";
}

// The listing line that shows the unit starting at pos, or lines.size().
size_t lineof(const std::vector<kklisting::listedline>& lines, uint32_t pos)
{
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].pos <= pos && pos < lines[i].end) return i;
    return lines.size();
}

// The --at view. An error report gives the position of the next byte the
// statement would read, so a position at the end of a statement (the next
// one's first byte, or the end of the stream) also names the statement
// before it, marked "->"; the statement holding the byte is marked "=>".
// The statements are found by the walk the runtime's report uses.
int showat(const std::vector<uint8_t>& file, uint32_t pos, const char* name)
{
    const kklisting::imageinfo im = file.size() >= kklisting::prefixsize
                                        ? kklisting::parseimage(file.data() + kklisting::prefixsize,
                                                                file.size() - kklisting::prefixsize)
                                        : kklisting::imageinfo{};
    if (!im.complete) {
        std::fprintf(stderr, "kkdis: %s: the statement stream does not decode; see kkdis %s\n",
                     name, name);
        return 1;
    }
    auto streamlen = static_cast<uint32_t>(im.stream.size());
    if (pos > streamlen) {
        std::fprintf(stderr,
                     "kkdis: position %u is past the end of the statement stream (%u bytes)\n", pos,
                     streamlen);
        return 1;
    }
    std::vector<stmtspan> spans = walkstatements(im.stream, im.funcaddr);
    const stmtspan* hold = statementholding(spans, pos);
    const stmtspan* before = pos > 0 ? statementholding(spans, pos - 1) : nullptr;
    if (before && before->end != pos) before = nullptr;
    std::string o = "; position " + hexdec(pos);
    if (hold)
        o += " is byte " + std::to_string(pos - hold->pos) + " of " + describe(*hold) +
             " (marked =>)\n";
    else
        o += " is the end of the statement stream\n";
    if (before)
        o += "; an error reported at " + std::to_string(pos) + " is raised by " +
             describe(*before) + " (marked ->) once it has read its last byte\n";
    std::vector<kklisting::listedline> lines = kklisting::statementlines(file);
    if (lines.empty()) {
        o += std::string("; kkdis lists this file's image as raw bytes: see kkdis ") + name + "\n";
        std::fwrite(o.data(), 1, o.size(), stdout);
        return 0;
    }
    size_t holdline = hold ? lineof(lines, hold->pos) : lines.size();
    size_t beforeline = before ? lineof(lines, before->pos) : lines.size();
    size_t centre = holdline < lines.size() ? holdline : beforeline;
    size_t first = centre > around ? centre - around : 0;
    size_t last = std::min(lines.size(), centre + around + 1);
    for (size_t i = first; i < last; i++)
        o += i == holdline     ? marked(lines[i].text, "=>")
             : i == beforeline ? marked(lines[i].text, "->")
                               : lines[i].text;
    std::fwrite(o.data(), 1, o.size(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(usage, stdout);
        std::fputs(help, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::puts("kkdis " KK_VERSION);
        return 0;
    }
    uint32_t pos = 0;
    bool at = args.size() == 3 && args[0] == "--at";
    if (at && !parsepos(args[1], &pos)) {
        std::fprintf(stderr, "kkdis: --at takes a stream position, decimal or 0x hexadecimal: %s\n",
                     args[1].c_str());
        return 2;
    }
    if (!(at || args.size() == 1) || args.back().empty() || args.back()[0] == '-') {
        std::fputs(usage, stderr);
        return 2;
    }
    const char* name = argv[argc - 1];
    std::ifstream f(name, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "%s: cannot open\n", name);
        return 1;
    }
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)),
                              std::istreambuf_iterator<char>());
    if (at) {
        int status = showat(file, pos, name);
        return std::fflush(stdout) == 0 ? status : 1;
    }
    std::string text = kklisting::disassemble(file);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
