#pragma once

// Small text and date helpers of the pages.

#include <QDateTime>
#include <QString>

#include <optional>

namespace api {

// A text ending in a lower-case "s" loses it; anything else (also nothing and "") stays.
std::optional<QString> singularize(const std::optional<QString> &text);

// Over 40 characters: the first 40 and "..."; otherwise the text and " ...".
QString truncateWithEllipsisBasedOnPlatform(const QString &text);

// The path with its extension replaced by ".xlsx" (added when it has none).
QString ensureExcelExtension(const QString &path);

// Local midnight of today, from one reading of the clock in force.
QDateTime todayOnly();

} // namespace api
