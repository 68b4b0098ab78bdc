#pragma once

// The report viewer: one business-intelligence report embedded in a web view of its own, over
// the page of report_viewer_page.h. A new report needs a new viewer.

#include "actions/report_viewer_page.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace shell {
class EmbeddedWebView;
}

namespace actions {

class ReportViewer final : public QWidget {
    Q_OBJECT

public:
    // Without a configured script source it shows kReportViewerNotConfigured and loads nothing.
    ReportViewer(QString accessToken, QString embedUrl, ReportScriptSource source = ReportScriptSource::fromDeployment(),
                 QWidget *parent = nullptr);
    // Leaves the view on an empty page (dispose).
    ~ReportViewer() override;

    // Replaces the report's page, with its token, by an empty one.
    void dispose();

    // The page's console messages ("Report loaded", the embed's errors) also go to `callback`.
    void setConsoleCallback(std::function<void(int level, const QString &message)> callback);
    shell::EmbeddedWebView *webView() const { return m_view.get(); }

private:
    std::unique_ptr<shell::EmbeddedWebView> m_view;
    std::function<void(int level, const QString &message)> m_console;
};

} // namespace actions
