// Times one run of a command from outside: fork, exec, wait4. Standard input
// comes from /dev/null; standard output goes to the file named by -o (or
// /dev/null), standard error to /dev/null. Prints one line:
//   wall_seconds user_seconds sys_seconds peak_kib exit_status
// Usage: timer [-o OUTFILE] [-C DIR] -- COMMAND [ARG ...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv)
{
    const char* out = "/dev/null";
    const char* dir = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "-C") && i + 1 < argc)
            dir = argv[++i];
        else if (!std::strcmp(argv[i], "--")) {
            ++i;
            break;
        } else
            break;
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: timer [-o OUTFILE] [-C DIR] -- COMMAND [ARG ...]\n");
        return 2;
    }
    // Open everything before the clock starts, so only the child is timed.
    int in = open("/dev/null", O_RDONLY);
    int o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open("/dev/null", O_WRONLY);
    if (in < 0 || o < 0 || e < 0) {
        std::perror("timer: open");
        return 2;
    }
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("timer: fork");
        return 2;
    }
    if (pid == 0) {
        if (dir && chdir(dir) != 0) _exit(126);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        execvp(argv[i], argv + i);
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) < 0) {
        std::perror("timer: wait4");
        return 2;
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    double wall = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.6f %.6f %.6f %ld %d\n", wall,
                double(ru.ru_utime.tv_sec) + ru.ru_utime.tv_usec / 1e6,
                double(ru.ru_stime.tv_sec) + ru.ru_stime.tv_usec / 1e6, ru.ru_maxrss, code);
    return 0;
}
