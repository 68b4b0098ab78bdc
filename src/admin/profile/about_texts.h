#pragma once

// The texts of the "About Miravolt" dialog, worked out without a display: the version and
// date texts of a dotted version, the connection and account lines of a session, the six
// entries and the dialog's Markdown.

#include <QString>

#include <optional>
#include <vector>

namespace api {
class SessionModel;
struct PackageInfo;
} // namespace api

namespace meta {
struct BuildInformation;
}

namespace admin {

struct AboutInfoEntry {
    QString title;
    QString subtitle;
    bool operator==(const AboutInfoEntry &) const = default;
};

// The API version this client was built for (the build setting MIRAVOLT_EXPECTED_API_VERSION).
QString expectedApiVersion();

// The text up to its last "."; the whole text without one.
QString formattedVersionNumber(const QString &version);
// The date and time of a version's last part ("20240115123045" of "4.4.3.20240115123045") as
// "yyyy-MM-dd, kk:mm", the hour counted 1 to 24; none when there is no such date in it.
std::optional<QString> formattedDateTime(const QString &version);
// The date text, or "null" when there is none.
QString formattedDateTimeText(const QString &version);

// "Not connected", or the database, server, engine and build date lines of the session's API
// server, each version compared with `expectedVersion`.
QString connectedApiInfo(const api::SessionModel &model, const QString &expectedVersion);
// "not connected", or the application user name and "admin = true|false".
QString sessionInfo(const api::SessionModel &model);

// The dialog's entries: the header (the application name), "Build", "Codestamp",
// "Connected to", "Connected as" and "Device Info".
std::vector<AboutInfoEntry> generateInfo(const QString &applicationName, const meta::BuildInformation &build,
                                         const api::SessionModel &model, const QString &deviceLine,
                                         const QString &expectedVersion);
// The Markdown of entries 1 to 5.
QString generateMarkdownContent(const std::vector<AboutInfoEntry> &entries);

// The package information in force; "Unknown" for every text but an empty build signature
// when it cannot be read, after printing "Error loading package info: " and the error to the
// console.
api::PackageInfo loadPackageInfo();

// The device line kept at start-up ("name, version (id)"); empty when it was never read.
QString aboutDeviceLine();

} // namespace admin
