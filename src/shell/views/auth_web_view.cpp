#include "shell/views/auth_web_view.h"

#include "meta/log/console.h"
#include "platform/module_loader.h"
#include "shell/views/embedded_browser.h"

#include <QLabel>
#include <QPointer>

namespace shell {

namespace {

class BrowserAuthView final : public AuthWebView {
public:
    BrowserAuthView(QWidget *parent, CreateEmbeddedBrowser create)
    {
        // The report goes nowhere once this view is gone, even if the browser's page lives on
        // in the widget tree for a while.
        QPointer<BrowserAuthView> self(this);
        m_browser.reset(create(parent, [self](const QUrl &url) {
            if (self)
                Q_EMIT self->addressReported(url);
        }));
    }
    QWidget *widget() const override { return m_browser->widget(); }
    // The profile keeps no HTTP cache, so there is none to clear: clearHttpCache() would
    // only put at risk the load that follows it, which it can stall.
    void prepare() override { m_browser->deleteAllCookies(); }
    void load(const QUrl &url) override { m_browser->load(url); }

private:
    std::unique_ptr<EmbeddedBrowser> m_browser;
};

// Shown in place of the browser when its module cannot be loaded.
class UnavailableAuthView final : public AuthWebView {
public:
    UnavailableAuthView(QWidget *parent, const QString &reason)
        : m_label(new QLabel(QStringLiteral("The sign-in browser cannot be started: ") + reason, parent))
    {
        m_label->setObjectName(QStringLiteral("authWebViewUnavailable"));
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignCenter);
    }
    QWidget *widget() const override { return m_label; }
    void prepare() override {}
    void load(const QUrl &) override {}

private:
    QPointer<QLabel> m_label;
};

AuthWebView::Factory &installedAuthWebView()
{
    static AuthWebView::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<AuthWebView> AuthWebView::create(QWidget *parent)
{
    if (installedAuthWebView())
        return installedAuthWebView()(parent);
    return createBrowser(parent, browserModulePaths());
}

std::unique_ptr<AuthWebView> AuthWebView::createBrowser(QWidget *parent, const QStringList &modulePaths)
{
    QString failure;
    if (const auto create = reinterpret_cast<CreateEmbeddedBrowser>(
            platform::loadModuleEntry(modulePaths, kCreateEmbeddedBrowserSymbol, failure)))
        return std::make_unique<BrowserAuthView>(parent, create);
    meta::consolePrint("The sign-in browser cannot be started: " + failure.toStdString());
    return std::make_unique<UnavailableAuthView>(parent, failure);
}

QStringList AuthWebView::browserModulePaths()
{
    return platform::modulePaths(QStringLiteral(MIRAVOLT_BROWSER_MODULE));
}

AuthWebView::Factory AuthWebView::install(Factory factory)
{
    Factory previous = std::move(installedAuthWebView());
    installedAuthWebView() = std::move(factory);
    return previous;
}

} // namespace shell

#include "moc_auth_web_view.cpp"
