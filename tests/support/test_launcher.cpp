// Runs a test program's test in a child forked by the program's fork server
// (test_forks.h), starting the server when none runs, and ends as the child ended: with its
// exit code, or by the signal that ended it. ctest runs every GoogleTest program through it
// (the programs' CROSSCOMPILING_EMULATOR, tests/CMakeLists.txt):
//
//     test_launcher <test program> [arguments ...]
//
// Where a server cannot be had (MIRAVOLT_TEST_FORKS=off, a folder for the sockets that is not
// the user's own, a server that refuses or fails to start) it runs the program itself, as
// ctest would have.

#include "test_fork_protocol.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <climits>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using namespace testing_support::forks;

[[noreturn]] void runItself(char **argv)
{
    ::execv(argv[0], argv);
    std::fprintf(stderr, "test_launcher: cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
}

// The folder of the servers' sockets (MIRAVOLT_TEST_FORK_FOLDER, or one in /tmp): the
// user's own, which no one else may write to.
bool socketFolder(std::string &folder)
{
    const char *chosen = std::getenv("MIRAVOLT_TEST_FORK_FOLDER");
    folder = chosen && *chosen ? chosen : "/tmp/miravolt-test-forks-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info{};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 077) == 0;
}

// One server per build of a program and per way of running it: its children keep the
// server's processor affinity, file mode mask and what the dynamic loader read at its start,
// so those are part of the key with the program's path, file and time of change.
std::string serverKey(const char *program, const struct stat &info)
{
    char resolved[PATH_MAX];
    const std::string path = ::realpath(program, resolved) ? resolved : program;
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void *data, std::size_t size) {
        const auto *bytes = static_cast<const unsigned char *>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
    };
    mix(path.data(), path.size());
    mix(&info.st_dev, sizeof info.st_dev);
    mix(&info.st_ino, sizeof info.st_ino);
    mix(&info.st_mtim.tv_sec, sizeof info.st_mtim.tv_sec);
    mix(&info.st_mtim.tv_nsec, sizeof info.st_mtim.tv_nsec);
    cpu_set_t cores;
    CPU_ZERO(&cores);
    ::sched_getaffinity(0, sizeof cores, &cores);
    mix(&cores, sizeof cores);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mix(&mask, sizeof mask);
    for (const char *name : {"LD_PRELOAD", "LD_LIBRARY_PATH", "GLIBC_TUNABLES"}) {
        const char *value = std::getenv(name);
        const std::string text = value ? std::string(name) + "=" + value : std::string(name);
        mix(text.data(), text.size() + 1);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

int connectTo(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Starts the program as the server of `path` and connects to it; one launcher at a time (the
// folder's one lock file, which stays), so that launchers that find no server start one
// between them.
int startServer(const char *program, const std::string &path, const std::string &lockPath)
{
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0)
        return -1;
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    int connection = connectTo(path);
    if (connection >= 0) {
        ::close(lock);
        return connection;
    }
    ::unlink(path.c_str());
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        ::close(lock);
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Its own session, its streams on /dev/null and no descriptor of ctest's: the server
        // outlives this test, and ctest waits for the end of every stream it gave it.
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        for (int i = 0; i < 3; ++i)
            ::dup2(null, i);
        ::dup2(ready[1], 3);
        if (::close_range(4, ~0u, 0) != 0) {
            for (long fd = 4, most = ::sysconf(_SC_OPEN_MAX); fd < most; ++fd)
                ::close(int(fd));
        }
        ::setenv(socketVariable, path.c_str(), 1);
        ::setenv(readyVariable, "3", 1);
        // The symbols are bound once, in the server, not in each child on its first calls.
        ::setenv("LD_BIND_NOW", "1", 1);
        char *const arguments[] = {const_cast<char *>(program), nullptr};
        ::execv(program, arguments);
        ::_exit(127);
    }
    ::close(ready[1]);
    char answer = 0;
    ssize_t n = -1;
    if (pid > 0) {
        do {
            n = ::read(ready[0], &answer, 1);
        } while (n < 0 && errno == EINTR);
    }
    ::close(ready[0]);
    if (n == 1 && answer == 'r')
        connection = connectTo(path);
    else if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    ::close(lock);
    return connection;
}

bool sendRequest(int connection, char **argv)
{
    char folder[PATH_MAX];
    if (!::getcwd(folder, sizeof folder))
        return false;
    std::string body(2 * sizeof(std::uint32_t), '\0');
    std::uint32_t counts[2] = {0, 0};
    body.append(folder).push_back('\0');
    for (char **argument = argv; *argument; ++argument, ++counts[0])
        body.append(*argument).push_back('\0');
    for (char **entry = environ; *entry; ++entry, ++counts[1])
        body.append(*entry).push_back('\0');
    std::memcpy(body.data(), counts, sizeof counts);
    if (body.size() > mostRequestBytes)
        return false;
    ForkRequestHeader header{requestMagic, std::uint32_t(body.size())};
    iovec part{&header, sizeof header};
    const int streams[3] = {0, 1, 2};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof streams)] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof streams);
    std::memcpy(CMSG_DATA(c), streams, sizeof streams);
    if (::sendmsg(connection, &message, MSG_NOSIGNAL) != ssize_t(sizeof header))
        return false;
    return whole(body.size(), [&](std::size_t at) {
        return ::send(connection, body.data() + at, body.size() - at, MSG_NOSIGNAL);
    });
}

bool readReply(int connection, ForkReply &reply)
{
    auto *bytes = reinterpret_cast<char *>(&reply);
    return whole(sizeof reply, [&](std::size_t at) { return ::read(connection, bytes + at, sizeof reply - at); });
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: test_launcher <test program> [arguments ...]\n");
        return 2;
    }
    char **programArguments = argv + 1;
    const char *program = programArguments[0];
    const char *setting = std::getenv("MIRAVOLT_TEST_FORKS");
    struct stat info{};
    std::string folder;
    if ((setting && std::strcmp(setting, "off") == 0) || ::stat(program, &info) != 0 || !socketFolder(folder))
        runItself(programArguments);
    const std::string key = serverKey(program, info);
    const std::string path = folder + "/" + key + ".sock";
    int connection = connectTo(path);
    if (connection < 0)
        connection = startServer(program, path, folder + "/lock");
    ForkReply reply{};
    if (connection < 0 || !sendRequest(connection, programArguments) || !readReply(connection, reply)
        || reply.event != ForkEvent::Started)
        runItself(programArguments);
    const int child = reply.value;
    if (!readReply(connection, reply)) {
        std::fprintf(stderr, "test_launcher: the fork server of %s ended before its test (process %d) did\n", program,
                     child);
        return 1;
    }
    if (reply.event == ForkEvent::Exited)
        return reply.value;
    // Ends by the same signal, so that ctest reports the crash as it would have (without a
    // second core file: the child wrote one where the machine keeps them).
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::signal(reply.value, SIG_DFL);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, reply.value);
    ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
    ::raise(reply.value);
    return 128 + reply.value;
}
