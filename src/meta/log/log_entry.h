#pragma once

#include "meta/results/failure.h"
#include "meta/results/result.h"
#include "meta/results/stack_trace.h"

#include <google/protobuf/timestamp.pb.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace meta {

enum class LogLevel { Debug, Info, Error };

std::string logLevelName(LogLevel level);

// The result an entry was made for: its failure, or for a success its JSON (secrets masked,
// written when the entry is made).
struct LoggedResult {
    FailurePtr error;
    nlohmann::ordered_json successJson;

    template <typename T>
    static LoggedResult of(const Result<T> &result)
    {
        if (result.error())
            return {result.error(), nullptr};
        return {nullptr, result.toJson(Secrets::Mask)};
    }
};

// One entry of the application log. Immutable.
class LogEntry {
public:
    LogEntry(std::string context, LogLevel level, google::protobuf::Timestamp timestamp,
             std::optional<std::string> message, std::optional<StackTrace> stackTrace,
             std::optional<LoggedResult> result);

    const std::string &context() const { return m_context; }
    LogLevel level() const { return m_level; }
    const google::protobuf::Timestamp &timestamp() const { return m_timestamp; }
    const std::optional<std::string> &message() const { return m_message; }
    const std::optional<StackTrace> &stackTrace() const { return m_stackTrace; }
    const std::optional<LoggedResult> &result() const { return m_result; }

    // "D", "I" or "E".
    char levelChar() const;
    // The time in UTC, as "yyyyMMdd HH:mm:ss".
    std::string atString() const;
    // The time, level, context, message and error code, then the result's JSON indented by
    // two and the filtered stack trace. Secrets are masked.
    std::string toConsoleString() const;
    // toConsoleString's two parts: the time, level, context, message and error code; and the
    // rest, which renders the stack traces. The rest reads only the entry and its immutable
    // failure, and may be made on another thread.
    std::string consoleLine() const;
    std::string consoleDetails() const;
    // Whether the console text needs a stack trace rendered: the entry's own, or one in its
    // failure's JSON.
    bool hasUnrenderedStackTrace() const;
    // What the log page shows: the message; else, for an HTTP error, its message or raw
    // body; for any other failure its display text; else absent.
    std::optional<std::string> line() const;

private:
    std::string m_context;
    LogLevel m_level;
    google::protobuf::Timestamp m_timestamp;
    std::optional<std::string> m_message;
    std::optional<StackTrace> m_stackTrace;
    std::optional<LoggedResult> m_result;
};

} // namespace meta
