#include "shell/views/auth_web_view.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace shell {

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

class WebEngineAuthView final : public AuthWebView {
public:
    explicit WebEngineAuthView(QWidget *parent) : m_frame(new WebEngineFrame(parent))
    {
        // Redirects inside one load are not reported one by one: the start gives the address
        // asked for, the end the one the load arrived at.
        connect(m_frame->page(), &QWebEnginePage::loadingChanged, this,
                [this](const QWebEngineLoadingInfo &info) { Q_EMIT addressReported(info.url()); });
    }
    QWidget *widget() const override { return m_frame; }
    // The profile keeps no HTTP cache, so there is none to clear: clearHttpCache() would
    // only put at risk the load that follows it, which it can stall.
    void prepare() override
    {
        if (m_frame)
            m_frame->profile()->cookieStore()->deleteAllCookies();
    }
    void load(const QUrl &url) override
    {
        if (m_frame)
            m_frame->view()->load(url);
    }

private:
    QPointer<WebEngineFrame> m_frame;
};

AuthWebView::Factory &installed()
{
    static AuthWebView::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<AuthWebView> AuthWebView::create(QWidget *parent)
{
    if (installed())
        return installed()(parent);
    return std::make_unique<WebEngineAuthView>(parent);
}

AuthWebView::Factory AuthWebView::install(Factory factory)
{
    Factory previous = std::move(installed());
    installed() = std::move(factory);
    return previous;
}

} // namespace shell
