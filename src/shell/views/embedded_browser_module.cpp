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
        m_page = new QWebEnginePage(m_profile, m_view);
        m_view->setPage(m_page);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
    }
    ~WebEngineFrame() override { delete m_view; }

    QWebEngineProfile *profile() const { return m_profile; }
    QWebEnginePage *page() const { return m_page; }
    QWebEngineView *view() const { return m_view; }

private:
    QWebEngineProfile *m_profile;
    QWebEngineView *m_view;
    QWebEnginePage *m_page;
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

private:
    QPointer<WebEngineFrame> m_frame;
};

} // namespace

extern "C" Q_DECL_EXPORT shell::EmbeddedBrowser *miravoltCreateEmbeddedBrowser(QWidget *parent,
                                                                               shell::BrowserAddressReport report)
{
    return new WebEngineBrowser(parent, std::move(report));
}
