/*
 * Turns one log entry into the text for the console and the shorter text for the log page. The
 * console text has a cheap first line and a costly second part with JSON and stack traces;
 * hasUnrenderedStackTrace tells a caller whether that second part still has rendering to do, so
 * that it can be made elsewhere.
 */
#include "meta/log/log_entry.h"

#include "meta/results/err.h"
#include "meta/results/errors.h"
#include "meta/results/http_service_error.h"
#include "meta/log/secret_redaction.h"

#include <QDateTime>
#include <QTimeZone>

namespace meta {

std::string logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return "Debug";
    case LogLevel::Info: return "Info";
    case LogLevel::Error: return "Error";
    }
    // Reached only for a value outside the enumerators; a non-empty name keeps front() in
    // levelChar valid.
    return "Debug";
}

LogEntry::LogEntry(std::string context, LogLevel level, google::protobuf::Timestamp timestamp,
                   std::optional<std::string> message, std::optional<StackTrace> stackTrace,
                   std::optional<LoggedResult> result)
    : m_context(std::move(context)), m_level(level), m_timestamp(std::move(timestamp)), m_message(std::move(message)),
      m_stackTrace(std::move(stackTrace)), m_result(std::move(result))
{
}

char LogEntry::levelChar() const
{
    return logLevelName(m_level).front();
}

std::string LogEntry::atString() const
{
    // Seconds alone count, in UTC whatever the local zone: 86399 gives "19700101 23:59:59".
    const QDateTime time = QDateTime::fromSecsSinceEpoch(m_timestamp.seconds(), QTimeZone::utc());
    return time.toString(QStringLiteral("yyyyMMdd HH:mm:ss")).toStdString();
}

std::string LogEntry::toConsoleString() const
{
    return consoleLine() + consoleDetails();
}

std::string LogEntry::consoleLine() const
{
    // An absent message prints as "null", and the space after it stays when no error code follows.
    std::string text = atString() + " " + levelChar() + " | (" + m_context + ") " + m_message.value_or("null") + " ";
    if (m_result && m_result->error)
        text += m_result->error->errorCode();
    return text;
}

std::string LogEntry::consoleDetails() const
{
    std::string text;
    if (m_result) {
        // This is a separate JSON value, so masking it leaves the shared failure as it was. A
        // success was already masked in LoggedResult::of.
        nlohmann::ordered_json json = m_result->error ? m_result->error->toJson() : m_result->successJson;
        if (m_result->error)
            redactSecrets(json);
        // With the replace handler, invalid UTF-8 comes out as a replacement character; the
        // default handler would throw and lose the entry's text.
        text += "\n" + json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    if (m_stackTrace)
        text += "\n" + Errors::filterStackTrace(m_stackTrace->text());
    return text;
}

bool LogEntry::hasUnrenderedStackTrace() const
{
    if (m_stackTrace && !m_stackTrace->rendered())
        return true;
    const Failure *failure = m_result ? m_result->error.get() : nullptr;
    // Follows the chain of inner failures, as each Err may carry its own trace. The cast gives
    // null for a null pointer and for another kind of failure, and either ends the walk.
    while (const Err *err = dynamic_cast<const Err *>(failure)) {
        if (err->stackTrace() && !err->stackTrace()->rendered())
            return true;
        failure = err->inner().get();
    }
    return false;
}

std::optional<std::string> LogEntry::line() const
{
    // A message that is present but empty still wins over the failure's text.
    if (m_message)
        return m_message;
    if (!m_result || !m_result->error)
        return std::nullopt;
    if (dynamic_cast<const HttpServiceError *>(m_result->error.get()))
        return m_result->error->message();
    return m_result->error->toString();
}

} // namespace meta
