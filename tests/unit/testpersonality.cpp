// A personality for unit tests: console output is collected in a string,
// keys come from a queue, and nothing waits.
#include "testpersonality.h"

#include <string>

#include "core/core.h"
#include "core/personality.h"

std::string testoutput;
std::string testkeys;
long teststatementbudget = -1;  // statements left before the run is ended; -1 = no limit

void startrun() {}
void cprint2(uint8_t ch) { testoutput.push_back(static_cast<char>(ch)); }
void printstring(const uint8_t* text, int32_t len) { testoutput.append(reinterpret_cast<const char*>(text), len); }
void docrlf(int) { testoutput.push_back('\n'); }
int csrlin2() { return currentrow; }
int poscol() { return currentcol; }
void rtlocate(int, int, int) {}
void proccls() {}
void procbeep() {}
void rtcolor(int, double, bool, int) {}
void rtscrollarea(int, int, int, int) {}
void printerbyte(uint8_t) {}
int getonechar()
{
    if (testkeys.empty()) rtexit(0);
    int c = static_cast<uint8_t>(testkeys[0]);
    testkeys.erase(0, 1);
    return c;
}
int rtinputstring(uint8_t* buf, int max)
{
    int n = 0;
    while (!testkeys.empty() && testkeys[0] != '\r' && n < max) {
        buf[n++] = static_cast<uint8_t>(testkeys[0]);
        testkeys.erase(0, 1);
    }
    if (!testkeys.empty()) testkeys.erase(0, 1);
    buf[n] = 0;
    return n;
}
int rtfinkeytext(uint8_t*) { return 0; }
void rtsound(int, int) {}
bool soundactive() { return false; }
void soundcheck() {}
void breakcheck()
{
    // The fuzz target keeps pollrequest set and ends each run after a budget.
    if (teststatementbudget > 0 && --teststatementbudget == 0) rtexit(0);
}
void rtwait() {}
void personalitycleanup() {}
void reporttext(const char* text) { testoutput += text; }
