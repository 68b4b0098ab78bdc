#pragma once

#include "meta/log/log_entry.h"
#include "meta/results/result.h"

#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace meta {

class Logger;

// The application log, in memory: entries oldest first. Every entry is also printed to the
// console. Once it holds 1000 entries the oldest 500 are dropped.
class LoggingClient : public QObject {
    Q_OBJECT

public:
    explicit LoggingClient(QObject *parent = nullptr);

    void log(LogLevel level, std::string message);
    // An entry for a result: level Error for a failure (with the Err's own stack trace, or
    // for another failure the stack of this call), Debug for a success.
    void result(LoggedResult result);

    // A handle writing to this log.
    Logger forContext();

    // All entries, newest first. The log itself is not changed.
    std::vector<LogEntry> view() const;
    // Removes every entry, without notifying.
    void clear();

    std::size_t size() const { return m_buffer.size(); }

Q_SIGNALS:
    // An entry was added (emitted before trimming).
    void changed();

private:
    void addLogEntry(LogEntry entry);

    std::vector<LogEntry> m_buffer;
};

// A handle for writing to a log.
class Logger {
public:
    Logger(std::string context, LoggingClient &client) : m_context(std::move(context)), m_client(&client) {}

    const std::string &context() const { return m_context; }

    template <typename T>
    void operator()(const Result<T> &result) const
    {
        m_client->result(LoggedResult::of(result));
    }
    void debug(std::string message) const { m_client->log(LogLevel::Debug, std::move(message)); }
    void info(std::string message) const { m_client->log(LogLevel::Info, std::move(message)); }

private:
    std::string m_context;
    LoggingClient *m_client;
};

// The log of the run, created at first use.
LoggingClient &loggingClient();

// The logger of the run's log that code throughout the client writes through.
const Logger &debugLog();

} // namespace meta
