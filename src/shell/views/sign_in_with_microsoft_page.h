#pragma once

// The external sign-in: an embedded web view on the identity server's challenge, under a card
// with the back button, the status text and, in developer mode, the environment's name.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;

namespace shell {

class AuthWebView;
class MicrosoftSignInHandler;
class ServicesSignInModel;

class SignInWithMicrosoftPage : public QWidget {
    Q_OBJECT

public:
    SignInWithMicrosoftPage(ServicesSignInModel &model, std::function<void()> onBack, QWidget *parent = nullptr);
    ~SignInWithMicrosoftPage() override;

    AuthWebView &webView() const { return *m_webView; }
    MicrosoftSignInHandler &handler() const { return *m_handler; }
    QWidget *card() const { return m_card; }
    QLabel *status() const { return m_status; }
    // Null outside developer mode.
    QLabel *environmentName() const { return m_environment; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateCard();
    void back();

    ServicesSignInModel &m_model;
    std::function<void()> m_onBack;
    std::unique_ptr<AuthWebView> m_webView;
    MicrosoftSignInHandler *m_handler;
    QWidget *m_card;
    QToolButton *m_back;
    QLabel *m_status;
    QPointer<QLabel> m_environment;
};

} // namespace shell
