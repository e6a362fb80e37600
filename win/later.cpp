// Routines of the graphics, controls, menus, dialogs, file dialogs and
// mouse functions that the Windows personality does not have yet. Each
// reports run-time error 1070 (trappable), so a program learns that the
// statement did nothing instead of going on as if it had worked.
#include "core/core.h"
#include "core/errors.h"
#include "core/personality.h"

namespace {
void later()
{
    displayrterror(E_NOTYET);
}
}  // namespace

// ---- menu bar ----
void rtmainmenu(std::span<const std::string_view>, int, int, int, int)
{
    later();
}
void rtaddsubmenu(int, std::string_view, int)
{
    later();
}
void rtmenuitem(int, int)
{
    later();
}

// ---- buttons and the mouse ----
void rtcbutton(std::string_view, std::span<const int, 10>)
{
    later();
}
void rtbutton(int, int)
{
    later();
}
void rtfmouseon(int, double* value, uint8_t*, int32_t*)
{
    *value = 0;
    later();
}
void rtfmousex(int, double* value, uint8_t*, int32_t*)
{
    *value = 0;
    later();
}
void rtfmousey(int, double* value, uint8_t*, int32_t*)
{
    *value = 0;
    later();
}
void rtfmouseb(int, double* value, uint8_t*, int32_t*)
{
    *value = 0;
    later();
}

// ---- dialogs ----
void rundialog(const std::vector<std::string>&, int, int, int, int, std::string_view)
{
    later();
}
std::string dialogresult(int)
{
    later();
    return {};
}
void rtfiledialog(int, std::string_view, std::string_view, std::string_view, std::string_view)
{
    later();
}

// ---- graphics ----
void rtscreen(int, int, int, int)
{
    later();
}
void rtpalette(int, int32_t)
{
    later();
}
void rtline(int, int, int, int, int, int, int, int, int)
{
    later();
}
void rtcircle(int, int, int, double, int, double, double, double)
{
    later();
}
void rtpaint(int, int, double, int)
{
    later();
}
void rtpset(int, int, int, int)
{
    later();
}
void rtgetg(int, int, int, int, int, int, std::span<uint8_t>, bool)
{
    later();
}
void rtputg(int, int, int, std::span<const uint8_t>, bool, int)
{
    later();
}
void rtcreatefont(const int16_t[14], const uint8_t*, int32_t)
{
    later();
}
void rtloadbitmap(const uint8_t*, int32_t, int, int, int, int, int, int, int, int, int, int)
{
    later();
}
void rtstorebitmap(int, const uint8_t*, int32_t, int, int, int, int, int, int)
{
    later();
}
int32_t pointcolour(int, int)
{
    later();
    return 0;
}
int32_t pointposition(int)
{
    later();
    return 0;
}
double fontmetric(int)
{
    later();
    return 0;
}
const char* fontname()
{
    later();
    return "";
}
double systemvalue(int)
{
    later();
    return 0;
}

// ---- window position, fonts and off-screen bitmaps ----
void rtposition(int, int, int, int, int, int)
{
    later();
}
void rtselectfont(int, int)
{
    later();
}
void rtcreatebitmap(int, int, int, int)
{
    later();
}
void rtselectbitmap(int, int)
{
    later();
}
void rtcopybits(std::span<const int, 8>, double, std::string_view)
{
    later();
}
