// Built-in function dispatch by id (operand type 253). Each handler reads
// its own argument references from the stream.
#include "comsettings.h"
#include "core.h"
#include "funcargs.h"
#include "functions.h"
#include "personality.h"
#include "print.h"

rtfhandler builtins[256];

// A function this platform does not have yet: its arguments are read so the
// stream stays in step, and it delivers 0 or the empty string.
static void rtfpending(int id, double* value, uint8_t* buf, int32_t* len)
{
    for (int k = 0; k < functable[id].nargs; ++k) {
        funcarg a;
        readfuncarg(a);
    }
    *value = 0;
    *len = 0;
    buf[0] = 0;
}

namespace {
struct builtinrow {
    uint8_t id;
    rtfhandler fn;
};
// One row per implemented built-in; the handlers live in their modules.
const builtinrow rows[] = {
    {100, rtfinkey},  // INKEY$ (personality)
    {114, rtftab},    // TAB (print.cpp)
    {28, rtfmouseon},    {29, rtfmousex},      {30, rtfmousey},
    {31, rtfmouseb},  // mouse (personality)
    {1, rtfasc},         {3, rtfint},          {5, rtflen},
    {11, rtfval},        {12, rtfcsrlin},      {13, rtfpos},
    {15, rtfrnd},        {19, rtffreemem},     {20, rtftimer},
    {21, rtfostype},     {22, rtfinstr},       {23, rtfinstr},
    {24, rtfabs},        {25, rtffix},         {36, rtflen},
    {37, rtfcos},        {38, rtfsin},         {39, rtftan},
    {40, rtfatn},        {101, rtfchr},        {102, rtfright},
    {103, rtfleft},      {104, rtfmid},        {105, rtfstr},
    {106, rtfstring},    {107, rtfspace},      {108, rtftime},
    {109, rtfdate},      {113, rtfucase},      {118, rtfcommand},
    {120, rtfgetcurdir}, {121, rtfgetcurdir1}, {18, rtfeof},
    {26, rtfeof},                                              // EOF, LOC (finput.cpp)
    {115, rtfinputd},    {116, rtfinputd},                     // INPUT$ (finput.cpp)
    {110, rtfdir},       {111, rtfdir},        {112, rtfdir},  // directory listing (dirstmts.cpp)
    {27, rtfcomstat},                                          // COMSTAT (comsettings.cpp)
    {32, rtfpoint},      {33, rtfpoint1},      {34, rtffont},
    {35, rtfsystem},     {117, rtffontd},   // graphics.cpp
    {41, rtfbitmaph},    {42, rtfbitmapc},  // bitmaps.cpp
    {119, rtfdlgresult},                    // dialog result (dialogstmt.cpp)
};
}  // namespace

void initbuiltins()
{
    for (int id = 0; id < 256; ++id) builtins[id] = functable[id].name ? rtfpending : nullptr;
    for (const builtinrow& r : rows)
        if (r.fn) builtins[r.id] = r.fn;
}
