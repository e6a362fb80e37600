// Definitions of the run-time state and its reset to the start state.
#include "state.h"
#include "exprcache.h"

#include "functions.h"

std::vector<uint8_t> runtime;
uint16_t runpoint, runpointmax;
int16_t done;

std::vector<int16_t> runtimeintvars;
std::vector<int32_t> runtimelongvars;
std::vector<float> runtimedvars;
std::vector<uint8_t> svindex;
uint32_t lruntimeintvars, lruntimelongvars, lruntimedvars, lsvindex;
int32_t numruntimeintvars, maxruntimeintvars, maxruntimedvars, maxruntimelongvars, svindexmax;

std::vector<int16_t> runtimeintc;
std::vector<int32_t> runtimelongc;
std::vector<float> runtimefloatc;
std::vector<uint8_t> sliteralbuf;
int32_t sliteralbufp;
std::vector<uint8_t> sliteralpbuf;
int32_t sliteralpbufp, sliteralpbufmax;

std::array<double, maxtemps> statementarea;
std::array<int16_t, maxtemps> istatementarea;
std::vector<uint8_t> ssvindex;

std::array<arrayheader, maxarrays> arrayindex;
uint32_t larrayindex;
heapbytes freespace;
int32_t freepointer, maxfreespace;

std::array<substuff, maxsubs> runtimesubs;
int16_t runtimesubindex;
std::array<rtfuncheader, maxuserfuncs> rtuserfuncs;
std::vector<uint32_t> imagefuncentries;

std::array<int32_t, maxgosubs> runtimegosubs;
int16_t runtimegosubp;
std::array<forentry, maxfor> forstack;
forentry cfor;
int16_t forindex;

int32_t datapointer, firstdatapointer;
int32_t endcomint, endcomlong, endcomfloat, endcomarray, endcomstring;

int16_t debuglevel;
int16_t paintflag, closeflag;
int32_t paintaddress, closeaddress;
int16_t currentfile;
int16_t cprinterflag;
std::string commands;
std::array<char, 31> windowname;
// These start values give a text window of 80 columns by 25 rows counted from 1; resetstate
// assigns the same numbers again, so a change has to be made in both places.
int16_t leftcol = 1, toprow = 1, rightcol = 80, bottomrow = 25;
int16_t currentcol = 1, currentrow = 1;
int16_t attribute = 7;
// resetstate leaves charxsize and charysize as they are, so a size set during one run carries into
// the next program loaded by the same process.
int16_t charxsize = 8, charysize = 8;

heapbytes svdata;
uint32_t svdatamax;
uint32_t firstemptyblock;

int16_t usingp;
std::string usingfmt;
// commands and programpath are likewise not touched by resetstate.
std::string programpath;

void resetstate()
{
    runtime.clear();
    // The expression cache is reset in the same step that empties the statement stream.
    exprcachereset();
    runpoint = runpointmax = 0;
    done = 0;
    runtimeintvars.clear();
    runtimelongvars.clear();
    runtimedvars.clear();
    svindex.clear();
    lruntimeintvars = lruntimelongvars = lruntimedvars = lsvindex = 0;
    numruntimeintvars = maxruntimeintvars = maxruntimedvars = maxruntimelongvars = svindexmax = 0;
    runtimeintc.clear();
    runtimelongc.clear();
    runtimefloatc.clear();
    sliteralbuf.clear();
    sliteralpbuf.clear();
    sliteralbufp = sliteralpbufp = sliteralpbufmax = 0;
    statementarea.fill(0);
    istatementarea.fill(0);
    // ssvindex is refilled rather than emptied: it keeps ssvindexmax * 8 = 1600 zero bytes, room
    // for 200 descriptors, while svindex above is left empty.
    ssvindex.assign(ssvindexmax * 8, 0);
    // Value-initialised headers have atype 0, which marks every array slot unused.
    arrayindex.fill({});
    larrayindex = 0;
    freespace.clear();
    freepointer = maxfreespace = 0;
    runtimesubs.fill({});
    runtimesubindex = 0;
    rtuserfuncs.fill({});
    imagefuncentries.clear();
    runtimegosubs.fill(0);
    runtimegosubp = 0;
    forstack.fill({});
    cfor = {};
    forindex = 0;
    datapointer = firstdatapointer = 0;
    endcomint = endcomlong = endcomfloat = endcomarray = endcomstring = 0;
    debuglevel = 0;
    paintflag = closeflag = 0;
    paintaddress = closeaddress = 0;
    currentfile = 0;
    cprinterflag = 0;
    windowname.fill(0);
    leftcol = 1, toprow = 1, rightcol = 80, bottomrow = 25;
    currentcol = currentrow = 1;
    attribute = 7;
    svdata.clear();
    // svdata is emptied before strstorereset runs, and svdatamax and firstemptyblock are zeroed
    // after it.
    strstorereset();
    svdatamax = 0;
    firstemptyblock = 0;
    usingp = 0;
    usingfmt.clear();
    // initbuiltins and rtsrand(1) run last, once every table above is back at its start state.
    initbuiltins();
    rtsrand(1);  // RND's sequence starts over with each run
}
