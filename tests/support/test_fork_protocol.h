#pragma once

// What the test launcher (test_launcher.cpp) and a test program's fork server (test_forks.cpp)
// say to each other over the server's Unix socket.
//
// The launcher sends a `ForkRequestHeader` with its standard input, output and error attached
// (SCM_RIGHTS), then `length` bytes: the argument count and the environment's count (two
// 32-bit numbers), the working folder, the arguments and the environment's entries, each
// ended by a NUL. The server answers with a `ForkReply` once it has forked the child
// (`Started`, with its process id) and another when the child has ended. A launcher whose
// connection ends before the first runs the test program itself.

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <sys/types.h>

namespace testing_support::forks {

inline constexpr std::uint32_t requestMagic = 0x4d565446; // "MVTF"
// Larger requests are refused: a test's arguments and environment are a few kilobytes.
inline constexpr std::uint32_t mostRequestBytes = 1u << 20;

struct ForkRequestHeader {
    std::uint32_t magic;
    std::uint32_t length;
};

enum class ForkEvent : std::int32_t { Started = 0, Exited = 1, Signalled = 2 };

struct ForkReply {
    ForkEvent event;
    std::int32_t value; // the child's process id, its exit code or the signal that ended it
};

// The variables the launcher sets for the fork server it starts.
inline constexpr char socketVariable[] = "MIRAVOLT_TEST_FORK_SOCKET";
inline constexpr char readyVariable[] = "MIRAVOLT_TEST_FORK_READY_FD";

// Sends or reads `size` bytes, `step(at)` one call from byte `at` on (a `read` or `send` of the
// rest), again where a signal cut a call short.
template<typename Step>
bool whole(std::size_t size, Step step)
{
    for (std::size_t at = 0; at < size;) {
        const ssize_t n = step(at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += std::size_t(n);
    }
    return true;
}

} // namespace testing_support::forks
