/*
 * Turns version strings, session data and device data into the display texts of the about dialog.
 * A dotted version is split at its last dot: the front is shown as the version number, the rest is
 * read as a time stamp. generateInfo combines these pieces with the connection and account texts
 * into title and subtitle pairs, which generateMarkdownContent then renders. Missing data ends up
 * as a fixed text such as "null" or "Unknown", or as an empty one, so callers get something to
 * show.
 */
#include "admin/profile/about_texts.h"

#include "api/http/device_info.h"
#include "api/session/package_info.h"
#include "api/session/session_model.h"
#include "api/session/version_compare.h"
#include "meta/log/console.h"
#include "meta/runtime/build_information.h"

#include "miravolt_software/api_v4/profile.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <exception>

// Set by the build (the CMake cache value MIRAVOLT_EXPECTED_API_VERSION).
#ifndef MIRAVOLT_EXPECTED_API_VERSION
#error "MIRAVOLT_EXPECTED_API_VERSION is not defined"
#endif

namespace admin {

QString expectedApiVersion()
{
    return QStringLiteral(MIRAVOLT_EXPECTED_API_VERSION);
}

QString formattedVersionNumber(const QString &version)
{
    const qsizetype dot = version.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? version : version.left(dot);
}

// For "4.4.3.20240115123045" the last part loses its final two digits and becomes "202401151230",
// then "20240115T1230", and the result is "2024-01-15, 12:30". Without a dot nothing is cut off,
// so the seconds may still be there when the pattern is applied.
std::optional<QString> formattedDateTime(const QString &version)
{
    QString stamp = version;
    const qsizetype dot = stamp.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        stamp = stamp.mid(dot + 1);
        if (stamp.size() < 2)
            return std::nullopt;
        stamp.chop(2);
    }
    // QString pads with spaces when inserting past the end, so shorter stamps are turned away
    // first. Exactly eight digits pass here but fail the pattern, which demands hours and minutes.
    if (stamp.size() < 8)
        return std::nullopt;
    stamp.insert(8, QLatin1Char('T'));
    // The basic ISO 8601 form: the date, "T", hours and minutes, optional seconds.
    static const QRegularExpression basic(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})T(\\d{2})(\\d{2})(\\d{2})?$"));
    const QRegularExpressionMatch match = basic.match(stamp);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Seconds never appear in the text, yet they still count for validity: 61 seconds give no
    // result.
    const int seconds = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), seconds);
    // The pattern checks only for digits; a month 13 or an hour 25 is caught here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Midnight is shown as hour 24 with the date unchanged, so 00:05 on 2024-01-15 reads
    // "2024-01-15, 24:05".
    const int hour = time.hour() == 0 ? 24 : time.hour();
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(", ")
         + QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString formattedDateTimeText(const QString &version)
{
    return formattedDateTime(version).value_or(QStringLiteral("null"));
}

QString connectedApiInfo(const api::SessionModel &model, const QString &expectedVersion)
{
    const std::optional<api::MiravoltApiSession> &session = model.apiSession();
    // A session without a summary counts as not connected, and everything below relies on the
    // summary being there.
    if (!session || !session->summary())
        return QStringLiteral("Not connected");
    const miravolt_api::SessionSummary &summary = *session->summary();
    // Absent feature data counts as not up to date, so the database line then carries the update
    // note as well.
    const bool databaseUpToDate = session->availableFeatures() && session->availableFeatures()->databaseuptodate();
    const QString apiVersion = QString::fromStdString(summary.apiversion());
    const std::optional<QUrl> server = session->serverAddress();

    QString database = QStringLiteral("database");
    // The asterisk marks a database that is not a production one; the server line puts its own in
    // front of the address.
    if (!summary.isproductiondatabase())
        database += QLatin1Char('*');
    database += QStringLiteral(" = ") + QString::fromStdString(summary.applicationdatabase());
    if (!databaseUpToDate)
        database += QStringLiteral(" (update available)");
    QString serverLine = QStringLiteral("server = ");
    if (!summary.isproductionapplication())
        serverLine += QLatin1Char('*');
    serverLine += server ? server->toString() : QStringLiteral("null");
    QString engine = QStringLiteral("engine = ") + formattedVersionNumber(apiVersion);
    // The comparison gets the server's full version including the stamp, although the line shows
    // only the part before the last dot.
    if (!api::equalOrNewerThanExpectedVersion(expectedVersion.toStdString(), summary.apiversion()))
        engine += QStringLiteral(" (update available)");
    const QString buildDate = QStringLiteral("build date = ") + formattedDateTimeText(apiVersion);
    return QStringList{database, serverLine, engine, buildDate}.join(QLatin1Char('\n'));
}

QString sessionInfo(const api::SessionModel &model)
{
    const std::optional<api::MiravoltApiSession> &session = model.apiSession();
    if (!session || !session->summary())
        return QStringLiteral("not connected");
    const miravolt_api::SessionSummary &summary = *session->summary();
    return QString::fromStdString(summary.applicationusername()) + QStringLiteral("\nadmin = ")
         + (summary.isadmin() ? QStringLiteral("true") : QStringLiteral("false"));
}

std::vector<AboutInfoEntry> generateInfo(const QString &applicationName, const meta::BuildInformation &build,
                                         const api::SessionModel &model, const QString &deviceLine,
                                         const QString &expectedVersion)
{
    const QString version = build.versionText();
    // The order matters: the dialog takes entry 0 as its title and generateMarkdownContent stops
    // after entry 5, so a seventh entry would not be shown.
    return {
        {applicationName, QString()},
        {QStringLiteral("Build"), formattedVersionNumber(version)},
        {QStringLiteral("Codestamp"),
         formattedDateTimeText(version) + QStringLiteral(" (") + build.commitIdText() + QLatin1Char(')')},
        {QStringLiteral("Connected to"), connectedApiInfo(model, expectedVersion)},
        {QStringLiteral("Connected as"), sessionInfo(model)},
        {QStringLiteral("Device Info"), deviceLine},
    };
}

QString generateMarkdownContent(const std::vector<AboutInfoEntry> &entries)
{
    QString markdown;
    // Starting at 1 and checking the size lets an empty list or a lone header yield an empty text.
    // An entry "Build" with "4.4.3" gives "**Build**\n\n4.4.3\n\n"; an empty subtitle leaves just
    // the bold title.
    for (std::size_t i = 1; i < entries.size() && i <= 5; ++i) {
        markdown += QStringLiteral("**") + entries[i].title + QStringLiteral("**\n\n");
        if (!entries[i].subtitle.isEmpty())
            markdown += entries[i].subtitle + QLatin1Char('\n');
        markdown += QLatin1Char('\n');
    }
    return markdown;
}

api::PackageInfo loadPackageInfo()
{
    try {
        // Only exceptions derived from std::exception lead to the fallback below; others reach the
        // caller.
        return api::PackageInfoSource::current().load();
    } catch (const std::exception &error) {
        meta::consolePrint(std::string("Error loading package info: ") + error.what());
    }
    const QString unknown = QStringLiteral("Unknown");
    return api::PackageInfo{unknown, unknown, unknown, unknown, QString()};
}

QString aboutDeviceLine()
{
    try {
        // Only std::logic_error becomes an empty line, which leaves "Device Info" in the dialog as
        // a title without text.
        return api::deviceInfo().subtitle();
    } catch (const std::logic_error &) {
        return QString();
    }
}

} // namespace admin
