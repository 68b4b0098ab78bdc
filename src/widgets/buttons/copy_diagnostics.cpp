/*
 * Joins build, server and screen details into plain text for pasting elsewhere. The server part is
 * made first and passed in as a string.
 */
#include "widgets/buttons/copy_diagnostics.h"

#include "api/session/session_model.h"

#include "miravolt_software/api_v4/profile.pb.h"

namespace widgets {

QString connectedApiInfo(const api::SessionModel &session)
{
    const std::optional<api::MiravoltApiSession> &apiSession = session.apiSession();
    // The summary is dereferenced below, so both levels are tested here.
    if (!apiSession || !apiSession->summary())
        return QStringLiteral("not connected");
    const miravolt_api::SessionSummary &summary = *apiSession->summary();
    const std::optional<QUrl> address = apiSession->serverAddress();
    return QStringLiteral("database = ") + QString::fromStdString(summary.applicationdatabase()) +
           QStringLiteral(", username = ") + QString::fromStdString(summary.applicationusername()) + "\n" +
           (address ? address->toString() : QString()) + "\n" + QString::fromStdString(summary.apiversion()) + "\n";
}

std::optional<QString> copyDiagnosticsText(const BuildInformation &build, const QString &serverInfo,
                                           const QString &provided)
{
    if (provided.isEmpty())
        return std::nullopt;
    // Missing parts fall back one by one: version "1.2" without a commit gives "Build 1.2 (dev)".
    // A connected server text ends in a line break itself, so a blank line then precedes the
    // provided text.
    return QStringLiteral("Build ") + build.version.value_or(QStringLiteral("na")) + QStringLiteral(" (") +
           build.commitId.value_or(QStringLiteral("dev")) + QStringLiteral(")\n") + "\n" + serverInfo + "\n" + provided;
}

} // namespace widgets
