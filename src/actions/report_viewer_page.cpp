/*
 * Builds the HTML page that embeds one report by filling a template with the script address, the
 * integrity hash, the embed address and the token. Each value is first escaped for the place it
 * lands in: the first two as HTML attributes, the last two as JavaScript literals. A source that
 * is not configured ends the build before that.
 */
#include "actions/report_viewer_page.h"

#include "api/session/deployment_configuration.h"

namespace actions {

ReportScriptSource ReportScriptSource::fromDeployment()
{
    const api::DeploymentConfiguration &configuration = api::DeploymentConfiguration::current();
    // A value absent from the configuration becomes an empty string, which configured() then
    // counts as not set.
    return {configuration.reportScriptHost().value_or(QString()), configuration.reportScriptIntegrity().value_or(QString())};
}

QString javaScriptStringLiteral(const QString &text)
{
    QString out = QStringLiteral("'");
    out.reserve(text.size() + 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Everything that could end the literal, the script element or the markup around it is
        // written as an escape; line separators end a line in older engines.
        if (u == '\\')
            out += QStringLiteral("\\\\");
        else if (u < 0x20 || u == '\'' || u == '"' || u == '<' || u == '>' || u == '&' || u == 0x2028 || u == 0x2029
                 || u == 0x7f)
            out += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

namespace {

QString htmlAttribute(QString text)
{
    // The ampersand goes first: replaced later, it would turn a fresh &quot; into &amp;quot;.
    return text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('"'), QStringLiteral("&quot;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
}

} // namespace

std::optional<QString> reportViewerPage(const QString &accessToken, const QString &embedUrl,
                                        const ReportScriptSource &source)
{
    if (!source.configured())
        return std::nullopt;
    // The script path starts with a slash, so trailing ones are cut here: "host//" becomes "host"
    // before the two are joined.
    QString host = source.host.trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    const QString script = host + QLatin1String(kReportClientScriptPath);
    // One arg() call with four strings fills the markers in a single pass, so "%2F" inside an
    // embed address is not taken for marker %2, as it could be in chained calls.
    return QStringLiteral(R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<script src="%1" integrity="%2" crossorigin="anonymous"></script>
<style>
html, body { margin: 0; padding: 0; width: 100%; height: 100%; background: #e5e5e5; overflow: hidden; }
#reportContainer { width: 100%; height: 100%; }
iframe { border: none; box-shadow: none; }
</style>
</head>
<body>
<div id="reportContainer"></div>
<script>
window.addEventListener('load', function () {
  var models = window['powerbi-client'].models;
  var config = {
    type: 'report',
    embedUrl: %3,
    accessToken: %4,
    tokenType: models.TokenType.Embed,
    permissions: models.Permissions.Read,
    settings: {
      layoutType: models.LayoutType.Custom,
      customLayout: { displayOption: models.DisplayOption.ActualSize },
      panes: {
        filters: { visible: false },
        pageNavigation: { visible: true }
      },
      background: models.BackgroundType.Transparent
    }
  };
  var container = document.getElementById('reportContainer');
  powerbi.reset(container);
  var report = powerbi.embed(container, config);
  report.on('loaded', function () { console.log('Report loaded'); });
  report.on('error', function (event) { console.error(JSON.stringify(event.detail)); });
});
</script>
</body>
</html>
)")
        .arg(htmlAttribute(script), htmlAttribute(source.integrity.trimmed()), javaScriptStringLiteral(embedUrl),
             javaScriptStringLiteral(accessToken));
}

} // namespace actions
