// The transcript and the dumps of the character memory. The transcript is
// buffered and written in large pieces: every printed character passes
// through it.
#include "transcript.h"

#include <cerrno>
#include <cstring>

#include "dumps.h"
#include "pc/cp437.h"
#include "winstate.h"

std::FILE* transcriptfile = nullptr;

namespace {
std::string tbuf;  // transcript bytes not yet written
// The UTF-8 of each byte by code page 437, rebuilt at each open.
std::string utf8of[256];
// Buffer size that triggers a write; a single large put can run past it before the check.
constexpr size_t flushat = 65536;

void flushbuf()
{
    if (!transcriptfile || tbuf.empty()) return;
    std::fwrite(tbuf.data(), 1, tbuf.size(), transcriptfile);
    tbuf.clear();
}

// errno is saved right after fwrite, since fclose may change it: a failed write reports that
// error, a failed close its own.
bool writefile(const std::string& path, const std::string& text, std::string* why)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const int e = errno;
    if (std::fclose(f) != 0 || !ok) {
        *why = path + ": " + std::strerror(ok ? errno : e);
        return false;
    }
    return true;
}
}  // namespace

bool transcriptopen(const std::string& path, std::string* why)
{
    // Any transcript already open is flushed and closed first.
    transcriptclose();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    for (int c = 0; c < 256; ++c) {
        utf8of[c].clear();
        appendpcutf8(utf8of[c], static_cast<uint8_t>(c));
    }
    // Room for the threshold plus some slack, so the usual append that crosses it does not
    // reallocate.
    tbuf.reserve(flushat + 64);
    transcriptfile = f;
    return true;
}

void transcriptclose()
{
    if (!transcriptfile) return;
    flushbuf();
    std::fclose(transcriptfile);
    transcriptfile = nullptr;
}

void transcriptput(const uint8_t* text, int n)
{
    for (int i = 0; i < n; ++i) {
        const uint8_t c = text[i];
        // Printable ASCII is copied as it is; every other byte, control codes included, takes its
        // table entry.
        if (c >= 32 && c < 127)
            tbuf += static_cast<char>(c);
        else
            tbuf += utf8of[c];
    }
    if (tbuf.size() >= flushat) flushbuf();
}

void transcriptputnewline()
{
    tbuf += '\n';
    if (tbuf.size() >= flushat) flushbuf();
}

bool dumpscreen(const std::string& path, std::string* why)
{
    std::string out;
    // Row r, column c is at c + backcols * r; row 0 and column 0 are skipped.
    for (int r = 1; r < backrows; ++r) {
        std::string line;
        for (int c = 1; c < backcols; ++c) appendpcutf8(line, backdisplay[c + backcols * r]);
        // On an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the line
        // is emptied.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line;
        out += '\n';
    }
    return writefile(path, out, why);
}

bool dumpattributes(const std::string& path, std::string* why)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (int r = 1; r < backrows; ++r) {
        for (int c = 1; c < backcols; ++c) {
            const uint16_t w = backcolor[c + backcols * r];
            // High digit first: the word 0x1F07 gives 1F07.
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(w >> shift) & 0xF];
        }
        out += '\n';
    }
    return writefile(path, out, why);
}

void writedumpscreen(const std::string& path)
{
    std::string why;
    // A failed dump is only reported on stderr.
    if (!dumpscreen(path, &why))
        std::fprintf(stderr, "wkkl150: cannot write the --dump-screen file %s\n", why.c_str());
}

void writedumpattributes(const std::string& path)
{
    std::string why;
    if (!dumpattributes(path, &why))
        std::fprintf(stderr, "wkkl150: cannot write the --dump-attributes file %s\n", why.c_str());
}
