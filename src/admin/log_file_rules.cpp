/*
 * Turns log entries into what the log page displays, with no state of its own. logFileRow() picks
 * one of two row kinds, using the content type and status helpers, and logErrorIcon() supplies the
 * icon for a failed entry. logSnapshotChange() works out how a new list of entries follows from
 * the one shown, so that the model can move rows instead of rebuilding them.
 */
#include "admin/log_file_rules.h"

#include "meta/results/failure_queries.h"
#include "meta/results/http_service_error.h"

namespace admin {
namespace {

// Returns null when the entry has no result, no error, or an error of another type. The pointer
// refers into the entry and must not outlive it.
const meta::HttpServiceError *logEntryHttpError(const meta::LogEntry &entry)
{
    if (!entry.result() || !entry.result()->error)
        return nullptr;
    return dynamic_cast<const meta::HttpServiceError *>(entry.result()->error.get());
}

// Cuts the parameters off and trims spaces: "text/html ; charset=utf-8" becomes "text/html". A
// missing type gives an empty string. Letter case is kept, so the comparison in badContentType()
// is case-sensitive.
std::string logEntryBareMimeType(const meta::HttpServiceError &error)
{
    std::string type = error.mimeType().value_or(std::string());
    if (const auto semicolon = type.find(';'); semicolon != std::string::npos)
        type.erase(semicolon);
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    while (!type.empty() && type.front() == ' ')
        type.erase(type.begin());
    return type;
}

// Entries carry no identifier here, so two count as the same when time, level, context and message
// all agree. The result is not compared.
bool logEntriesSame(const meta::LogEntry &a, const meta::LogEntry &b)
{
    return a.timestamp().seconds() == b.timestamp().seconds() && a.timestamp().nanos() == b.timestamp().nanos() &&
           a.level() == b.level() && a.context() == b.context() && a.message() == b.message();
}

} // namespace

LogErrorIcon logErrorIcon(const meta::Failure &failure)
{
    using widgets::FontAwesomeStyle;
    using widgets::materialIcon;
    // A failure may pass more than one of these tests, so their order decides the icon. Moving a
    // test changes what such a failure shows.
    if (meta::notFound(failure))
        return {materialIcon(QStringLiteral("error_outline")), LogIconColour::Grey};
    if (meta::badRequest(failure))
        return {materialIcon(QStringLiteral("error_outline")), LogIconColour::Red};
    if (meta::permissionDeniedByService(failure))
        return {widgets::fontAwesomeGlyph(0xf256, FontAwesomeStyle::Regular), LogIconColour::Red};
    if (meta::notAuthenticatedWithService(failure))
        return {widgets::fontAwesomeGlyph(0xf505, FontAwesomeStyle::Solid), LogIconColour::Grey};
    if (meta::bug(failure))
        return {widgets::fontAwesomeGlyph(0xf188, FontAwesomeStyle::Solid), LogIconColour::Orange};
    if (meta::notImplemented(failure))
        return {materialIcon(QStringLiteral("link_off")), LogIconColour::Grey};
    if (meta::invalidResponse(failure))
        return {materialIcon(QStringLiteral("link_off")), LogIconColour::Orange};
    if (meta::serviceUnavailable(failure))
        return {materialIcon(QStringLiteral("signal_cellular_connected_no_internet_4_bar")), LogIconColour::Orange};
    if (meta::timedOut(failure))
        return {materialIcon(QStringLiteral("timer")), LogIconColour::Grey};
    return {materialIcon(QStringLiteral("error")), LogIconColour::Red};
}

bool badContentType(const meta::LogEntry &entry)
{
    const meta::HttpServiceError *error = logEntryHttpError(entry);
    return error && logEntryBareMimeType(*error) != "application/json";
}

std::optional<std::string> logStatusText(const meta::LogEntry &entry)
{
    if (!entry.result() || !entry.result()->error)
        return std::nullopt;
    // Other error types give no status text, and logFileRow() then leaves it out of the subtitle.
    const meta::ErrorType type = entry.result()->error->errorType();
    if (type == meta::ErrorType::Err || type == meta::ErrorType::GrpcServiceError ||
        type == meta::ErrorType::HttpServiceError)
        return entry.result()->error->errorCode();
    return std::nullopt;
}

LogFileRow logFileRow(const meta::LogEntry &entry)
{
    LogFileRow row;
    const meta::FailurePtr failure = entry.result() ? entry.result()->error : nullptr;
    if (failure)
        row.icon = logErrorIcon(*failure);
    const meta::HttpServiceError *http = logEntryHttpError(entry);
    // badContentType() is true only for an HTTP error, so `http` is not null on the right of the
    // &&. An HTTP error with status 0 falls through to a text row.
    if (badContentType(entry) && http->httpStatus() != 0) {
        const QString unexpected =
            QStringLiteral("unexpected Content-Type: ") + QString::fromStdString(logEntryBareMimeType(*http));
        const std::string message = http->message().value_or(std::string());
        row.kind = LogFileRow::Kind::ServerAnswer;
        // Without a message the title repeats the content type notice, so the row is never left
        // untitled.
        row.title = message.empty() ? unexpected : QString::fromStdString(message);
        // Status 502 from endpoint "/a" with type "text/html" gives "502 /a" and, on the second
        // line, "unexpected Content-Type: text/html".
        row.subtitle = QString::number(http->httpStatus()) + QLatin1Char(' ') + QString::fromStdString(http->endpoint()) +
                       QLatin1Char('\n') + unexpected;
        row.rawBody = QString::fromStdString(http->raw().value_or(std::string()));
        return row;
    }
    row.title = QString::fromStdString(entry.line().value_or(std::string()));
    row.greyTitle = entry.level() != meta::LogLevel::Error;
    // The character is made a string first, because adding a char to a literal would be pointer
    // arithmetic.
    std::string subtitle = std::string(1, entry.levelChar()) + " | " + entry.atString();
    if (const auto status = logStatusText(entry))
        subtitle += " " + *status;
    row.subtitle = QString::fromStdString(subtitle);
    return row;
}

QString logShareText(const std::vector<meta::LogEntry> &entries)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(entries.size()));
    for (const meta::LogEntry &entry : entries)
        texts << QString::fromStdString(entry.toConsoleString());
    return texts.join(QLatin1Char('\n'));
}

// Looks for the place in `next` where the shown rows continue. Shown [C, B, A] and next [E, D, C,
// B] match at top = 2 with kept = 2, which gives 2 inserted and 3 - 2 = 1 removed.
LogSnapshotChange logSnapshotChange(const std::vector<meta::LogEntry> &shown, const std::vector<meta::LogEntry> &next)
{
    const int shownCount = static_cast<int>(shown.size());
    const int nextCount = static_cast<int>(next.size());
    // Handled apart because front() must not be called on an empty vector.
    if (shown.empty())
        return {nextCount, 0};
    for (int top = 0; top < nextCount; ++top) {
        if (!logEntriesSame(next[top], shown.front()))
            continue;
        const int kept = nextCount - top;
        // More entries would follow the match than are shown, so old rows cannot supply them and
        // all are replaced: shown [A] and next [A, A] gives {2, 1}.
        if (kept > shownCount)
            break;
        bool matches = true;
        // Starts at 1, as the first pair was compared above. One mismatch rejects this position
        // and the search goes on.
        for (int i = 1; i < kept && matches; ++i)
            matches = logEntriesSame(next[top + i], shown[i]);
        if (matches)
            return {top, shownCount - kept};
    }
    // Also reached when `next` is empty, giving {0, shownCount}, so clearing the log removes every
    // row.
    return {nextCount, shownCount};
}

} // namespace admin
