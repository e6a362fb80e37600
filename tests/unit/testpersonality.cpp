// A personality for unit tests: console output is collected in a string,
// keys come from a queue, and nothing waits.
#include "testpersonality.h"

#include <string>

#include "core/core.h"
#include "core/personality.h"

std::string testoutput;
std::string testkeys;
long teststatementbudget = -1;   // statements a run may take (see breakcheck); -1 = no limit
uint32_t teststatementbase = 0;  // statementsrun() when the budget was set

void startrun() {}
int16_t pendingscroll = 0;
int16_t screenmode = 0, menuoffsety = 0;
int cprint2(int, int ch, int)
{
    testoutput.push_back(static_cast<char>(ch));
    return 0;
}
// The cursor column is counted from the output since the last line end.
void printstring(const uint8_t* text, int32_t len)
{
    testoutput.append(reinterpret_cast<const char*>(text), len);
}
void docrlf(int)
{
    testoutput.push_back('\n');
}
int32_t csrlin2()
{
    size_t nl = testoutput.rfind('\n');
    return static_cast<int32_t>(nl == std::string::npos ? testoutput.size()
                                                        : testoutput.size() - nl - 1);
}
void rtlocate(int, int, int) {}
void proccls() {}
void procbeep() {}
void rtcolor(int, double, int) {}
void rtscrollarea(int, int, int, int) {}
int pprint(uint8_t)
{
    return 0;
}
int pflush()
{
    return 0;
}
int getonechar()
{
    if (testkeys.empty()) rtexit(0);
    int c = static_cast<uint8_t>(testkeys[0]);
    testkeys.erase(0, 1);
    return c;
}
int rtinputstring(uint8_t* buf, int)
{
    int n = 0;
    while (!testkeys.empty() && testkeys[0] != '\r' && n < 255) {
        buf[n++] = static_cast<uint8_t>(testkeys[0]);
        testkeys.erase(0, 1);
    }
    if (!testkeys.empty()) testkeys.erase(0, 1);
    buf[n] = 0;
    return n;
}
void rtfinkey(int, double*, uint8_t* buf, int32_t* len)
{
    *len = 0;
    buf[0] = 0;
}
void rtsound(int, int) {}
bool soundactive()
{
    return false;
}
void soundcheck() {}
void breakcheck()
{
    // The fuzz target ends each run once it has taken its statement budget,
    // at the first check after it: the loop calls here every 4096 statements
    // and at the break points, the same statements however they run.
    pollrequest.store(0, std::memory_order_relaxed);
    if (teststatementbudget >= 0 &&
        statementsrun() - teststatementbase >= static_cast<uint32_t>(teststatementbudget))
        rtexit(0);
}
int rtwait()
{
    return 0;
}
void rterrorreport(int n, int32_t pos, std::string_view)
{
    testoutput += " runtime error " + std::to_string(n) + " at " + std::to_string(pos) + " \n";
}
void loaderrorreport(int n, std::string_view)
{
    testoutput += "Error #" + std::to_string(n) + "\n";
}
void endsound() {}
void personalitycleanup() {}

// The heaps keep their size unless a test lets them grow.
bool heapsgrow = false;
bool moresvdata(uint32_t)
{
    return false;
}
bool morefreedata(uint32_t)
{
    return false;
}
int newlinecolumn()
{
    return 1;
}
double ostype()
{
    return 1;
}
double freememory()
{
    return heapfreebytes();
}
double textwidth(const uint8_t*, int32_t len)
{
    return len;
}

// Handlers are registered as the Windows runtime registers them; only tests
// that ask for a run see one.
void proconpaint(int32_t address)
{
    paintaddress = address;
    paintflag = 0;
}
void proconclose(int32_t address)
{
    closeaddress = address;
    closeflag = 0;
}
void beginhandler(int) {}
void endhandler(int) {}

void rtposition(int, int, int, int, int, int) {}
void rtselectfont(int, int) {}
void rtcreatebitmap(int, int, int, int) {}
void rtselectbitmap(int, int) {}
void rtcopybits(std::span<const int, 8>, double, std::string_view) {}
void reporttext(const char* text)
{
    testoutput += text;
}
// No serial hardware here: every port refuses to start (error 1, as a
// missing port does), and nothing else is ever called for one.
int startcom(int, int)
{
    return 1;
}
void stopcom(int) {}
int writecom(uint8_t, int)
{
    return 0;
}
int comloc(int)
{
    return 0;
}
int cominput(double, int, uint8_t* dest)
{
    dest[0] = 0;
    return 0;
}
int getcomstat(int)
{
    return 0;
}

// Tests and the fuzz target never run host commands.
void rtshell(int code)
{
    skipoperands(code);
}

// No screen here: the graphics statements read their operands and draw
// nothing; the graphics functions answer 0.
void rtscreen(int, int, int, int) {}
void rtpalette(int, int32_t) {}
void rtline(int, int, int, int, int, int, int, int, int) {}
void rtcircle(int, int, int, double, int, double, double, double) {}
void rtpaint(int, int, double, int) {}
void rtpset(int, int, int, int) {}
void rtgetg(int, int, int, int, int, int, std::span<uint8_t>, bool) {}
void rtputg(int, int, int, std::span<const uint8_t>, bool, int) {}
void rtcreatefont(const int16_t*, const uint8_t*, int32_t) {}
int32_t pointcolour(int, int)
{
    return 0;
}
int32_t pointposition(int)
{
    return 0;
}
double fontmetric(int)
{
    return 0;
}
const char* fontname()
{
    return "";
}
double systemvalue(int)
{
    return 0;
}
void rtloadbitmap(const uint8_t*, int32_t, int, int, int, int, int, int, int, int, int, int) {}
void rtstorebitmap(int, const uint8_t*, int32_t, int, int, int, int, int, int) {}

// No dialogs here: the dialog statement has read its operands; every
// control id gives the empty string.
void rundialog(const std::vector<std::string>&, int, int, int, int, std::string_view) {}
std::string dialogresult(int)
{
    return {};
}

// No menu bar here: the menu statements read their operands only.
void rtmainmenu(std::span<const std::string_view>, int, int, int, int) {}
void rtaddsubmenu(int, std::string_view, int) {}
void rtmenuitem(int, int) {}

// No buttons and no mouse here: the statements read their operands only and
// the mouse functions answer as with the mouse off.
void rtcbutton(std::string_view, std::span<const int, 10>) {}
void rtbutton(int, int) {}
void rtfmouseon(int, double* value, uint8_t*, int32_t*)
{
    *value = 0;
}
void rtfmousex(int, double* value, uint8_t*, int32_t*)
{
    *value = -1;
}
void rtfmousey(int, double* value, uint8_t*, int32_t*)
{
    *value = -1;
}
void rtfmouseb(int, double* value, uint8_t*, int32_t*)
{
    *value = 0;
}

// No dialogs here: the file dialog statements read their operands only.
void rtfiledialog(int, std::string_view, std::string_view, std::string_view, std::string_view) {}
