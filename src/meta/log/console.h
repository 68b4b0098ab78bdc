#pragma once

#include <functional>
#include <string>
#include <string_view>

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

} // namespace meta
