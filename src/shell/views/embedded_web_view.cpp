/*
 * Gives pages a web view without tying them to the browser engine. A new view comes from the
 * installed factory if one is set, else from the engine module's entry point, else it is a label
 * that says why no browser runs. Commands pass straight down to the module's browser object, while
 * load events and console messages come back through report callbacks and leave as signals. The
 * factory is one static value that create reads and install replaces.
 */
#include "shell/views/embedded_web_view.h"

#include "meta/log/console.h"
#include "platform/module_loader.h"
#include "shell/views/auth_web_view.h"
#include "shell/views/embedded_browser.h"

#include <QLabel>
#include <QPointer>

namespace shell {

namespace {

class EngineWebView final : public EmbeddedWebView {
public:
    // The module calls the address report without testing it, so a lambda that does nothing is
    // passed; an empty std::function would throw at the first load.
    EngineWebView(QWidget *parent, CreateEmbeddedBrowser create) : m_browser(create(parent, [](const QUrl &) {}))
    {
        // The events go nowhere once this view is gone, even if the page lives on a while.
        QPointer<EngineWebView> self(this);
        m_browser->setLoadReport([self](const EmbeddedBrowser::LoadEvent &event) {
            if (!self)
                return;
            switch (event.kind) {
            case EmbeddedBrowser::LoadEvent::Kind::Started:
                Q_EMIT self->loadStarted();
                break;
            case EmbeddedBrowser::LoadEvent::Kind::Progress:
                Q_EMIT self->loadProgress(event.progress);
                break;
            case EmbeddedBrowser::LoadEvent::Kind::Finished:
                Q_EMIT self->loadFinished(event.ok);
                break;
            }
        });
        m_browser->setConsoleReport([self](int level, const QString &message) {
            if (self)
                Q_EMIT self->consoleMessage(level, message);
        });
    }
    // The engine's widget belongs to the parent's tree and can outlive this object, so both
    // reports are taken back here.
    ~EngineWebView() override
    {
        if (m_browser) {
            m_browser->setLoadReport({});
            m_browser->setConsoleReport({});
        }
    }
    QWidget *widget() const override { return m_browser->widget(); }
    void load(const QUrl &url, const Headers &headers) override { m_browser->load(url, headers); }
    void setHtml(const QString &html) override { m_browser->setHtml(html); }
    void toHtml(std::function<void(const QString &html)> callback) override { m_browser->toHtml(std::move(callback)); }

private:
    std::unique_ptr<EmbeddedBrowser> m_browser;
};

// Shown in place of the browser when its module cannot be loaded: the load ends at once.
class UnavailableWebView final : public EmbeddedWebView {
public:
    UnavailableWebView(QWidget *parent, const QString &reason)
        : m_label(new QLabel(QStringLiteral("The browser cannot be started: ") + reason, parent))
    {
        m_label->setObjectName(QStringLiteral("embeddedWebViewUnavailable"));
        // The reason is text from the loader; as plain text, angle brackets in it are not read as
        // markup.
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignCenter);
    }
    QWidget *widget() const override { return m_label; }
    // The signal is emitted inside the call, so a page has to connect to loadFinished before it
    // calls load.
    void load(const QUrl &, const Headers &) override { Q_EMIT loadFinished(false); }

private:
    QPointer<QLabel> m_label;
};

EmbeddedWebView::Factory &installedWebView()
{
    // Made on first use and empty until install fills it, which create reads as "use the engine".
    static EmbeddedWebView::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<EmbeddedWebView> EmbeddedWebView::create(QWidget *parent)
{
    if (installedWebView())
        return installedWebView()(parent);
    QString failure;
    if (const auto entry = reinterpret_cast<CreateEmbeddedBrowser>(
            platform::loadModuleEntry(AuthWebView::browserModulePaths(), kCreateEmbeddedBrowserSymbol, failure)))
        return std::make_unique<EngineWebView>(parent, entry);
    meta::consolePrint("The browser cannot be started: " + failure.toStdString());
    return std::make_unique<UnavailableWebView>(parent, failure);
}

EmbeddedWebView::Factory EmbeddedWebView::install(Factory factory)
{
    // The old factory is moved out before the new one goes in; installing the returned value later
    // restores it.
    Factory previous = std::move(installedWebView());
    installedWebView() = std::move(factory);
    return previous;
}

} // namespace shell

#include "moc_embedded_web_view.cpp"
