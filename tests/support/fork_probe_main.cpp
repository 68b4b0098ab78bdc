// A test program in miniature for the tests of the test launcher (test_forks_test.cpp): a fork
// server as the test programs are, whose child does what its first argument says.
//
//     fork_probe report [arguments ...]   prints what the process is and was given, and ends
//                                         with the exit code in FORK_PROBE_EXIT (0 without)
//     fork_probe abort                    ends by SIGABRT, as a failed assertion does
//     fork_probe hold                     prints its process id and waits to be killed

#include "test_forks.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <climits>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    testing_support::serveForksIfAsked(&argc, &argv);
    if (argc < 2)
        return 2;
    if (std::strcmp(argv[1], "report") == 0) {
        char folder[PATH_MAX] = {};
        if (!::getcwd(folder, sizeof folder))
            return 3;
        const char *value = std::getenv("FORK_PROBE_VALUE");
        std::printf("pid=%d\nparent=%d\nfolder=%s\nvalue=%s\n", int(::getpid()), int(::getppid()), folder,
                    value ? value : "(unset)");
        for (int i = 2; i < argc; ++i)
            std::printf("argument=%s\n", argv[i]);
        std::fprintf(stderr, "on the error stream\n");
        const char *code = std::getenv("FORK_PROBE_EXIT");
        return code ? std::atoi(code) : 0;
    }
    if (std::strcmp(argv[1], "abort") == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::abort();
    }
    if (std::strcmp(argv[1], "hold") == 0) {
        std::printf("pid=%d\n", int(::getpid()));
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    return 2;
}
