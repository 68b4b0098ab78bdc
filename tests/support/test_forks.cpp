/*
 * Turns a process that two environment variables mark as a server into a loop that forks one child
 * per accepted request. A single thread polls the listening socket, a pidfd for each child and the
 * connection to its launcher; what `receiveRequest` reads into a `Request` becomes the forked
 * child's own streams, folder, environment and arguments. The server keeps a `Running` entry until
 * `reportEnd` has collected the child and answered on the same connection. In a server only a
 * child returns to the caller, so what follows the call runs in the children.
 */
#include "test_forks.h"

#include "test_fork_protocol.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {
namespace {

using namespace forks;

// How long a server with nothing to do waits for the next launcher before it ends.
constexpr int idleMilliseconds = 10000;
// How long a launcher may take to send its request once connected.
constexpr int requestSeconds = 5;

struct Request {
    std::string folder;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int streams[3] = {-1, -1, -1};
};

struct Running {
    pid_t pid;
    int pidfd;
    int connection; // -1 once the launcher has gone
};

int threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    }
    return -1;
}

// MSG_NOSIGNAL turns a launcher that has gone into a false result; SIGPIPE would by default end
// the server under its other children.
bool sendReply(int connection, ForkEvent event, std::int32_t value)
{
    const ForkReply reply{event, value};
    return ::send(connection, &reply, sizeof reply, MSG_NOSIGNAL) == ssize_t(sizeof reply);
}

void closeStreams(Request &request)
{
    for (int &fd : request.streams) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// On false the request may already hold descriptors, so the caller must close them. The body is
// read front to back: folder `/w`, arguments `p` and `report` and the entry `A=1` make 8 + 3 + 2 +
// 7 + 4 = 24 bytes with counts 2 and 1, and `at` moves through 8, 11, 13, 20 and 24.
bool receiveRequest(int connection, Request &request)
{
    ForkRequestHeader header{};
    iovec part{&header, sizeof header};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(connection, &message, MSG_CMSG_CLOEXEC | MSG_WAITALL);
    } while (n < 0 && errno == EINTR);
    // Taken over before the header is judged: received descriptors are already open in this
    // process, and a refused request would otherwise leak them.
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        std::vector<int> fds(count);
        std::memcpy(fds.data(), CMSG_DATA(c), count * sizeof(int));
        for (std::size_t i = 0; i < count; ++i) {
            if (i < 3 && request.streams[i] < 0)
                request.streams[i] = fds[i];
            else
                ::close(fds[i]);
        }
    }
    const bool framed = n == ssize_t(sizeof header) && header.magic == requestMagic
        && header.length >= 2 * sizeof(std::uint32_t) && header.length <= mostRequestBytes
        && !(message.msg_flags & MSG_CTRUNC) && request.streams[0] >= 0 && request.streams[1] >= 0
        && request.streams[2] >= 0;
    if (!framed)
        return false;
    std::string body(header.length, '\0');
    if (!whole(body.size(), [&](std::size_t at) { return ::read(connection, body.data() + at, body.size() - at); }))
        return false;
    std::uint32_t counts[2];
    std::memcpy(counts, body.data(), sizeof counts);
    std::size_t at = sizeof counts;
    auto next = [&](std::string &out) {
        const std::size_t end = body.find('\0', at);
        if (end == std::string::npos)
            return false;
        out.assign(body, at, end - at);
        at = end + 1;
        return true;
    };
    // Each string takes at least its NUL, so a count above the body's size cannot be true; it is
    // refused before `resize` allocates for it.
    if (!next(request.folder) || counts[0] == 0 || counts[0] > body.size() || counts[1] > body.size())
        return false;
    request.arguments.resize(counts[0]);
    for (std::string &argument : request.arguments) {
        if (!next(argument))
            return false;
    }
    request.environment.resize(counts[1]);
    for (std::string &entry : request.environment) {
        if (!next(entry))
            return false;
    }
    return at == body.size();
}

// In the child: the launcher's streams, folder, environment and arguments in place of the
// server's. The strings stay allocated for the process's life, as the kernel's would.
void becomeTheLaunchersProcess(Request &request, int *argc, char ***argv)
{
    // Its own process group, so that the server can end it with what it started when the
    // launcher is stopped (ctest's timeout).
    ::setpgid(0, 0);
    for (int i = 0; i < 3; ++i) {
        // Received descriptors are close-on-exec. `dup2` makes a copy without that flag but does
        // nothing when both numbers are equal, so there the flag is cleared by hand.
        if (request.streams[i] != i) {
            ::dup2(request.streams[i], i);
            ::close(request.streams[i]);
        } else {
            ::fcntl(i, F_SETFD, 0);
        }
    }
    if (::chdir(request.folder.c_str()) != 0) {
        std::fprintf(stderr, "test fork: cannot enter %s: %s\n", request.folder.c_str(), std::strerror(errno));
        ::_exit(127);
    }
    ::clearenv();
    // `putenv` keeps the pointer it is given, and the request is destroyed when
    // `serveForksIfAsked` returns, so each entry needs its own copy.
    for (const std::string &entry : request.environment)
        ::putenv(::strdup(entry.c_str()));
    auto *arguments = new char *[request.arguments.size() + 1];
    for (std::size_t i = 0; i < request.arguments.size(); ++i)
        arguments[i] = ::strdup(request.arguments[i].c_str());
    arguments[request.arguments.size()] = nullptr;
    *argc = int(request.arguments.size());
    *argv = arguments;
}

