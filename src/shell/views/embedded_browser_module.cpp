// The browser engine's view of the external sign-in, built as a loadable module (see
// embedded_browser.h). It uses nothing of the program but that header.
#include "shell/views/embedded_browser.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>

namespace {

// A page whose own frame can be held to the HTML it was given, and whose console messages go
// to a report.
class HeldPage final : public QWebEnginePage {
public:
    HeldPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {}

    bool held = false;
    std::function<void(int level, const QString &message)> console;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (held && isMainFrame)
            return url.scheme() == QLatin1String("data");
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int, const QString &) override
    {
        if (console)
            console(int(level), message);
    }
};

// The embedded browser with a profile of its own: off the record (nothing on disk), keeping
// no HTTP cache, and never the default profile, which other web views of the client share.
// The page goes before the profile it was made with.
class WebEngineFrame final : public QWidget {
public:
    explicit WebEngineFrame(QWidget *parent)
        : QWidget(parent), m_profile(new QWebEngineProfile(this)), m_view(new QWebEngineView(this))
    {
        setObjectName(QStringLiteral("authWebView"));
        m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
        m_page = new HeldPage(m_profile, m_view);
        m_view->setPage(m_page);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
    }
    ~WebEngineFrame() override { delete m_view; }

    QWebEngineProfile *profile() const { return m_profile; }
    HeldPage *page() const { return m_page; }
    QWebEngineView *view() const { return m_view; }

private:
    QWebEngineProfile *m_profile;
    QWebEngineView *m_view;
    HeldPage *m_page;
};

class WebEngineBrowser final : public shell::EmbeddedBrowser {
public:
    WebEngineBrowser(QWidget *parent, shell::BrowserAddressReport report) : m_frame(new WebEngineFrame(parent))
    {
        // Redirects inside one load are not reported one by one: the start gives the address
        // asked for, the end the one the load arrived at.
        QObject::connect(m_frame->page(), &QWebEnginePage::loadingChanged, m_frame,
                         [report = std::move(report)](const QWebEngineLoadingInfo &info) { report(info.url()); });
    }
    QWidget *widget() const override { return m_frame; }
    void deleteAllCookies() override
    {
        if (m_frame)
            m_frame->profile()->cookieStore()->deleteAllCookies();
    }
    void load(const QUrl &url) override
    {
        if (m_frame)
            m_frame->view()->load(url);
    }
    void load(const QUrl &url, const std::vector<std::pair<QByteArray, QByteArray>> &headers) override
    {
        if (!m_frame)
            return;
        QWebEngineHttpRequest request(url);
        for (const auto &[name, value] : headers)
            request.setHeader(name, value);
        m_frame->view()->load(request);
    }
    void setLoadReport(std::function<void(const LoadEvent &event)> report) override
    {
        if (!m_frame)
            return;
        QWebEnginePage *page = m_frame->page();
        QObject::disconnect(page, &QWebEnginePage::loadStarted, m_frame, nullptr);
        QObject::disconnect(page, &QWebEnginePage::loadProgress, m_frame, nullptr);
        QObject::disconnect(page, &QWebEnginePage::loadFinished, m_frame, nullptr);
        if (!report)
            return;
        QObject::connect(page, &QWebEnginePage::loadStarted, m_frame,
                         [report] { report({.kind = LoadEvent::Kind::Started}); });
        QObject::connect(page, &QWebEnginePage::loadProgress, m_frame,
                         [report](int percent) { report({.kind = LoadEvent::Kind::Progress, .progress = percent}); });
        QObject::connect(page, &QWebEnginePage::loadFinished, m_frame, [report](bool ok) {
            report({.kind = LoadEvent::Kind::Finished, .progress = 100, .ok = ok});
        });
    }

    void setHtml(const QString &html) override
    {
        if (!m_frame)
            return;
        m_frame->page()->held = true;
        m_frame->page()->setHtml(html);
    }
    void setConsoleReport(std::function<void(int level, const QString &message)> report) override
    {
        if (m_frame)
            m_frame->page()->console = std::move(report);
    }
    void toHtml(std::function<void(const QString &html)> callback) override
    {
        if (m_frame)
            m_frame->page()->toHtml(std::move(callback));
    }

private:
    QPointer<WebEngineFrame> m_frame;
};

} // namespace

extern "C" Q_DECL_EXPORT shell::EmbeddedBrowser *miravoltCreateEmbeddedBrowser(QWidget *parent,
                                                                               shell::BrowserAddressReport report)
{
    return new WebEngineBrowser(parent, std::move(report));
}
