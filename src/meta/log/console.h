#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace meta {

// Where console text goes. The application prints to standard error; tests capture it.
using ConsoleSink = std::function<void(std::string_view)>;

// Prints one console entry (a line break is added by the sink where needed).
void consolePrint(std::string_view text);

// Replaces the sink and returns the previous one.
ConsoleSink setConsoleSink(ConsoleSink sink);

// Collects console text for the lifetime of the object (tests).
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    // Every entry printed so far, each followed by a line break.
    const std::string &text() const { return m_text; }
    bool contains(std::string_view part) const { return m_text.find(part) != std::string::npos; }
    void clear() { m_text.clear(); }

private:
    std::string m_text;
    ConsoleSink m_previous;
};

// Keeps what consolePrint prints on the calling thread, for the lifetime of the object, instead
// of printing it: work done ahead on a worker thread hands its entries to the thread that
// prints them in their place (replayConsole), so the console reads as if the work had run there.
class ThreadConsoleHold {
public:
    ThreadConsoleHold();
    ~ThreadConsoleHold();
    ThreadConsoleHold(const ThreadConsoleHold &) = delete;
    ThreadConsoleHold &operator=(const ThreadConsoleHold &) = delete;

    // The entries held so far, in order.
    std::vector<std::string> take();

private:
    ThreadConsoleHold *m_outer;
    std::vector<std::string> m_entries;
    friend void consolePrint(std::string_view text);
};

// Prints entries a ThreadConsoleHold kept, one consolePrint each.
void replayConsole(const std::vector<std::string> &entries);

} // namespace meta