void reportEnd(Running &child)
{
    siginfo_t info{};
    // P_PIDFD: wait for the child the descriptor refers to.
    if (::waitid(idtype_t(3), id_t(child.pidfd), &info, WEXITED) != 0)
        ::waitpid(child.pid, nullptr, 0);
    if (child.connection >= 0) {
        // `si_status` is an exit code after CLD_EXITED and a signal number otherwise: exit(7) is
        // sent as `Exited` with 7, abort() as `Signalled` with 6.
        if (info.si_code == CLD_EXITED)
            sendReply(child.connection, ForkEvent::Exited, info.si_status);
        else
            sendReply(child.connection, ForkEvent::Signalled, info.si_status);
        ::close(child.connection);
    }
    ::close(child.pidfd);
}

} // namespace

void serveForksIfAsked(int *argc, char ***argv)
{
    const char *socketPath = std::getenv(socketVariable);
    const char *readyText = std::getenv(readyVariable);
    if (!socketPath || !readyText)
        return;
    const int readyFd = std::atoi(readyText);
    // A thread (none is made before main) would be missing from every child.
    if (threadCount() != 1)
        ::_exit(1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Bound under a name of its own and renamed once it listens, so this server's socket appears
    // at the path only when it can take connections.
    const std::string bound = std::string(socketPath) + "." + std::to_string(::getpid());
    if (bound.size() >= sizeof address.sun_path)
        ::_exit(1);
    std::memcpy(address.sun_path, bound.c_str(), bound.size() + 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(bound.c_str());
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 64) != 0 || ::rename(bound.c_str(), socketPath) != 0)
        ::_exit(1);
    struct stat ours{};
    ::stat(socketPath, &ours);
    // Written only now because the launcher connects once it has read the byte. On the exits
    // above, the pipe closes without it and the launcher stops waiting.
    if (::write(readyFd, "r", 1) != 1)
        ::_exit(1);
    ::close(readyFd);

    std::vector<Running> running;
    std::vector<pollfd> watched;
    for (;;) {
        watched.clear();
        // Slot 0 is the listener and child i has slots 1 + 2i and 2 + 2i, so the third child has 5
        // and 6. A connection of -1 still takes its slot, as `poll` ignores negative descriptors.
        watched.push_back({listener, POLLIN, 0});
        for (const Running &child : running) {
            watched.push_back({child.pidfd, POLLIN, 0});
            watched.push_back({child.connection, POLLIN | POLLRDHUP, 0});
        }
        const int ready = ::poll(watched.data(), watched.size(), running.empty() ? idleMilliseconds : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && running.empty()) {
            // Ends unless a newer server has taken the path.
            struct stat now{};
            if (::stat(socketPath, &now) == 0 && now.st_ino == ours.st_ino && now.st_dev == ours.st_dev)
                ::unlink(socketPath);
            ::_exit(0);
        }
        // Runs from the back because `erase` shifts only entries already handled, so the indices
        // still to come match `watched`. If a child's end and its launcher's hang-up arrive
        // together, the end is reported and nothing is killed.
        for (std::size_t i = running.size(); i-- > 0;) {
            Running &child = running[i];
            if (watched[1 + 2 * i].revents) {
                reportEnd(child);
                running.erase(running.begin() + std::ptrdiff_t(i));
            } else if (child.connection >= 0 && watched[2 + 2 * i].revents) {
                // The launcher has gone (stopped by ctest): so do the child and what it started.
                ::kill(-child.pid, SIGKILL);
                ::kill(child.pid, SIGKILL);
                ::close(child.connection);
                child.connection = -1;
            }
        }
        if (!(watched[0].revents & POLLIN))
            continue;
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ucred peer{};
        socklen_t peerSize = sizeof peer;
        // Requests are read in this one thread, so a launcher that connects and stays silent would
        // hold up the others; after this time a receive fails and the connection is dropped.
        const timeval timeout{requestSeconds, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        Request request;
        if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::getuid()
            || !receiveRequest(connection, request)) {
            closeStreams(request);
            ::close(connection);
            continue;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(listener);
            // The child does not exec, so close-on-exec does not help here. A copy kept in it
            // would hold another launcher's connection open after the server's end, and that
            // launcher would go on waiting.
            for (const Running &child : running) {
                ::close(child.pidfd);
                if (child.connection >= 0)
                    ::close(child.connection);
            }
            ::close(connection);
            becomeTheLaunchersProcess(request, argc, argv);
            return;
        }
        // The server outlives the test; while it held copies, a reader of the test's output would
        // not see the end of the stream.
        closeStreams(request);
        const int pidfd = pid > 0 ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
        if (pid > 0 && pidfd < 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        // Without `Started` the launcher runs the program itself, so a child already forked is
        // killed first and the test does not go on in two processes.
        if (pidfd < 0 || !sendReply(connection, ForkEvent::Started, pid)) {
            if (pidfd >= 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                ::close(pidfd);
            }
            ::close(connection);
            continue;
        }
        running.push_back({pid, pidfd, connection});
    }
}

} // namespace testing_support
