#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace meta {

// Where console text goes. The application prints to standard error; tests capture it.
using ConsoleSink = std::function<void(std::string_view)>;

// Prints one console entry (a line break is added by the sink where needed). While entries
// handed to consolePrintLater wait to be printed, the entry waits behind them.
void consolePrint(std::string_view text);

// Prints one console entry whose text is costly to make (a stack trace to render) without making
// it on the calling thread: `render` runs on the console's writer thread, one long-lived thread
// (boost's stack traces keep their reading of the program's debug information per thread), and
// what is printed after it, on any thread, waits its turn behind it. Under a ThreadConsoleHold
// the calling thread waits for the text and holds it. `render` reads only what is safe to read
// off the calling thread; a render that throws prints a note in the entry's place.
void consolePrintLater(std::function<std::string()> render);

// Waits until every entry handed to consolePrintLater so far, and what waited behind it, is
// printed. The program's exit (the application's end, else the process's) does so too.
void consoleFlush();

// Replaces the sink (once what waits is printed through the old one) and returns the previous one.
ConsoleSink setConsoleSink(ConsoleSink sink);

// Collects console text for the lifetime of the object (tests).
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    // Every entry printed so far, each followed by a line break (once what waits is printed).
    const std::string &text() const;
    bool contains(std::string_view part) const { return text().find(part) != std::string::npos; }
    void clear();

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
    friend void consolePrintLater(std::function<std::string()> render);
};

// Prints entries a ThreadConsoleHold kept, one consolePrint each.
void replayConsole(const std::vector<std::string> &entries);

} // namespace meta
