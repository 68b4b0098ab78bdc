/*
 * Runs the external sign-in as one page: a web view fills it and a small card on top shows the
 * state and the way back. Addresses the view reports go to the handler, whose own address changes
 * refresh the card and whose callbacks either leave the page or first show a dialog with the
 * failure. The back button, the handler and the dialog's Ok all end in back(), which calls the
 * owner's callback. The constructor connects every signal before the view is prepared and then
 * loaded.
 */
#include "shell/views/sign_in_with_microsoft_page.h"

#include "shell/models/microsoft_sign_in.h"
#include "shell/models/services_sign_in_model.h"
#include "shell/start_up.h"
#include "shell/views/auth_web_view.h"
#include "shell/views/common_dialog.h"
#include "widgets/display/listener_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell {

SignInWithMicrosoftPage::SignInWithMicrosoftPage(ServicesSignInModel &model, std::function<void()> onBack,
                                                 QWidget *parent)
    : QWidget(parent), m_model(model), m_onBack(std::move(onBack))
{
    setObjectName(QStringLiteral("signInWithMicrosoftPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // The page owns the AuthWebView through a unique_ptr, which goes before QWidget deletes the
    // children, content among them.
    m_webView = AuthWebView::create(content);
    contentLayout->addWidget(m_webView->widget());
    layout->addWidget(new widgets::FadeInAnimation(content, std::chrono::milliseconds(250),
                                                   std::chrono::milliseconds(150), this));

    m_handler = new MicrosoftSignInHandler(
        m_model,
        {.onBack = [this] { back(); },
         .onRefused =
             [this](meta::FailurePtr failure) {
                 // The dialog's action may run after the page is gone; the QPointer is null by
                 // then, where a captured this would dangle.
                 QPointer<SignInWithMicrosoftPage> self(this);
                 showCommonDialog(this, DialogType::danger, QStringLiteral("An error has occurred"),
                                  QString::fromStdString(failure->toString()),
                                  {{QStringLiteral("Ok"), [self] {
                                        if (self)
                                            self->back();
                                    }}},
                                  false);
             }},
        this);

    // The card floats over the web view's top-left corner.
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("signInCard"));
    m_card->setStyleSheet(QStringLiteral("#signInCard { background: white; border: none; border-radius: 0; }"));
    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(8, 4, 12, 4);
    // The card is always as large as its row.
    row->setSizeConstraint(QLayout::SetFixedSize);
    m_back = new QToolButton(m_card);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setText(QStringLiteral("\u2190"));
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setFixedSize(32, 32);
    connect(m_back, &QToolButton::clicked, this, [this] { back(); });
    row->addWidget(m_back);
    m_status = new QLabel(QStringLiteral("Redirecting to Microsoft ..."), m_card);
    m_status->setObjectName(QStringLiteral("signInStatus"));
    row->addWidget(m_status);
    // Needs the handler, the card and the status label, since updateCard() dereferences all three;
    // it can't move further up.
    updateCard();
    connect(m_handler, &MicrosoftSignInHandler::currentAddressChanged, this, [this] { updateCard(); });
    connect(&m_model, &ServicesSignInModel::changed, this, [this] { updateCard(); });

    // Connected ahead of load(), so that the first address of the challenge is reported too. The
    // slot doesn't wait for handleAddress() to finish.
    connect(m_webView.get(), &AuthWebView::addressReported, this,
            [this](const QUrl &url) { runDetached(m_handler->handleAddress(url)); });
    // The web view does not wait for the clean-up: the cookie store and the cache are emptied
    // before anything else of this opening reaches them.
    m_webView->prepare();
    m_webView->load(QUrl(m_model.signInWithMicrosoftUrl()));
}

// Defined here because the unique_ptr needs the complete AuthWebView to delete it, and the header
// only declares that type.
SignInWithMicrosoftPage::~SignInWithMicrosoftPage()
{
    // No report of the web view reaches the handler once the page goes.
    if (m_webView)
        m_webView->disconnect(this);
}

void SignInWithMicrosoftPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The card is in no layout, so it is placed by hand and raised above the web view again.
    m_card->move(0, 0);
    m_card->raise();
}

void SignInWithMicrosoftPage::updateCard()
{
    m_status->setToolTip(m_handler->currentAddress());
    // The label exists only in developer mode. Deleting it clears the QPointer, so switching the
    // mode off and on again makes a new one.
    if (m_model.devMode() && !m_environment) {
        m_environment = new QLabel(m_card);
        m_environment->setObjectName(QStringLiteral("environmentName"));
        m_environment->setStyleSheet(QStringLiteral("color: #FF5252;"));
        m_card->layout()->addWidget(m_environment);
    } else if (!m_model.devMode() && m_environment) {
        delete m_environment;
    }
    // Set at every call, because the endpoint can change while developer mode stays on.
    if (m_environment)
        m_environment->setText(m_model.servicesEndpoint().name());
    m_card->raise();
}

void SignInWithMicrosoftPage::back()
{
    // Called from the web view's reports too: the page goes after the current event.
    QTimer::singleShot(0, this, [this] {
        if (m_onBack)
            m_onBack();
    });
}

} // namespace shell

#include "moc_sign_in_with_microsoft_page.cpp"
