#pragma once

// The screen shown while no session exists: the method choice, the e-mail and password page,
// the banner whose taps switch developer mode and the services environment selector.

#include "shell/models/services_sign_in_model.h"

#include <QComboBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace shell {

// The product logo; every third tap toggles developer mode.
class MiravoltBanner : public QWidget {
    Q_OBJECT

public:
    explicit MiravoltBanner(ServicesSignInModel &model, QWidget *parent = nullptr);
    int tapCount() const { return m_tapCount; }
    void tap();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    ServicesSignInModel &m_model;
    int m_tapCount = 0;
};

// The drop-down of the services environments; accepts input only in developer mode.
class SelectMiravoltServicesEndpoint : public QComboBox {
    Q_OBJECT

public:
    explicit SelectMiravoltServicesEndpoint(ServicesSignInModel &model, QWidget *parent = nullptr);

private:
    void refresh();

    ServicesSignInModel &m_model;
};

class ChooseSignInMethodPage : public QWidget {
    Q_OBJECT

public:
    ChooseSignInMethodPage(ServicesSignInModel &model, std::function<void(SignInMethod)> onSignInMethodSelected,
                           QWidget *parent = nullptr);

private:
    void refresh();

    ServicesSignInModel &m_model;
    QWidget *m_selector;
};

class SignInWithEmailPage : public QWidget {
    Q_OBJECT

public:
    SignInWithEmailPage(ServicesSignInModel &model, std::function<void()> onBack, QWidget *parent = nullptr);

    bool restored() const { return m_restored; }
    // Runs the submission (also what Enter in the password field does).
    void submit();

private:
    void buildForm();
    void buildDevActions();
    void restoreSession();
    void refresh();
    QCoro::Task<void> exchangePasswordForAccessToken(QString username, QString password);
    void launchForgotPasswordUrl();

    ServicesSignInModel &m_model;
    std::function<void()> m_onBack;
    bool m_restored = false;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_form;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_password = nullptr;
    QToolButton *m_obscure = nullptr;
    QWidget *m_devActions = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_status = nullptr;
};

// Owns the model, made on the session store's model at its creation, and shows the page of
// the chosen method.
class SignInPage : public QWidget {
    Q_OBJECT

public:
    explicit SignInPage(SignInOperations operations = {}, QWidget *parent = nullptr);

    ServicesSignInModel &model() { return *m_model; }
    std::optional<SignInMethod> signInMethod() const { return m_method; }
    QWidget *page() const { return m_page; }

private:
    void setMethod(std::optional<SignInMethod> method);
    void rebuild();

    ServicesSignInModel *m_model;
    std::optional<SignInMethod> m_method;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_page;
};

} // namespace shell
