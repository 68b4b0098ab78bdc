#pragma once

#include <memory>
#include <optional>
#include <string>

namespace meta {

// A stack trace: captured frames, rendered as text on first use ("#<n> <function>
// (<file>:<line>)", one frame a line), or a text given as it is.
class StackTrace {
public:
    // The stack of the caller; absent when no frame could be captured.
    static std::optional<StackTrace> current();
    static StackTrace fromText(std::string text);

    const std::string &text() const;
    // Whether text() has its text already: given, or rendered (on any thread). Rendering reads
    // the program's debug information, at a thread's first trace for the whole program.
    bool rendered() const;

private:
    struct State;
    explicit StackTrace(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace meta
