/*
 * Keeps the run's log in memory and passes each new entry on to the console. Messages and results
 * both become a LogEntry stamped with the current time and meet in addLogEntry, which stores,
 * notifies, trims and then prints. Entries with stack traces still to render go to the console's
 * writer thread; the others are made into text at once.
 */
#include "meta/log/logging_client.h"

#include "meta/runtime/clock.h"
#include "meta/log/console.h"
#include "meta/results/err.h"

namespace meta {

namespace {

const char *const logContext = "??";

google::protobuf::Timestamp nowTimestamp()
{
    // Nanos have to lie between 0 and 999999999 even before 1970, while C++ division rounds toward
    // zero. So -1500 ms first gives -1 s and -500 ms, which the correction turns into -2 s and
    // 500000000 ns.
    const qint64 ms = clock().now().toMSecsSinceEpoch();
    google::protobuf::Timestamp timestamp;
    qint64 seconds = ms / 1000;
    qint64 rest = ms % 1000;
    if (rest < 0) {
        --seconds;
        rest += 1000;
    }
    timestamp.set_seconds(seconds);
    timestamp.set_nanos(int(rest * 1000000));
    return timestamp;
}

// Each two-character sequence backslash, "n" becomes a line break.
std::string withLineBreaks(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // JSON text writes a line break inside a string as these two characters, so this makes it
        // a real break on the console. A backslash at the very end has no successor to test and is
        // copied.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

LoggingClient::LoggingClient(QObject *parent) : QObject(parent) {}

void LoggingClient::log(LogLevel level, std::string message)
{
    addLogEntry(LogEntry(logContext, level, nowTimestamp(), std::move(message), std::nullopt, std::nullopt));
}

void LoggingClient::result(LoggedResult result)
{
    std::optional<StackTrace> stack;
    LogLevel level = LogLevel::Debug;
    if (result.error) {
        level = LogLevel::Error;
        if (const Err *err = dynamic_cast<const Err *>(result.error.get()))
            stack = err->stackTrace();
        else
            stack = StackTrace::current();
    }
    addLogEntry(LogEntry(logContext, level, nowTimestamp(), std::nullopt, std::move(stack), std::move(result)));
}

Logger LoggingClient::forContext()
{
    return Logger(logContext, *this);
}

std::vector<LogEntry> LoggingClient::view() const
{
    std::vector<LogEntry> entries = m_buffer;
    // Sorts the copy, not the buffer. Entries with the same time stamp keep the order in which
    // they were added.
    std::stable_sort(entries.begin(), entries.end(), [](const LogEntry &a, const LogEntry &b) {
        if (a.timestamp().seconds() != b.timestamp().seconds())
            return a.timestamp().seconds() > b.timestamp().seconds();
        return a.timestamp().nanos() > b.timestamp().nanos();
    });
    return entries;
}

void LoggingClient::clear()
{
    m_buffer.clear();
}

void LoggingClient::addLogEntry(LogEntry entry)
{
    // The buffer takes a copy, so the entry printed below outlives the trimming and anything a
    // slot connected to changed does to the buffer.
    m_buffer.push_back(entry);
    Q_EMIT changed();
    if (m_buffer.size() >= 1000)
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + 500);
    // The lambda owns its first line and its copy of the entry, because it may run after this call
    // has returned.
    if (entry.hasUnrenderedStackTrace()) {
        // A stack trace's first render on a thread reads the program's debug information (some
        // 400 ms), later ones each new unit's lines: the console's writer thread does it.
        consolePrintLater([line = entry.consoleLine(), entry] { return withLineBreaks(line + entry.consoleDetails()); });
    } else {
        // This text is ready now, yet consolePrint still puts it behind entries that wait on the
        // writer thread.
        consolePrint(withLineBreaks(entry.toConsoleString()));
    }
}

LoggingClient &loggingClient()
{
    // The object is never deleted, so the pointer inside debugLog's logger stays valid while the
    // process shuts down.
    static LoggingClient *client = new LoggingClient;
    return *client;
}

const Logger &debugLog()
{
    static const Logger logger = loggingClient().forContext();
    return logger;
}

} // namespace meta

#include "moc_logging_client.cpp"
