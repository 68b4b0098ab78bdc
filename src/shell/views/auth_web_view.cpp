#include "shell/views/auth_web_view.h"

#include <QLabel>

namespace shell {

namespace {

// Without an embedded browser in the build: a notice in place of the identity server's pages.
class UnavailableWebView final : public AuthWebView {
public:
    explicit UnavailableWebView(QWidget *parent)
        : m_label(new QLabel(QStringLiteral("Signing in with Microsoft needs the embedded browser, which this "
                                            "build does not include. Go back and sign in with e-mail."),
                             parent))
    {
        m_label->setObjectName(QStringLiteral("webViewUnavailable"));
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setWordWrap(true);
    }
    QWidget *widget() const override { return m_label; }
    void prepare() override {}
    void load(const QUrl &) override {}

private:
    QLabel *m_label;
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
    return std::make_unique<UnavailableWebView>(parent);
}

AuthWebView::Factory AuthWebView::install(Factory factory)
{
    Factory previous = std::move(installed());
    installed() = std::move(factory);
    return previous;
}

} // namespace shell
