// SHELL: runs a command through the host's command interpreter and shows
// what it prints on the console, as the DOS command interpreter wrote on the
// same screen; the program goes on when the command ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/core.h"
#include "core/personality.h"

extern char** environ;

namespace {

// Shows the command's output on the screen (never on the printer); a line
// feed ends the line as the console's own new line (code 13) does.
void show(const char* p, ssize_t n)
{
    int16_t saved = cprinterflag;
    cprinterflag = 0;
    for (ssize_t i = 0; i < n; ++i) {
        uint8_t ch = p[i] == '\n' ? 13 : static_cast<uint8_t>(p[i]);
        printstring(&ch, 1);
    }
    cprinterflag = saved;
}

// Ends the command's process group (led by pid) as the run ends during it:
// SIGTERM to all, SIGKILL to what is left once the shell has gone or after
// half a second, then the shell reaped. The group cannot be reused while
// its unreaped leader holds the number.
void endgroup(pid_t pid)
{
    kill(-pid, SIGTERM);
    kill(-pid, SIGCONT);
    siginfo_t info;
    for (int i = 0; i < 50; ++i) {
        info.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid != 0)
            break;
        usleep(10000);
    }
    kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

void rtshell(int)
{
    uint8_t buf[strbufsize];
    int32_t len = 0;
    stroperand(buf, &len);
    // SHELL takes at most 127 characters of the command (a DOS command line's
    // limit); stored programs rely on the cut.
    if (len > 127) len = 127;
    std::string cmd(reinterpret_cast<char*>(buf), static_cast<size_t>(len));

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    // A process group of its own, so the whole command can be ended with
    // the run; SIGPIPE back to its default, which the run itself ignores.
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    posix_spawnattr_setpgroup(&at, 0);
    sigset_t deflt;
    sigemptyset(&deflt);
    sigaddset(&deflt, SIGPIPE);
    posix_spawnattr_setsigdefault(&at, &deflt);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    char sh[] = "sh", dashc[] = "-c";
    char* argv[] = {sh, dashc, cmd.data(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/bin/sh", &fa, &at, argv, environ);
    posix_spawnattr_destroy(&at);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return;  // no command interpreter: the program simply goes on
    }
    try {
        char chunk[4096];
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            int r = poll(&p, 1, 50);
            if (r > 0) {
                ssize_t n = read(fds[0], chunk, sizeof chunk);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                show(chunk, n);
            }
            // Keep the window alive and let Ctrl-Break and the time limit in.
            pollrequest = 1;
            breakcheck();
        }
    } catch (...) {
        close(fds[0]);
        endgroup(pid);
        throw;
    }
    close(fds[0]);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}
