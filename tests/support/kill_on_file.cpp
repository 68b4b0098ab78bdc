/*
 * Watches a file's folder with inotify and raises SIGKILL once the file is there, either on the
 * caller's thread or on a detached one that reads the events.
 */
#include "support/kill_on_file.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

namespace testing_support {

void killWhenFileAppears(const std::string &path, std::function<void()> before)
{
    const std::filesystem::path file(path);
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0)
        throw std::runtime_error("cannot watch for " + path + ": inotify_init1 failed");
    // The folder is watched because the file may not exist yet; IN_MOVED_TO also catches one
    // renamed into place.
    if (inotify_add_watch(watch, file.parent_path().c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(watch);
        throw std::runtime_error("cannot watch the folder of " + path);
    }
    const auto kill = [before] {
        if (before)
            before();
        std::raise(SIGKILL);
    };
    // Looked at only after the watch is set: a file made earlier raises no event, and one made in
    // between is found here.
    if (std::filesystem::exists(file))
        kill();
    std::thread([watch, name = file.filename().string(), kill] {
        alignas(inotify_event) char events[4096];
        for (;;) {
            const ssize_t length = ::read(watch, events, sizeof events);
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                return;
            for (const char *at = events; at < events + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                if (event->len > 0 && name == event->name)
                    kill();
                // Records vary in size: `len` bytes of padded name follow the fixed header.
                at += sizeof(inotify_event) + event->len;
            }
        }
    }).detach();
}

} // namespace testing_support
