// Output files are checked before the program starts, so that a run whose
// dumps, screenshot, printer file or sound log could not be written is
// refused at once rather than found out at its end.
#include "outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool canwriteoutput(const std::string& path, std::string* why)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *why = path + " is a folder";
        return false;
    }
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno == ENOENT) {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            unlink(path.c_str());
            return true;
        }
    }
    *why = path + ": " + std::strerror(errno);
    return false;
}
