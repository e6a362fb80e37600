// Terminfo, through ncurses' low-level library only (no curses windows).
#include "termdesc.h"

#include <term.h>

#include <string_view>

namespace {
// Drops terminfo padding ($<5>, $<2*/>): the front end never waits on output.
std::string unpadded(const char* s)
{
    std::string out;
    // -1 is tigetstr's value for a name that is not a string capability.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (!s || s == reinterpret_cast<const char*>(-1)) return out;
    std::string_view v = s;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '$' && i + 1 < v.size() && v[i + 1] == '<') {
            size_t end = v.find('>', i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        out += v[i];
    }
    return out;
}

std::string cap(const char* name)
{
    return unpadded(tigetstr(name));
}
bool flag(const char* name)
{
    return tigetflag(name) > 0;
}

// The terminal reports the mouse: its description has a mouse key (kmous)
// or xterm's mouse switch (XM), or its name is one of xterm's kin.
bool hasmouse(std::string_view term)
{
    if (!cap("kmous").empty() || !cap("XM").empty()) return true;
    for (std::string_view kin : {"xterm", "tmux", "screen", "rxvt", "alacritty", "kitty", "foot",
                                 "wezterm", "vte", "gnome", "konsole", "iterm"}) {
        if (term.substr(0, kin.size()) == kin) return true;
    }
    return false;
}
}  // namespace

bool loadtermdesc(const char* term, int fd, termdesc* d, std::string* why)
{
    int status = 0;
    if (!term || !*term) {
        *why = "TERM is not set";
        return false;
    }
    if (setupterm(term, fd, &status) != 0) {
        *why = status == -1 ? "no terminal descriptions are installed"
                            : "the terminal type '" + std::string(term) + "' is unknown";
        return false;
    }
    d->cup = cap("cup");
    d->clear = cap("clear");
    if (d->cup.empty() || d->clear.empty() || flag("hc") || flag("gn")) {
        *why = "the terminal type '" + std::string(term) + "' cannot place the cursor";
        return false;
    }
    const std::string smcup = cap("smcup"), rmcup = cap("rmcup");
    const std::string rmam = cap("rmam"), smam = cap("smam");
    d->altscreen = !smcup.empty() && !rmcup.empty();
    d->hidecursor = cap("civis");
    d->showcursor = cap("cnorm");
    d->sgr0 = cap("sgr0");
    d->bold = cap("bold");
    d->blink = cap("blink");
    d->reverse = cap("rev");
    d->acson = cap("smacs");
    d->acsoff = cap("rmacs");
    d->acsc = d->acson.empty() ? "" : cap("acsc");
    d->beep = cap("bel");
    d->colours = tigetnum("colors") > 0 ? tigetnum("colors") : 0;
    d->setaf = d->colours ? cap("setaf") : "";
    d->setab = d->colours ? cap("setab") : "";
    if (d->setaf.empty() || d->setab.empty()) d->colours = 0;
    if (flag("hs") && !cap("tsl").empty()) {
        d->titlestart = cap("tsl");
        d->titleend = cap("fsl");
    } else if (flag("XT")) {
        // xterm's own title sequence, which its description marks with XT.
        d->titlestart = "\x1b]0;";
        d->titleend = "\a";
    }
    d->lastcellscrolls = flag("am") && !flag("xenl") && rmam.empty();
    if (hasmouse(term)) {
        // Terminals that know no SGR form fall back to the three-byte one.
        d->mouseon = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
        d->mouseoff = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";
    }
    d->enter = (d->altscreen ? smcup : "") + cap("enacs") + rmam + d->sgr0 + d->clear;
    d->leave = d->sgr0 + d->acsoff + (rmam.empty() ? "" : smam) + d->mouseoff + d->showcursor +
               (d->altscreen ? rmcup : "");
    return true;
}

std::string termcursor(const termdesc& d, int row, int col)
{
    return unpadded(tiparm(d.cup.c_str(), row, col));
}

std::string termcolour(const termdesc& d, bool background, int n)
{
    const std::string& s = background ? d.setab : d.setaf;
    if (s.empty() || n >= d.colours) return {};
    return unpadded(tiparm(s.c_str(), n));
}
