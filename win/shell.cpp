// SHELL: starts a command through the host's command interpreter and goes
// on at once, as a program started beside the runtime. The command runs in a
// process group of its own, with an empty standard input and the runtime's
// standard output and error (a program with a window of its own shows it
// as usual); it is never waited for and outlives the run.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/core.h"
#include "core/personality.h"

extern char** environ;

void rtshell(int)
{
    uint8_t buf[strbufsize];
    int32_t len = 0;
    stroperand(buf, &len);
    std::string cmd(reinterpret_cast<char*>(buf), static_cast<size_t>(len));

    // A shell that puts the command in the background and ends at once: the
    // command is left to the system (no zombie while the run goes on), and
    // only that brief start is waited for.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    posix_spawnattr_setpgroup(&at, 0);
    // SIGPIPE back to its default, which the run itself ignores.
    sigset_t deflt;
    sigemptyset(&deflt);
    sigaddset(&deflt, SIGPIPE);
    posix_spawnattr_setsigdefault(&at, &deflt);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&at, &none);
    posix_spawnattr_setflags(
        &at, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char sh[] = "sh", dashc[] = "-c", script[] = "/bin/sh -c \"$1\" &";
    char* argv[] = {sh, dashc, script, sh, cmd.data(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/bin/sh", &fa, &at, argv, environ);
    posix_spawnattr_destroy(&at);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return;  // no command interpreter: the program simply goes on
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}
