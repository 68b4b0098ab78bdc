#pragma once

#include <functional>
#include <string>

namespace testing_support {

// Kills this process (SIGKILL) as soon as a file `path` exists: at once where it does, else
// when one of its name is made in its folder, after `before` (say what happens). The watch is
// in place when this returns; a thread of its own waits on it (inotify) and is woken by the
// kernel when the file is made, so it kills within the short life of a transaction's journal
// also on a machine busy with other processes, where a thread that polled in turn with them
// came too late. Throws where the folder cannot be watched.
void killWhenFileAppears(const std::string &path, std::function<void()> before = {});

} // namespace testing_support
