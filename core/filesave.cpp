// Periodic saving of file data: only the statement loop's thread touches the
// file streams, and the host calls this from that thread.
#include "filesave.h"

#include <cstdio>

#include "files.h"

void savefiles()
{
    // An empty buffer costs no system call, so this is cheap to call often.
    // Input files are left alone: flushing one drops its read-ahead.
    // A failure is reported by the file's next write or CLOSE.
    for (fcblayout& f : fcbs)
        if (f.filenumber && f.usernumber != 0 && f.opentype != FM_INPUT &&
            std::fflush(f.filenumber) != 0)
            f.fwritefailed = 1;
}
