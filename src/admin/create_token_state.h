#pragma once

// The rules of the page "New API Token", without a display: the name checks, the lifetime,
// which buttons show and when they are enabled, the token's copy to the clipboard, and the
// connector file of a business-intelligence tool. The token is only ever put on the
// clipboard: it is never shown, printed or stored.

#include "admin/api_token_getter.h"

#include "meta/results/failure.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace admin {

class CreateTokenState final : public QObject {
    Q_OBJECT
public:
    // What the page does on the screen; tests record them.
    struct Hooks {
        // A snack bar with the text, for a second.
        std::function<void(const QString &text)> snackBar;
        // Puts the token on the clipboard and says "Copied Token!".
        std::function<void(const QString &token)> copyToken;
        // The save dialog in the documents folder with the proposed file name: the chosen
        // path, none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QString proposedName)> chooseConnectorPath;
        // The dialog "Power BI Connector" with the message and "OK"; completes when it closes.
        std::function<QCoro::Task<void>(QString message)> showMessage;
        // The shared error dialog.
        std::function<void(meta::FailurePtr failure)> showError;
        // Closes the page.
        std::function<void()> close;
    };

    CreateTokenState(api::SessionModel sessionModel, Hooks hooks, shell::SelectEnvironmentOperations operations = {},
                     QObject *parent = nullptr);

    ApiTokenGetter &getter() { return *m_getter; }
    const ApiTokenGetter &getter() const { return *m_getter; }

    // Every edit of the name field; ignored once a token exists.
    void nameEdited(const QString &text);
    // A pick of the lifetime box; none (a cleared pick) is "90 days".
    void expiryPicked(const std::optional<QString> &label);

    // The second sign-in holds a session.
    bool hasToken() const;
    // The second sign-in is running.
    bool isBusy() const;
    // The name is read-only.
    bool disabled() const { return isBusy() || hasToken(); }
    bool canCreateToken() const;
    // "Create PowerBI Connector" is offered (the setting "Enable Power BI support").
    bool offersConnector() const;

    // "Create Token": the name checks, then the second sign-in and the copy of its token.
    QCoro::Task<void> createToken();
    // "Copy Token": the token on the clipboard again.
    void copyToken();
    // "Create PowerBI Connector": where to save, then the server's connector file.
    QCoro::Task<void> createPowerBIConnector();

Q_SIGNALS:
    void changed();

private:
    Hooks m_hooks;
    ApiTokenGetter *m_getter;
    std::optional<QString> m_token;
};

} // namespace admin
