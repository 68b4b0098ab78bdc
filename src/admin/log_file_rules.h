#pragma once

// What the application log page shows for an entry, without a display: which row an entry
// gets, its icon and colours, its title and subtitle, and the text the page shares.

#include "meta/log/log_entry.h"
#include "widgets/icons/icon_glyphs.h"

#include <QString>

#include <optional>
#include <vector>

namespace admin {

enum class LogIconColour { Grey, Red, Orange };

struct LogErrorIcon {
    widgets::Glyph glyph;
    LogIconColour colour = LogIconColour::Red;
    bool operator==(const LogErrorIcon &) const = default;
};

// The icon of a failure: the first matching test wins (not found, bad request, permission
// denied, not authenticated, bug, not implemented, invalid response, unavailable, timed out),
// else the filled red error circle.
LogErrorIcon logErrorIcon(const meta::Failure &failure);

// Whether the entry is an HTTP error whose server answered other than "application/json"
// (parameters such as a charset are ignored; a missing type counts as unexpected).
bool badContentType(const meta::LogEntry &entry);

// The status text of an entry for a service error or an Err ("ServiceStatus.unavailable",
// "ErrStatusCode.not_found", an HTTP error's code); none otherwise.
std::optional<std::string> logStatusText(const meta::LogEntry &entry);

// One row of the log page as the user sees it.
struct LogFileRow {
    enum class Kind { Text, ServerAnswer };
    Kind kind = Kind::Text;
    std::optional<LogErrorIcon> icon;
    QString title;
    // Grey for Debug and Info entries of a text row.
    bool greyTitle = false;
    // One line for a text row; two for a server answer row.
    QString subtitle;
    // The server's raw answer the "more" button opens (server answer rows only).
    QString rawBody;
};

LogFileRow logFileRow(const meta::LogEntry &entry);

// The console texts of the entries in their order, joined by line breaks.
QString logShareText(const std::vector<meta::LogEntry> &entries);

// How a new snapshot (newest first) differs from the one shown: entries that came in at the
// top and entries the log dropped at the bottom. When nothing of the old snapshot is left at
// the right place, every old row goes and every new row comes.
struct LogSnapshotChange {
    int insertedAtTop = 0;
    int removedAtBottom = 0;
    bool operator==(const LogSnapshotChange &) const = default;
};
LogSnapshotChange logSnapshotChange(const std::vector<meta::LogEntry> &shown, const std::vector<meta::LogEntry> &next);

} // namespace admin
