#pragma once

#include <string>
#include <utility>

namespace wire {

// The outcome of reading a text form into a message: success, or the error that stopped
// the read. After a failed read the message holds whatever was read before the error.
class ReadOutcome {
public:
    ReadOutcome() = default;
    static ReadOutcome failure(std::string error) { return ReadOutcome(std::move(error)); }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const std::string &error() const { return m_error; }

private:
    explicit ReadOutcome(std::string error) : m_failed(true), m_error(std::move(error)) {}

    bool m_failed = false;
    std::string m_error;
};

} // namespace wire
