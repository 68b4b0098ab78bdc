#pragma once

// The page the report viewer shows: it loads the business-intelligence service's client script
// from the deployment's script host, checked against the configured integrity hash, and embeds
// one report with its embed token. No widgets: the viewer (report_viewer.h) only shows it.

#include <QString>

#include <optional>

namespace actions {

// The client script's path below the script host.
inline constexpr char kReportClientScriptPath[] = "/npm/powerbi-client@2.22.4/dist/powerbi.min.js";

// Where the page loads the client script from, and the hash the browser checks it against.
struct ReportScriptSource {
    QString host;
    QString integrity;

    // Both are set.
    bool configured() const { return !host.trimmed().isEmpty() && !integrity.trimmed().isEmpty(); }
    // The installed deployment configuration's "reportScriptHost" and "reportScriptIntegrity".
    static ReportScriptSource fromDeployment();
};

// What the viewer says instead of a report when the script source is not configured.
inline constexpr char kReportViewerNotConfigured[] = "The report viewer is not configured.";

// `text` as a single-quoted JavaScript string literal that reads back as `text` and holds no
// quote, backslash, line break, angle bracket or ampersand of its own.
QString javaScriptStringLiteral(const QString &text);

// The page embedding the report at `embedUrl` with `accessToken`; none when `source` is not
// configured, so that no page ever loads an unchecked script.
std::optional<QString> reportViewerPage(const QString &accessToken, const QString &embedUrl,
                                        const ReportScriptSource &source);

} // namespace actions
