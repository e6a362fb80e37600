// --dump-windows and --screenshot. The windows are described from the
// live widgets and the host's records: a kind word,
// then name=value fields, children indented by two blanks.
#include "dumps.h"

#include <QMainWindow>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "core/core.h"
#include "core/personality.h"
#include "host.h"
#include "host/png.h"
#include "msgbox.h"
#include "sysmenu.h"
#include "transcript.h"
#include "window.h"
#include "winstate.h"

// Read only by windowsdump, as the window's icon field: "program" when set, "default" otherwise.
bool winprogramicon = false;

namespace {
// Set once writewindowsdumpnow has written the --dump-windows file, so writeenddumps does not
// write it a second time at the end.
bool windowsdumped = false;

// A quoted text: the program's bytes as UTF-8, with \", \\ and \xHH for
// bytes below 32.
std::string quoted(std::string_view bytes)
{
    std::string out = "\"";
    size_t start = 0;
    // Appends the run of ordinary bytes from start up to end, converted by wintext, so escapes
    // fall between runs: for a"b the text becomes "a", then \", then "b".
    auto flush = [&](size_t end) {
        if (end > start) out += wintext(bytes.substr(start, end - start)).toStdString();
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(bytes[i]);
        // Bytes from 32 up, other than the quote and the backslash, stay in the pending run.
        if (c >= 32 && c != '"' && c != '\\') continue;
        flush(i);
        char esc[8];
        // A control byte becomes \x and two hex digits (byte 9 gives \x09); a quote or backslash
        // gets a backslash before it.
        if (c < 32)
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
        else
            std::snprintf(esc, sizeof esc, "\\%c", c);
        out += esc;
        start = i + 1;
    }
    flush(bytes.size());
    return out + "\"";
}

std::string rect(int x, int y, int w, int h)
{
    char t[64];
    std::snprintf(t, sizeof t, "%d,%d,%d,%d", x, y, w, h);
    return t;
}

const char* yesno(bool b)
{
    return b ? "yes" : "no";
}

void writetext(const std::string& path, const std::string& text)
{
    // Binary mode writes the text's line ends unchanged; a failure is only reported on stderr and
    // the dump is skipped.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "wkkl150: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}
}  // namespace

std::string windowsdump()
{
    std::string out;
    // The window, caret and system menu lines need the main window; the message box line may still
    // follow without it.
    if (winmainwindow()) {
        int outer[4], client[4];
        winrects(outer, client);
        // strnlen stops at the buffer's size, so a name that fills the whole buffer is still
        // bounded.
        std::string title(windowname.data(), strnlen(windowname.data(), windowname.size()));
        // backflag 0 or 10 gives memory, 1 or 11 gives copy, and any other value gives program.
        const char* paint = backflag == 0 || backflag == 10   ? "memory"
                            : backflag == 1 || backflag == 11 ? "copy"
                                                              : "program";
        char tail[200];
        std::snprintf(tail, sizeof tail,
                      " mode=%d area=%dx%d ymult=0 cell=%dx%d font=\"Terminal\" paint=%s "
                      "target=window palette=0 shown=%d,%d,%d,%d\n",
                      screenmode, imybitx, imybity, charxsize, charysize, paint, leftcol, toprow,
                      rightcol, bottomrow);
        out += "window title=" + quoted(title) +
               " client=" + rect(client[0], client[1], client[2], client[3]) +
               " outer=" + rect(outer[0], outer[1], outer[2], outer[3]) +
               " state=" + (winisminimized() ? "minimized" : "normal") + " focus=" + yesno(focus) +
               " icon=" + (winprogramicon ? "program" : "default") + tail;
        out += "  caret rect=" + rect(wincaret.x, wincaret.y, wincaret.w, wincaret.h) +
               " shown=" + yesno(icaretonoff && !winisminimized()) + "\n";
        out += winsysmenudump("  ");
    }
    std::string caption, text;
    bool owned = false;
    if (winopenbox(&caption, &text, &owned))
        out += "messagebox caption=" + quoted(caption) + " text=" + quoted(text) +
               " owner=" + (owned ? "main" : "none") + "\n";
    return out;
}

void writewindowsdumpnow()
{
    if (winopts.dumpwindows.empty()) return;
    writetext(winopts.dumpwindows, windowsdump());
    windowsdumped = true;
}

void writeenddumps(const winoptions& o)
{
    // Cells written since the last sync are drawn first, so the screenshot matches the memory.
    consolesync();
    transcriptclose();
    if (!o.dumpwindows.empty() && !windowsdumped) writetext(o.dumpwindows, windowsdump());
    if (!o.dumpscreen.empty()) writedumpscreen(o.dumpscreen);
    if (!o.dumpattributes.empty()) writedumpattributes(o.dumpattributes);
    if (!o.screenshot.empty()) {
        // The client area: winsurface where it reaches, white elsewhere.
        const int w = std::max(totalxbits, 1), h = std::max(totalybits, 1);
        std::vector<uint32_t> px(static_cast<size_t>(w) * h, winpaletteentries[whiteentry]);
        for (int y = 0; y < std::min(h, winsurface.height); ++y)
            for (int x = 0; x < std::min(w, winsurface.width); ++x)
                px[static_cast<size_t>(y) * w + x] = winpaletteentries
                    [winsurface.pixels[static_cast<size_t>(y) * winsurface.width + x] & 0xFF];
        // Cleared so that a failure which sets no errno is reported with the generic text rather
        // than a stale error.
        errno = 0;
        if (!writepng(o.screenshot, w, h, px))
            std::fprintf(stderr, "wkkl150: cannot write the --screenshot file %s: %s\n",
                         o.screenshot.c_str(),
                         errno ? std::strerror(errno) : "the picture could not be made");
    }
}
