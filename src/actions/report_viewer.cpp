/*
 * Shows a report page in a web view that fills a white widget, or a centred notice when no page
 * can be built. The constructor chooses between the two once. The view's console messages go to
 * the program's console and then to the callback, if one is set. Disposal swaps the page for an
 * empty one and also runs from the destructor.
 */
#include "actions/report_viewer.h"

#include "meta/log/console.h"
#include "shell/views/embedded_web_view.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace actions {

ReportViewer::ReportViewer(QString accessToken, QString embedUrl, ReportScriptSource source, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reportViewerView"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const std::optional<QString> page = reportViewerPage(accessToken, embedUrl, source);
    if (!page) {
        auto *notice = new QLabel(QLatin1String(kReportViewerNotConfigured));
        notice->setObjectName(QStringLiteral("reportViewerNotConfigured"));
        notice->setAlignment(Qt::AlignCenter);
        layout->addWidget(notice);
        // m_view stays null on this path, so webView() answers null and dispose() has nothing to
        // empty.
        return;
    }
    m_view = shell::EmbeddedWebView::create(this);
    layout->addWidget(m_view->widget());
    connect(m_view.get(), &shell::EmbeddedWebView::consoleMessage, this, [this](int level, const QString &message) {
        meta::consolePrint("Report viewer: " + message.toStdString());
        if (m_console)
            m_console(level, message);
    });
    m_view->setHtml(*page);
}

ReportViewer::~ReportViewer()
{
    dispose();
}

void ReportViewer::dispose()
{
    if (m_view)
        m_view->setHtml(QStringLiteral("<html><body></body></html>"));
}

void ReportViewer::setConsoleCallback(std::function<void(int level, const QString &message)> callback)
{
    m_console = std::move(callback);
}

} // namespace actions

#include "moc_report_viewer.cpp"
